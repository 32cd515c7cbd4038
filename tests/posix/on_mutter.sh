#!/usr/bin/env bash
# Runs a test command on GNOME's compositor, mutter, of its own: a Wayland
# compositor nested in an X server of its own, on a session bus of its own,
# with QT_QPA_PLATFORM=wayland. Like GNOME, it draws no title bars for
# Wayland windows.
# usage: on_mutter.sh COMMAND [ARGUMENT...]
set -euo pipefail
[ "$#" -gt 0 ] || { echo "usage: on_mutter.sh COMMAND [ARGUMENT...]"; exit 2; }
for tool in Xvfb mutter dbus-run-session; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done
if [ -z "${DORAVEL_ON_OWN_BUS-}" ]; then
    exec dbus-run-session -- env DORAVEL_ON_OWN_BUS=1 bash "$0" "$@"
fi

runtime=$(mktemp -d)
xvfb='' compositor=''
cleanup() {
    for pid in $compositor $xvfb; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "${runtime:?}"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$runtime/display" </dev/null >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$runtime/display" ] && break; sleep 0.1; done
[ -s "$runtime/display" ] || { echo "FAIL: Xvfb did not start"; exit 1; }

socket=$runtime/wayland-doravel
XDG_RUNTIME_DIR=$runtime DISPLAY=:$(head -n 1 "$runtime/display") \
    mutter --nested --wayland --no-x11 --wayland-display="$socket" >"$runtime/mutter.log" 2>&1 </dev/null &
compositor=$!
for _ in $(seq 100); do
    [ -S "$socket" ] && break
    kill -0 "$compositor" 2>/dev/null || break
    sleep 0.1
done
if [ ! -S "$socket" ]; then
    echo "FAIL: mutter did not start"
    cat "$runtime/mutter.log"
    exit 1
fi
own_runtime=$runtime/client
mkdir -m 700 "$own_runtime"
XDG_RUNTIME_DIR=$own_runtime WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland "$@"
