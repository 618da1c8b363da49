#!/usr/bin/env bash
# Installs a build into a temporary prefix and builds small consumers against
# it: a C program through pkg-config (shared, then static), the same program as
# a C-only CMake project on the static library (neither static link may need a
# C++ runtime), a C++ program through find_package(ekutil), and the examples.
# consumer_check.sh BUILD [TOOLCHAIN]: with a toolchain file (a cross build),
# the C programs are compiled with that toolchain's C compiler, the Windows
# programs run under wine and those of other processors under the build's
# emulator; the static links are checked on native builds.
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
  elif [ -f "$build/emulator" ]; then
    # A Linux target this machine cannot execute: the emulator the build's
    # tests run under, one word a line.
    mapfile -t run <"$build/emulator"
  fi
fi
export PKG_CONFIG_PATH=$libdir/pkgconfig PKG_CONFIG_LIBDIR=$libdir/pkgconfig
export LD_LIBRARY_PATH=$libdir

# shellcheck disable=SC2046
"$cc" -std=c99 -Wall -Wextra -pedantic -Werror "$root/tests/consumer/c/main.c" -o "$work/c_consumer$exe" \
   $(pkg-config --cflags --libs ekutil)
if [ -n "$exe" ]; then cp "$prefix/bin/ekutil-51.dll" "$work/"; fi
"${run[@]}" "$work/c_consumer$exe"
if [ -z "$toolchain" ]; then
  # shellcheck disable=SC2046
  cc -std=c11 -Wall -Wextra -pedantic -Werror "$root/tests/consumer/c/main.c" -o "$work/c_consumer_static" -static \
     $(pkg-config --cflags --static --libs ekutil)
  "$work/c_consumer_static"

  cmake -S "$root/tests/consumer/c" -B "$work/c" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$work/c" >/dev/null
  "$work/c/c_consumer"
fi

cmake -S "$root/tests/consumer/cxx" -B "$work/cxx" -DCMAKE_PREFIX_PATH="$prefix" \
  ${toolchain:+-DCMAKE_TOOLCHAIN_FILE="$toolchain"} ${toolchain:+-DCMAKE_FIND_ROOT_PATH="$prefix"} \
  ${link_flags:+-DCMAKE_EXE_LINKER_FLAGS="$link_flags"} >/dev/null
cmake --build "$work/cxx" >/dev/null
if [ -n "$exe" ]; then cp "$prefix/bin/ekutil-51.dll" "$work/cxx/"; fi
"${run[@]}" "$work/cxx/consumer$exe"
"${run[@]}" "$prefix/bin/ekutil$exe" --version >/dev/null
echo "consumers: ok"

# The examples, built as a user builds them against the installed package.
for example in "$root"/examples/*.c; do
  name=$(basename "$example" .c)
  # shellcheck disable=SC2046
  "$cc" -std=c99 -Wall -Wextra -pedantic -Werror "$example" -o "$work/example_$name$exe" \
     $(pkg-config --cflags --libs ekutil) -lm
  args=()
  [ "$name" = checksum ] && args=("$example")
  "${run[@]}" "$work/example_$name$exe" "${args[@]}" >"$work/example_$name.log" 2>&1 ||
    { cat "$work/example_$name.log"; echo "example $name failed" >&2; exit 1; }
done
echo "examples: ok"

# The tool's manual page, completion and the documents.
for file in share/man/man1/ekutil.1 share/doc/ekutil/README.md share/doc/ekutil/LICENSE \
            share/doc/ekutil/CHANGELOG.md; do
  [ -f "$prefix/$file" ] || { echo "not installed: $file" >&2; exit 1; }
done
find "$prefix" -path '*completion*' -name ekutil | grep -q . ||
  { echo "not installed: the bash completion" >&2; exit 1; }
echo "tool documents: ok"
