#!/usr/bin/env bash
# Installs a build into a temporary prefix and builds two small consumers
# against it: a C program through pkg-config and a C++ program through
# find_package(ekutil). consumer_check.sh BUILD [TOOLCHAIN]: with a toolchain
# file (a cross build), the C program is compiled with that toolchain's C
# compiler and the Windows programs run under wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
toolchain=${2:+$(cd "$(dirname "$2")" && pwd)/$(basename "$2")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(ls -d "$prefix"/lib*/ | head -n 1)
echo "installed $(find "$prefix" -type f -o -type l | wc -l) files into a temporary prefix"

cc=cc
run=()
exe=
link_flags=
if [ -n "$toolchain" ]; then
  # The C compiler the build used, as CMake recorded it.
  cc=$(sed -n 's/^set(CMAKE_C_COMPILER "\(.*\)")$/\1/p' "$build"/CMakeFiles/*/CMakeCCompiler.cmake | head -n 1)
  if [ -f "$prefix/bin/ekutil-51.dll" ]; then
    # Windows programs run under wine, in the build tree's prefix, with the
    # DLL beside them.
    run=("$root/cmake/wine-run.sh" "$build/wine")
    exe=.exe
    # The C++ consumer brings its own runtime, linked in.
    link_flags=-static
  fi
fi
export PKG_CONFIG_PATH=$libdir/pkgconfig PKG_CONFIG_LIBDIR=$libdir/pkgconfig
export LD_LIBRARY_PATH=$libdir

# shellcheck disable=SC2046
"$cc" -std=c99 -Wall -Wextra -pedantic -Werror "$root/tests/consumer/c/main.c" -o "$work/c_consumer$exe" \
   $(pkg-config --cflags --libs ekutil)
if [ -n "$exe" ]; then cp "$prefix/bin/ekutil-51.dll" "$work/"; fi
"${run[@]}" "$work/c_consumer$exe"

cmake -S "$root/tests/consumer/cxx" -B "$work/cxx" -DCMAKE_PREFIX_PATH="$prefix" \
  ${toolchain:+-DCMAKE_TOOLCHAIN_FILE="$toolchain"} ${toolchain:+-DCMAKE_FIND_ROOT_PATH="$prefix"} \
  ${link_flags:+-DCMAKE_EXE_LINKER_FLAGS="$link_flags"} >/dev/null
cmake --build "$work/cxx" >/dev/null
if [ -n "$exe" ]; then cp "$prefix/bin/ekutil-51.dll" "$work/cxx/"; fi
"${run[@]}" "$work/cxx/consumer$exe"
"${run[@]}" "$prefix/bin/ekutil$exe" --version >/dev/null
echo "consumers: ok"
