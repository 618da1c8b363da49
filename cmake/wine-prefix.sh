#!/bin/sh
# Starts (start) or stops (stop) the wine server of a build tree's prefix,
# creating the prefix the first time. The server stays up between the test
# programs of one run, so each of them starts in a fraction of a second, and
# exits by itself shortly after the last one.
set -e
export WINEPREFIX="$2" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
case "$1" in
  start)
    wineserver -p 15
    wine wineboot --init
    ;;
  stop)
    wineserver -k || true
    ;;
esac
