#!/usr/bin/env bash
# Starts the driver in the real xterm, on a display of its own.
# usage: xterm_test.sh CORE_TESTS
set -euo pipefail
tests=${1:?usage: xterm_test.sh CORE_TESTS}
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
DORAVEL_XTERM_DISPLAY=:$(head -n 1 "$display_file") "$tests" --gtest_filter='PosixDriver.HostileNamesReachTheDriverThroughXterm:PosixDriver.AFailingDriverKeepsItsXtermOpen'
