#!/usr/bin/env bash
# Builds tests/consumer/parent, a project that takes ekutil in with
# add_subdirectory and then with FetchContent (from this clone's HEAD commit),
# GoogleTest and Google Benchmark hidden from it, and checks that ekutil
# stays a guest there: the parent's only test and installed file are its own,
# ekutil's objects are optimised although the parent names no build type, and
# the parent's program "sha_test" lives beside ekutil's targets. Then the same
# parent with BUILD_SHARED_LIBS and every part of ekutil switched on, which
# must configure, and link the shared library as ekutil::ekutil.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "subproject check: $*" >&2; exit 1; }

hidden=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
for how in add_subdirectory fetchcontent; do
  build=$work/$how
  source=$root
  extra=()
  if [ "$how" = fetchcontent ]; then
    # What is committed: FetchContent clones the repository.
    source=file://$root
    extra=(-DEKUTIL_TAG="$(git -C "$root" rev-parse HEAD)")
  fi
  cmake -S "$root/tests/consumer/parent" -B "$build" -G Ninja -DEKUTIL_HOW=$how -DEKUTIL_SOURCE="$source" \
    "${extra[@]}" "${hidden[@]}" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$work/$how.log" 2>&1 ||
    { cat "$work/$how.log"; fail "$how: the parent does not configure"; }
  grep -q -- "-- ekutil 51.39.100, subproject of ekutil_parent" "$work/$how.log" ||
    fail "$how: no configure summary"
  cmake --build "$build" >"$work/$how.log" 2>&1 || { cat "$work/$how.log"; fail "$how: the parent does not build"; }

  tests=$(ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p')
  [ "$tests" = parent_sha_test ] || fail "$how: the parent's tests are: $tests"
  ctest --test-dir "$build" --output-on-failure >/dev/null || fail "$how: the parent's test fails"

  cmake --install "$build" --prefix "$work/$how-prefix" >/dev/null
  installed=$(cd "$work/$how-prefix" && find . -type f -o -type l | sort)
  [ "$installed" = ./bin/sha_test ] || fail "$how: the parent installs: $installed"

  # The parent's own build type stays unset; ekutil's sources are built as Release.
  grep -q '^CMAKE_BUILD_TYPE:STRING=$' "$build/CMakeCache.txt" || fail "$how: the parent's build type was changed"
  python3 - "$build/compile_commands.json" <<'EOF' || fail "$how: build types as shown above"
import json, sys
commands = json.load(open(sys.argv[1]))
library = [c for c in commands if "/src/" in c["file"]]
parent = [c for c in commands if c["file"].endswith("consumer/c/main.c")]
assert library and parent, "compile commands missing"
unoptimised = [c["file"] for c in library if "-O3" not in c["command"]]
if unoptimised or any("-O3" in c["command"] for c in parent):
    sys.exit(f"library sources without -O3: {unoptimised[:3]}; parent: {parent[0]['command']}")
EOF
  echo "$how: one test, one installed file, the library optimised: ok"
done

# Everything on, in the add_subdirectory build: ekutil's targets do not take
# the parent's names, and BUILD_SHARED_LIBS selects the shared library.
build=$work/add_subdirectory
cmake "$build" -DBUILD_SHARED_LIBS=ON -DEK_BUILD_TESTS=ON -DEK_BUILD_BENCH=ON -DEK_BUILD_TOOLS=ON \
  -DEK_BUILD_EXAMPLES=ON -DEK_INSTALL=ON -UCMAKE_DISABLE_FIND_PACKAGE_GTest \
  -UCMAKE_DISABLE_FIND_PACKAGE_benchmark >"$work/all.log" 2>&1 ||
  { cat "$work/all.log"; fail "everything on: the parent does not configure"; }
# (Listed before they are built, hence the complaints set aside.)
listing=$(ctest --test-dir "$build" -N 2>/dev/null || true)
grep -q 'Test *#[0-9]*: sha_test$' <<<"$listing" || fail "everything on: ekutil's tests are missing"
cmake --build "$build" --target sha_test >"$work/all.log" 2>&1 || { cat "$work/all.log"; fail "everything on: no build"; }
readelf -d "$build/sha_test" | grep -q 'NEEDED.*libekutil\.so\.51' ||
  fail "everything on: sha_test does not use the shared library"
"$build/sha_test" >/dev/null 2>&1 || fail "everything on: sha_test fails"
echo "everything on: ekutil's tests beside the parent's sha_test, the shared library selected: ok"
