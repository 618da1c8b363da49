#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing. Needs
# root (or sudo) only when something is missing.
#
#   deps.sh            the library, the tool and examples, and everything the
#                      tests, the benchmarks and the API reference use
#   deps.sh --runtime  the library, the tool and examples alone (a build with
#                      -DEK_BUILD_TESTS=OFF -DEK_BUILD_BENCH=OFF)
#
# EK_WITH_SANITIZERS=1 and EK_WITH_CROSS=1 add what the sanitizer and cross
# presets need. When another installation holds the package manager's lock,
# this one waits for it (up to EK_APT_LOCK_TIMEOUT seconds, default 1800).
set -euo pipefail
runtime_only=0
case "${1:-}" in
  --runtime) runtime_only=1 ;;
  "") ;;
  *) echo "usage: deps.sh [--runtime]" >&2; exit 2 ;;
esac

# The library's own build: a C++20 compiler, CMake and Ninja (the presets'
# generator), pkg-config for the installed package's consumers.
packages=(cmake g++ ninja-build pkg-config)
# The tests and benchmarks: GoogleTest, Google Benchmark, the independent
# implementations they compare with, binutils for the ABI checks, Python for
# the scripts, Doxygen for the API reference.
test_packages=(binutils libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev libssl-dev liblzo2-dev
               libmuparser-dev libdeflate-dev libisal-dev python3 doxygen)
if [ $runtime_only = 0 ]; then packages+=("${test_packages[@]}"); fi
# The sanitizer, ThreadSanitizer and fuzz presets: clang with its runtimes.
if [ "${EK_WITH_SANITIZERS:-0}" = 1 ]; then packages+=(clang libclang-rt-14-dev); fi
# The cross targets (presets win32, win64, linux-i686): the MinGW-w64
# compilers with POSIX threads and their zlib, wine for the Windows programs
# (wine32 for the 32-bit ones), the 32-bit x86 Linux compiler with the i386
# runtime its programs run on, GoogleTest's sources to build for each target,
# and (presets aarch64, s390x) the 64-bit ARM and big-endian IBM Z compilers
# (the latter also for the layout check) with qemu-user to run their programs.
cross_packages=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 wine32:i386
                g++-i686-linux-gnu libc6:i386 libstdc++6:i386 googletest g++-s390x-linux-gnu
                g++-aarch64-linux-gnu qemu-user)
if [ "${EK_WITH_CROSS:-0}" = 1 ]; then packages+=("${cross_packages[@]}"); fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}" >&2
sudo=""
[ "$(id -u)" = 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
timeout=${EK_APT_LOCK_TIMEOUT:-1800}
# apt-get waits for dpkg's lock this long; the package lists' lock, which
# "update" takes, is waited for here.
apt_get() { $sudo apt-get -o DPkg::Lock::Timeout="$timeout" "$@"; }
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
waited=0
until errors=$(apt_get update -qq 2>&1 >/dev/null); do
  case $errors in *[Ll]ock*) ;; *) echo "$errors" >&2; exit 1 ;; esac
  [ $waited -lt "$timeout" ] || { echo "$errors" >&2; exit 1; }
  [ $waited -gt 0 ] || echo "waiting for another package installation to finish" >&2
  sleep 5
  waited=$((waited + 5))
done
apt_get install -y -qq --no-install-recommends "${missing[@]}"
