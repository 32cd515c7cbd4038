#!/bin/sh
# Readies the test prefix: a display of its own (Xvfb picks a free number),
# and a Wine server that outlives this script, with no standard stream of the
# test runner's, so that no test waits for it.
set -eu
: "${WINEPREFIX:?}"
state=$WINEPREFIX.state
mkdir -p "$WINEPREFIX" "$state" "$HOME"
: >"$state/display"
setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$state/display" </dev/null >/dev/null 2>&1 &
echo $! >"$state/xvfb.pid"
for _ in $(seq 100); do
    [ -s "$state/display" ] && break
    sleep 0.1
done
[ -s "$state/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
DISPLAY=:$(head -n 1 "$state/display")
export DISPLAY
# One already running for this prefix serves as well.
wineserver -p </dev/null >/dev/null 2>&1 || true
wine wineboot </dev/null >/dev/null 2>&1
# The dialog font and its links to the Indic fonts, as on Windows.
sh "$(dirname "$0")/wine_fonts.sh"
# A crash ends the program at once rather than opening a dialog.
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1
echo "Wine is ready in $WINEPREFIX, on display $DISPLAY"
