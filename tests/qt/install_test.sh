#!/usr/bin/env bash
# Installs into a temporary DESTDIR as a package would, checks the layout and
# the desktop files, and starts the installed program through its bin link
# from an unrelated folder: it must open its window and find its help.
# usage: install_test.sh BUILD_DIR PROBE_LIBRARY
set -euo pipefail
build=$1
probe=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dest=$work/dest
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

DESTDIR=$dest cmake --install "$build" --prefix /usr >/dev/null

expected="usr/bin/doravel -> ../lib/doravel/doravel
usr/lib/doravel/doravel
usr/lib/doravel/doravel-help-reader
usr/lib/doravel/doravel-run
usr/lib/doravel/doravel.chm
usr/share/applications/org.quillane.Doravel.desktop
usr/share/doc/doravel/changelog.Debian.gz
usr/share/doc/doravel/copyright
usr/share/doc/doravel/examples/DORSHOW.BAT
usr/share/icons/hicolor/32x32/apps/org.quillane.Doravel.png
usr/share/icons/hicolor/48x48/apps/org.quillane.Doravel.png
usr/share/icons/hicolor/scalable/apps/org.quillane.Doravel.svg
usr/share/lintian/overrides/doravel
usr/share/man/man1/doravel.1.gz
usr/share/metainfo/org.quillane.Doravel.metainfo.xml"
actual=$(cd "$dest" && find . \( -type f -printf '%P\n' \) -o \( -type l -printf '%P -> %l\n' \) | sort)
[ "$actual" = "$expected" ] || fail "installed files:"$'\n'"$actual"

desktop-file-validate "$dest/usr/share/applications/org.quillane.Doravel.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$dest/usr/share/metainfo/org.quillane.Doravel.metainfo.xml" >/dev/null ||
    fail "metainfo: $(appstreamcli validate --no-net "$dest/usr/share/metainfo/org.quillane.Doravel.metainfo.xml")"
grep -qx 'StartupWMClass=Doravel' "$dest/usr/share/applications/org.quillane.Doravel.desktop" || fail "StartupWMClass"

mkdir -p "$work/elsewhere" "$work/prefix"
output=$(cd "$work/elsewhere" && timeout 60 env QT_QPA_PLATFORM=offscreen WINEPREFIX="$work/prefix" LD_PRELOAD="$probe" \
    ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0" "$dest/usr/bin/doravel" 2>/dev/null) || fail "the program ended badly"
[ "$output" = "window: ${DORAVEL_TITLE:?}  by Quillane"$'\nhelp: Doravel Help' ] || fail "the installed program said: $output"

[ "$failures" -eq 0 ] && echo "install: all checks passed"
exit "$failures"
