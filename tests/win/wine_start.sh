#!/bin/sh
# Readies the test prefix and starts a Wine server that outlives this script,
# with no standard stream of the test runner's, so that no test waits for it.
set -eu
: "${WINEPREFIX:?}"
mkdir -p "$WINEPREFIX"
# One already running for this prefix serves as well.
wineserver -p </dev/null >/dev/null 2>&1 || true
wine wineboot </dev/null >/dev/null 2>&1
# A crash ends the program at once rather than opening a dialog.
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1
echo "Wine is ready in $WINEPREFIX"
