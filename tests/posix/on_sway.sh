#!/usr/bin/env bash
# Runs some of a test program's tests on a Wayland compositor of their own:
# sway, headless, with SWAYSOCK naming its control socket. New windows of the
# app "doravel-probe" take the focus only when they are activated with a
# token the compositor gave. sway does not run as root; as root, it runs as
# the user nobody.
# usage: on_sway.sh TEST_PROGRAM GTEST_FILTER
set -euo pipefail
tests=${1:?usage: on_sway.sh TEST_PROGRAM GTEST_FILTER}
filter=${2:?usage: on_sway.sh TEST_PROGRAM GTEST_FILTER}
skip() { echo "SKIP: $*"; exit 77; }
for tool in sway swaymsg; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    command -v setpriv >/dev/null || skip "running as root, and setpriv is missing to run sway as another user"
    id nobody >/dev/null 2>&1 || skip "running as root, and there is no user nobody to run sway as"
    as_user=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups)
fi

compositor_runtime=$(mktemp -d)
own_runtime=$(mktemp -d)
sway_pid=
cleanup() {
    if [ -n "$sway_pid" ]; then
        kill "$sway_pid" 2>/dev/null || true
        wait "$sway_pid" 2>/dev/null || true
    fi
    rm -rf "$compositor_runtime" "$own_runtime"
}
trap cleanup EXIT
cat >"$compositor_runtime/config" <<'CONFIG'
output HEADLESS-1 resolution 1024x768
focus_on_window_activation focus
no_focus [app_id="doravel-probe"]
CONFIG
chmod 644 "$compositor_runtime/config"
[ "${#as_user[@]}" -eq 0 ] || chown "$(id -u nobody):$(id -g nobody)" "$compositor_runtime"

env -i PATH="$PATH" HOME="$compositor_runtime" XDG_RUNTIME_DIR="$compositor_runtime" \
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    "${as_user[@]}" sway -c "$compositor_runtime/config" >"$own_runtime/sway.log" 2>&1 </dev/null &
sway_pid=$!
socket='' control=''
for _ in $(seq 100); do
    socket=$(find "$compositor_runtime" -maxdepth 1 -type s -name 'wayland-*' | head -n 1)
    control=$(find "$compositor_runtime" -maxdepth 1 -type s -name 'sway-ipc.*.sock' | head -n 1)
    [ -n "$socket" ] && [ -n "$control" ] && break
    kill -0 "$sway_pid" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$socket" ] || [ -z "$control" ]; then
    echo "FAIL: sway did not start"
    cat "$own_runtime/sway.log"
    exit 1
fi
XDG_RUNTIME_DIR=$own_runtime WAYLAND_DISPLAY=$socket SWAYSOCK=$control QT_QPA_PLATFORM=wayland \
    "$tests" --gtest_filter="$filter"
