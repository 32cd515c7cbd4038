#!/usr/bin/env bash
# Runs a test command on an X server of its own, which DISPLAY and
# DORAVEL_XTERM_DISPLAY name, with QT_QPA_PLATFORM=xcb.
# usage: on_xvfb.sh COMMAND [ARGUMENT...]
set -euo pipefail
[ "$#" -gt 0 ] || { echo "usage: on_xvfb.sh COMMAND [ARGUMENT...]"; exit 2; }
for tool in Xvfb xterm; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done
display_file=$(mktemp)
# -noreset: otherwise the server resets each time the last xterm has gone,
# and the next one, starting then, finds no display.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$display_file" </dev/null >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; rm -f "$display_file"' EXIT
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
[ -s "$display_file" ] || { echo "FAIL: Xvfb did not start"; exit 1; }
display=:$(head -n 1 "$display_file")
DISPLAY=$display DORAVEL_XTERM_DISPLAY=$display QT_QPA_PLATFORM=xcb "$@"
