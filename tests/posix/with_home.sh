#!/usr/bin/env bash
# Runs a test with a home of its own, removed afterwards: nothing the test or
# the programs it starts write (caches, desktop entries, TeX's font files)
# lands in the user's home.
# usage: with_home.sh COMMAND [ARG...]
set -euo pipefail
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache \
    XDG_STATE_HOME=$home/.local/state
"$@"
