#!/usr/bin/env bash
# Installs the release build into a temporary prefix and builds small
# consumers against it: a C program through pkg-config (shared, then static),
# the same program as a C-only CMake project on the static library (neither
# static link may need a C++ runtime), and a C++ program through
# find_package(ekutil).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(ls -d "$prefix"/lib*/ | head -n 1)
export PKG_CONFIG_PATH=$libdir/pkgconfig
export LD_LIBRARY_PATH=$libdir

echo "installed $(find "$prefix" -type f -o -type l | wc -l) files into a temporary prefix"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -pedantic -Werror "$root/tests/consumer/c/main.c" -o "$work/c_consumer" \
   $(pkg-config --cflags --libs ekutil)
"$work/c_consumer"
# shellcheck disable=SC2046
cc -std=c11 -Wall -Wextra -pedantic -Werror "$root/tests/consumer/c/main.c" -o "$work/c_consumer_static" -static \
   $(pkg-config --cflags --static --libs ekutil)
"$work/c_consumer_static"

cmake -S "$root/tests/consumer/c" -B "$work/c" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/c" >/dev/null
"$work/c/c_consumer"

cmake -S "$root/tests/consumer/cxx" -B "$work/cxx" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cxx" >/dev/null
"$work/cxx/consumer"
"$prefix/bin/ekutil" --version >/dev/null
echo "consumers: ok"

# The examples, built as a user builds them against the installed package.
for example in "$root"/examples/*.c; do
  name=$(basename "$example" .c)
  # shellcheck disable=SC2046
  cc -std=c99 -Wall -Wextra -pedantic -Werror "$example" -o "$work/example_$name" \
     $(pkg-config --cflags --libs ekutil) -lm
  args=()
  [ "$name" = checksum ] && args=("$example")
  "$work/example_$name" "${args[@]}" >"$work/example_$name.log" 2>&1 ||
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
