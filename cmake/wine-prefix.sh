#!/bin/sh
# wine-prefix.sh PREFIX: starts the wine server of a build tree's prefix,
# creating the prefix the first time. The server stays up between the test
# programs of one run, so each of them starts in a fraction of a second, and
# exits by itself shortly after the last one.
set -e
export WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
# An existing server of this prefix (an earlier run's) serves as well. The
# server and wine's own services outlive this script: they must not hold the
# test runner's output open.
wineserver -p15 </dev/null >/dev/null 2>&1 || true
wine wineboot --init </dev/null >"$WINEPREFIX/wineboot.log" 2>&1
