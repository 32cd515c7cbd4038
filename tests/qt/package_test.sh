#!/usr/bin/env bash
# Builds the Debian package from this build and checks what it holds, what
# it asks apt for, and that lintian, its copyright and its manual page are
# as Debian wants them.
# usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work" >/dev/null)
deb=$(find "$work" -maxdepth 1 -name 'doravel_*_amd64.deb' | head -n 1)
[ -n "$deb" ] || { echo "FAIL: no doravel_<version>_amd64.deb"; exit 1; }

files=$(dpkg-deb -c "$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' | grep -v '/$' | sort)
for path in './usr/bin/doravel -> ../lib/doravel/doravel' ./usr/lib/doravel/doravel \
    ./usr/lib/doravel/doravel-help-reader ./usr/lib/doravel/doravel-run ./usr/lib/doravel/doravel.chm \
    ./usr/share/applications/org.quillane.Doravel.desktop ./usr/share/metainfo/org.quillane.Doravel.metainfo.xml \
    ./usr/share/icons/hicolor/48x48/apps/org.quillane.Doravel.png ./usr/share/doc/doravel/examples/DORSHOW.BAT \
    ./usr/share/doc/doravel/copyright ./usr/share/doc/doravel/changelog.Debian.gz ./usr/share/man/man1/doravel.1.gz \
    ./usr/share/lintian/overrides/doravel; do
    grep -qxF "$path" <<<"$files" || fail "missing $path"
done
[ "$(wc -l <<<"$files")" -eq 15 ] || fail "unexpected files:"$'\n'"$files"

depends=$(dpkg-deb -f "$deb" Depends)
# shellcheck disable=SC2001 # a pattern, not a plain replacement
names=$(sed 's/ ([^)]*)//g' <<<"$depends" | tr ',' '\n' | tr -d ' ' | sort)
expected=$(printf '%s\n' fonts-dejavu-core libc6 libchm1 libgcc-s1 libicu72 libqt6core6 libqt6dbus6 libqt6gui6 libqt6widgets6 libstdc++6 \
    libwayland-client0 libxcb1 qt6-base-abi | sort)
[ "$names" = "$expected" ] || fail "Depends is not just the libraries it needs: $depends"
# Built on Qt's private interface: that very Qt.
grep -qE "(^|, )qt6-base-abi \(= [0-9.]+\)(,|$)" <<<"$depends" || fail "Depends does not pin Qt's ABI: $depends"

# Qt's Wayland platform, and fonts that show Bengali, Gujarati and Tamil
# names, each with a choice.
recommends=$(dpkg-deb -f "$deb" Recommends)
grep -qE "(^|, )qt6-wayland(,|$)" <<<"$recommends" || fail "Recommends has no qt6-wayland: $recommends"
for script in beng-bengali gujr taml; do
    grep -qE "(^|, )fonts-lohit-$script \| fonts-noto-core(,|$)" <<<"$recommends" ||
        fail "Recommends has no font for $script: $recommends"
done

# The sample driver's TeX tools are suggested, never required.
suggests=$(dpkg-deb -f "$deb" Suggests)
for tool in latexmk texlive-latex-base texlive-lang-other texlive-metapost texlive-xetex icu-devtools; do
    grep -qE "(^|, )$tool(,|$)" <<<"$suggests" || fail "Suggests does not name $tool: $suggests"
    if grep -q "$tool" <<<"$depends"; then fail "Depends names $tool"; fi
done

# lintian: no error and no warning (overrides carry their reasons).
lintian --fail-on error,warning "$deb" >"$work/lintian" 2>&1 || fail "lintian:"$'\n'"$(cat "$work/lintian")"

# The copyright file: every licence a Files paragraph names has its text,
# and Doravel's own is the one in LICENSE.
mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"
copyright=$work/root/usr/share/doc/doravel/copyright
head -n 1 "$copyright" | grep -qxF 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright is not in the machine-readable format"
# The text of a stand-alone License paragraph.
licence_text() {
    awk -v name="License: $1" 'BEGIN { RS = "" } { n = index($0, "\n") } n && substr($0, 1, n - 1) == name { print substr($0, n + 1) }' "$copyright"
}
named=$(awk '/^Files:/ { files = 1 } /^$/ { files = 0 } files && /^License:/ { sub(/^License: */, ""); print }' "$copyright" |
    sed 's/ and /\n/g' | sort -u)
[ -n "$named" ] || fail "copyright names no licence"
while read -r licence; do
    [ -n "$licence" ] || continue
    text=$(licence_text "$licence")
    [ "$(wc -l <<<"$text")" -ge 5 ] || fail "copyright has no text for $licence"
done <<<"$named"
for licence in Expat ZPL-2.1 "GPL-3+ with GCC-exception-3.1"; do
    grep -qxF "$licence" <<<"$named" || fail "copyright does not name $licence"
done
expat=$(licence_text Expat | sed 's/^ //; s/^\.$//' | tr -s ' \n' ' ')
mit=$(sed -n '/^Permission/,$p' "$root/LICENSE" | tr -s ' \n' ' ')
[ "$expat" = "$mit" ] || fail "copyright's Expat text is not LICENSE's"

# The manual page renders without a warning and tells what it should.
manual=$(MANWIDTH=80 man --warnings -l "$work/root/usr/share/man/man1/doravel.1.gz" 2>"$work/man.err")
[ ! -s "$work/man.err" ] || fail "man warns: $(cat "$work/man.err")"
for part in NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES "SEE ALSO" DORAVEL_TERMINAL WINEPREFIX DORSHOW.BAT; do
    grep -qF "$part" <<<"$manual" || fail "the manual page does not tell $part"
done

[ "$failures" -eq 0 ] && echo "package: $(basename "$deb"), Depends: $depends; Recommends: $recommends; Suggests: $suggests"
exit "$failures"
