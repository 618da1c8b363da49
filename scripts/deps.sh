#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need,
# when they are missing. Needs root (or sudo) only when something is missing.
set -euo pipefail
packages=(cmake g++ make pkg-config binutils libgtest-dev libgmock-dev libbenchmark-dev
          zlib1g-dev libssl-dev liblzo2-dev libmuparser-dev python3)
# The sanitizer, ThreadSanitizer and fuzz presets: clang with its runtimes,
# and ISA-L as one more peer of the differential fuzz targets.
if [ "${EK_WITH_SANITIZERS:-0}" = 1 ]; then packages+=(clang libclang-rt-14-dev libisal-dev); fi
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
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
