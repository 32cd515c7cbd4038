#!/usr/bin/env bash
# Runs a test command on weston of its own, headless, with
# QT_QPA_PLATFORM=wayland. weston draws no title bars for Wayland windows.
# usage: on_weston.sh COMMAND [ARGUMENT...]
set -euo pipefail
[ "$#" -gt 0 ] || { echo "usage: on_weston.sh COMMAND [ARGUMENT...]"; exit 2; }
command -v weston >/dev/null || { echo "FAIL: weston is not installed"; exit 1; }

runtime=$(mktemp -d)
chmod 700 "$runtime"
compositor=''
cleanup() {
    if [ -n "$compositor" ]; then
        kill "$compositor" 2>/dev/null || true
        wait "$compositor" 2>/dev/null || true
    fi
    rm -rf "${runtime:?}"
}
trap cleanup EXIT
socket=wayland-doravel
XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --socket="$socket" --width=1024 --height=768 \
    --idle-time=0 >"$runtime/weston.log" 2>&1 </dev/null &
compositor=$!
for _ in $(seq 100); do
    [ -S "$runtime/$socket" ] && break
    kill -0 "$compositor" 2>/dev/null || break
    sleep 0.1
done
if [ ! -S "$runtime/$socket" ]; then
    echo "FAIL: weston did not start"
    cat "$runtime/weston.log"
    exit 1
fi
XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland "$@"
