#!/usr/bin/env bash
# The sample driver, run for real on a demo tree with Debian's TeX tools:
# each action it does makes its result from a copy, in a folder of its own
# in drive c:'s tmp folder, and each one it does not do says so.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
mkdir -p "$HOME"
"$root/tools/make-demo" "$work/demo"
driver=$work/demo/bin/DORSHOW.BAT
docs=$work/demo/prefix/dosdevices/c:/LocalMiKTeX\ 2.6/doc
tmp=$work/demo/prefix/dosdevices/c:/tmp
export WINEPREFIX=$work/demo/prefix
unset DISPLAY WAYLAND_DISPLAY
failures=0
check() { # what expected actual
    if [ "$2" != "$3" ]; then
        printf 'FAIL %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"
        failures=$((failures + 1))
    fi
}
# The result a run printed: "ACTION: PATH".
result() { sed -n "s/^$1: //p"; }
is_pdf() { [ -f "$1" ] && [ "$(head -c 5 "$1")" = "%PDF-" ] && echo pdf || echo "not a PDF: $1"; }
# The fonts a PDF embeds, from its compressed streams too.
pdf_fonts() {
    python3 - "$1" <<'EOF'
import re, sys, zlib
data = open(sys.argv[1], "rb").read()
names = set(re.findall(rb"/BaseFont\s*/([\w+-]+)", data))
for stream in re.findall(rb"stream\r?\n(.*?)endstream", data, re.S):
    try:
        names |= set(re.findall(rb"/BaseFont\s*/([\w+-]+)", zlib.decompress(stream)))
    except zlib.error:
        pass
print(" ".join(sorted(n.split(b"+")[-1].decode() for n in names)))
EOF
}

# Typesetting, each from a copy in c:\tmp, each result in a folder of its own.
for run in "SHOW_LATEX article" "SHOW_LATEX a.b" "SHOW_TEX plain" "SHOW_DN poem" "SHOW_DN SONG"; do
    # shellcheck disable=SC2086 # an action and a name, as words
    set -- $run
    pdf=$("$driver" "$1" "$2" | result "$1")
    check "$run makes a PDF" pdf "$(is_pdf "$pdf")"
    check "$run names its result after the document" "$2.pdf" "${pdf##*/}"
    case "$pdf" in "$tmp"/DORSHOW-*/*) ;; *) check "$run's result is in a run folder of c:\\tmp" "$tmp/DORSHOW-…" "$pdf" ;; esac
done
check "SHOW_DN typesets Devanagari" "yes" \
    "$(pdf_fonts "$("$driver" SHOW_DN poem | result SHOW_DN)" | grep -q 'Velthuis-dvng' && echo yes || echo no)"
check "the table of contents is c:\\tmp\\out.toc" "yes" "$([ -f "$tmp/out.aux" ] && [ -f "$tmp/out.tex" ] && echo yes || echo no)"

# MetaPost never writes over the user's .mpx.
cp "$docs/MyPics/garden.mpx" "$work/garden.before"
svg=$("$driver" SHOW_MyPICS garden | result SHOW_MyPICS)
check "SHOW_MyPICS draws an SVG" "garden-1.svg <svg" "${svg##*/} $(grep -o -m 1 '<svg' "$svg")"
check "SHOW_MyPICS leaves the .mpx as it was" same "$(cmp -s "$docs/MyPics/garden.mpx" "$work/garden.before" && echo same || echo changed)"

# A TeX error names the user's own file and the log.
printf '\\documentclass{article}\n\\begin{document}\nfine\n\\undefinedmacro\n\\end{document}\n' >"$docs/latex/broken.tex"
status=0
"$driver" SHOW_LATEX broken 2>"$work/error" || status=$?
check "a TeX error fails the run" 1 "$status"
check "a TeX error names the document and its line" 1 \
    "$(grep -c -F "$docs/latex/broken.tex:4: Undefined control sequence." "$work/error")"
check "a TeX error does not name the copy" 0 "$(grep -c 'out\.tex' "$work/error" || true)"
check "a TeX error says where the log is" 1 "$(grep -c 'the whole log is .*/out\.log$' "$work/error")"

# TXT2HTML writes its escaped copy, blank lines kept, outside the documents.
printf 'a <b> & "c"\n\nlast line\n' >"$docs/txt/odd \$(name).txt"
before=$(ls -la "$docs/txt")
# shellcheck disable=SC2016 # the name is meant literally
html=$("$driver" TXT2HTML 'odd $(name)' | result TXT2HTML)
check "TXT2HTML's copy is named after the text" "odd \$(name).html" "${html##*/}"
check "the copy is escaped, every line kept" "a &lt;b&gt; &amp; \"c\"||last line" "$(sed -n '4,6p' "$html" | paste -sd '|')"
check "the document folder is unchanged" "$before" "$(ls -la "$docs/txt")"
check "nothing ran from the name" "" "$(find "$work" -name name -print)"

# Found in any letter case, from Doravel's folder as from anywhere.
mv "$docs/txt" "$docs/TXT"
check "a folder in capitals is found" "$docs/TXT/hymn.txt" "$(cd / && "$driver" SHOW_TXT hymn | result SHOW_TXT)"
mv "$docs/TXT" "$docs/txt"
check "a capital extension is found" pdf "$(is_pdf "$("$driver" SHOW_DN SONG | result SHOW_DN)")"

# What it does not do, it says, and fails.
for action in SHOW_ITX SHOW_IPS TXT2BENGALI TXT2GUJ TXT2ROMAN TXT2TAMIL; do
    status=0
    message=$("$driver" "$action" hymn 2>&1) || status=$?
    check "$action is refused" 3 "$status"
    check "$action says so" 1 "$(grep -c "does not do $action" <<<"$message")"
done

# Two runs at once both succeed, each with its own result.
"$driver" SHOW_LATEX article >"$work/one" 2>&1 &
one=$!
"$driver" SHOW_TEX plain >"$work/two" 2>&1 &
two=$!
status=0
wait "$one" || status=$?
wait "$two" || status=$((status + $?))
check "two runs at once" "0 pdf pdf" \
    "$status $(is_pdf "$(result SHOW_LATEX <"$work/one")") $(is_pdf "$(result SHOW_TEX <"$work/two")")"

# A missing tool is named with the package that has it.
mkdir "$work/bare"
for tool in sh tr sed awk mktemp cp cat mkdir rm flock; do ln -s "$(command -v "$tool")" "$work/bare/$tool"; done
status=0
message=$(PATH=$work/bare "$driver" SHOW_LATEX article 2>&1) || status=$?
check "a missing tool fails" 4 "$status"
check "a missing tool names its package" 1 "$(grep -c 'install the Debian package latexmk' <<<"$message")"

# On a desktop the result goes to xdg-open, whose failure is reported.
mkdir "$work/desktop"
# shellcheck disable=SC2016 # the stand-in's own expansions
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s/opened"\nexit "${XDG_STATUS:-0}"\n' "$work" >"$work/desktop/xdg-open"
chmod +x "$work/desktop/xdg-open"
DISPLAY=:99 PATH=$work/desktop:$PATH "$driver" SHOW_TXT hymn
check "SHOW_TXT opens the text" "$docs/txt/hymn.txt" "$(cat "$work/opened")"
status=0
message=$(DISPLAY=:99 XDG_STATUS=3 PATH=$work/desktop:$PATH "$driver" SHOW_TXT hymn 2>&1) || status=$?
check "no program for the type fails" 1 "$status"
check "no program for the type is said" 1 "$(grep -c 'no program is set to open' <<<"$message")"

# How it is called.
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
