#!/usr/bin/env bash
# The sample driver on a demo tree: it finds documents whatever their
# extension's letter case, writes the HTML copy, and refuses what is not there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$root/tools/make-demo" "$work/demo"
driver=$work/demo/bin/DORSHOW.BAT
docs=$work/demo/prefix/dosdevices/c:/LocalMiKTeX\ 2.6/doc
export WINEPREFIX=$work/demo/prefix
unset DISPLAY WAYLAND_DISPLAY
failures=0
check() { # what expected actual
    if [ "$2" != "$3" ]; then
        printf 'FAIL %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"
        failures=$((failures + 1))
    fi
}

check "SHOW_DN finds a capital extension" "SHOW_DN: $docs/dn/SONG.DN" "$("$driver" SHOW_DN SONG)"
check "SHOW_LATEX strips only the last extension" "SHOW_LATEX: $docs/latex/a.b.tex" "$("$driver" SHOW_LATEX a.b)"
check "a blank in the name" "SHOW_TXT: $docs/txt/my notes.txt" "$("$driver" SHOW_TXT "my notes")"

printf 'a <b> & "c"\n' >"$docs/txt/odd \$(name).txt"
# shellcheck disable=SC2016 # the name is meant literally
check "TXT2HTML writes the copy" "TXT2HTML: $docs/txt/odd \$(name).html" "$("$driver" TXT2HTML 'odd $(name)')"
check "the copy is escaped" "a &lt;b&gt; &amp; \"c\"" "$(sed -n 4p "$docs/txt/odd \$(name).html")"
check "nothing ran from the name" "" "$(find "$work" -name name -print)"

check "it works from Doravel's folder, not only from the documents'" "SHOW_DN: $docs/dn/SONG.DN" "$(cd / && "$driver" SHOW_DN SONG)"
if (cd "$work" && WINEPREFIX=demo/prefix "$driver" SHOW_DN SONG 2>/dev/null); then check "a relative WINEPREFIX is refused" 2 0; fi

if "$driver" SHOW_TXT nothing-here 2>/dev/null; then check "a missing document fails" 1 0; fi
if "$driver" SHOW_ALL hymn 2>/dev/null; then check "an unknown action fails" 2 0; fi
if "$driver" SHOW_TXT 2>/dev/null; then check "one argument fails" 2 0; fi

if command -v shellcheck >/dev/null; then
    shellcheck "$root/demo/DORSHOW.BAT" || failures=$((failures + 1))
else
    echo "shellcheck is not installed"; failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] && echo "sample driver: all checks passed"
exit "$failures"
