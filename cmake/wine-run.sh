#!/bin/sh
# Runs a Windows program under wine: wine-run.sh PREFIX PROGRAM [ARGUMENTS].
# EK_WINEPREFIX, when set, names the prefix instead (so several build trees
# can share one). Wine's own diagnostics are silenced: they would reach the
# standard error that the tests read.
prefix=${EK_WINEPREFIX:-$1}
shift
WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" exec wine "$@"
