#!/bin/sh
# Runs a Windows program under Wine on the test display of wine_start.sh.
: "${WINEPREFIX:?}"
DISPLAY=:$(head -n 1 "$WINEPREFIX.state/display")
export DISPLAY
exec wine "$@"
