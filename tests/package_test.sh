#!/usr/bin/env bash
# Builds the Debian package from this build and checks what it holds and
# what it asks apt for.
# usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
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
    ./usr/share/icons/hicolor/48x48/apps/org.quillane.Doravel.png ./usr/share/doc/doravel/examples/DORSHOW.BAT; do
    grep -qxF "$path" <<<"$files" || fail "missing $path"
done
[ "$(wc -l <<<"$files")" -eq 11 ] || fail "unexpected files:"$'\n'"$files"

depends=$(dpkg-deb -f "$deb" Depends)
# shellcheck disable=SC2001 # a pattern, not a plain replacement
names=$(sed 's/ ([^)]*)//g' <<<"$depends" | tr ',' '\n' | tr -d ' ' | sort)
expected=$(printf '%s\n' fonts-dejavu-core libc6 libchm1 libgcc-s1 libicu72 libqt6core6 libqt6gui6 libqt6widgets6 libstdc++6 | sort)
[ "$names" = "$expected" ] || fail "Depends is not just the libraries it needs: $depends"

# Fonts that show Bengali, Gujarati and Tamil names, each with a choice.
recommends=$(dpkg-deb -f "$deb" Recommends)
for script in beng-bengali gujr taml; do
    grep -qE "(^|, )fonts-lohit-$script \| fonts-noto-core(,|$)" <<<"$recommends" ||
        fail "Recommends has no font for $script: $recommends"
done

# The sample driver's TeX tools are suggested, never required.
suggests=$(dpkg-deb -f "$deb" Suggests)
for tool in latexmk texlive-latex-base texlive-lang-other texlive-metapost; do
    grep -qE "(^|, )$tool(,|$)" <<<"$suggests" || fail "Suggests does not name $tool: $suggests"
    if grep -q "$tool" <<<"$depends"; then fail "Depends names $tool"; fi
done

[ "$failures" -eq 0 ] && echo "package: $(basename "$deb"), Depends: $depends; Recommends: $recommends; Suggests: $suggests"
exit "$failures"
