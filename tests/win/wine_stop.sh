#!/bin/sh
# Stops what wine_start.sh started.
: "${WINEPREFIX:?}"
wineserver -k
if [ -s "$WINEPREFIX.state/xvfb.pid" ]; then kill "$(cat "$WINEPREFIX.state/xvfb.pid")" 2>/dev/null || true; fi
exit 0
