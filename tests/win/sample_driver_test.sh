#!/usr/bin/env bash
# The Windows sample driver under Wine's cmd: what it refuses, with which
# status and words; a missing TeX tool named; SHOW_TXT and TXT2HTML reaching
# start (a stand-in opener records what it is given); TXT2HTML's copy in a
# folder of its own in C:\tmp, never in the document folder; every label it
# jumps to is there. (Wine's cmd lacks findstr /n and stops inside the
# copy's loop, so neither the copy's lines nor its opening are checked here.)
set -euo pipefail
root=${1:?usage: sample_driver_test.sh SOURCE_DIR BUILD_DIR}
build=${2:?usage: sample_driver_test.sh SOURCE_DIR BUILD_DIR}
: "${WINEPREFIX:?}"
sample=$root/demo/windows/DORSHOW-sample.BAT
drive_c=$WINEPREFIX/drive_c
docs="$drive_c/LocalMiKTeX 2.6/doc"
work=$(mktemp -d)
# Drive c: is the prefix's own: leave it as it was found.
[ -e "$drive_c/LocalMiKTeX 2.6" ] || made_tree=yes
[ -e "$drive_c/tmp" ] || made_tmp=yes
cleanup() {
    for ext in txt html; do
        quiet wine reg add "HKLM\\Software\\Classes\\.$ext" /ve /d "${opener[$ext]}" /f || true
    done
    quiet wine reg delete 'HKLM\Software\Classes\DoravelSampleOpen' /f || true
    rm -rf "$work"
    if [ "${made_tree:-}" = yes ]; then rm -rf "${drive_c:?}/LocalMiKTeX 2.6"; fi
    if [ "${made_tmp:-}" = yes ]; then rm -rf "${drive_c:?}/tmp"; fi
}
quiet() { "$@" </dev/null >/dev/null 2>&1; }
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
# What opens a text or a page, while the test runs: the recorder, which
# notes the file that start handed it.
declare -A opener
for ext in txt html; do
    opener[$ext]=$(wine reg query "HKLM\\Software\\Classes\\.$ext" /ve </dev/null 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p')
done
trap cleanup EXIT
quiet wine reg add 'HKLM\Software\Classes\DoravelSampleOpen\shell\open\command' /ve \
    /d "\"$(windows_path "$build/bin/doravel_recorder.exe")\" \"%1\"" /f
for ext in txt html; do quiet wine reg add "HKLM\\Software\\Classes\\.$ext" /ve /d DoravelSampleOpen /f; done
export DORAVEL_RECORD
DORAVEL_RECORD=$(windows_path "$work/opened")
# The file start opened last, once it is there (10 seconds at the most).
opened() {
    for _ in $(seq 100); do [ -s "$work/opened" ] && break; sleep 0.1; done
    tr -d '\r' <"$work/opened" 2>/dev/null
    rm -f "$work/opened"
}
mkdir -p "$docs/txt" "$docs/latex"
printf 'a <b> & c\r\n\r\nlast\r\n' >"$docs/txt/hymn.txt"
printf '\\documentclass{article}\\begin{document}x\\end{document}\r\n' >"$docs/latex/article.tex"
cp "$sample" "$work/DORSHOW.BAT"
failures=0
check() { # what expected actual
    if [ "$2" != "$3" ]; then
        printf 'FAIL %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"
        failures=$((failures + 1))
    fi
}
# Runs the sample; prints its status, and leaves its words in $work/said.
sample() {
    local status=0
    timeout 60 wine cmd /c "$(windows_path "$work/DORSHOW.BAT")" "$@" </dev/null >"$work/said" 2>&1 || status=$?
    tr -d '\r' <"$work/said" >"$work/said.txt"
    echo "$status"
}
said() { grep -c "$1" "$work/said.txt" || true; }

for action in SHOW_ITX SHOW_IPS TXT2BENGALI TXT2GUJ TXT2ROMAN TXT2TAMIL; do
    check "$action is refused" 3 "$(sample "$action" hymn)"
    check "$action says so" 1 "$(said "does not do $action")"
done
check "an unknown action" 2 "$(sample SHOW_ALL hymn)"
check "a missing document" 1 "$(sample SHOW_TXT nothing-here)"
check "SHOW_TXT" 0 "$(sample SHOW_TXT hymn)"
check "SHOW_TXT opens the text with start" 'c:\LocalMiKTeX 2.6\doc\txt\hymn.txt' "$(opened)"
check "one argument" 2 "$(sample SHOW_TXT)"
check "a missing TeX tool" 4 "$(sample SHOW_LATEX article)"
check "a missing TeX tool is named" 1 "$(said 'needs latexmk, which is not on PATH')" 

before=$(ls -la "$docs/txt")
rm -rf "$drive_c/tmp"/DORSHOW-*
check "TXT2HTML" 0 "$(sample TXT2HTML hymn)"
copies=$(find "$drive_c/tmp" -path '*/DORSHOW-*/hymn.html' 2>/dev/null | wc -l)
check "TXT2HTML writes one copy in a run folder of C:\\tmp" 1 "$copies"
check "TXT2HTML leaves the document folder alone" "$before" "$(ls -la "$docs/txt")"

# Every label that is jumped to or called is there.
for label in $(grep -o -i -E '(goto|call) :[a-z_]+' "$sample" | sed 's/.*://' | sort -u); do
    check "the label :$label" 1 "$(grep -c -i -E "^:$label"$'\r'"?$" "$sample")"
done
check "CRLF line ends" 0 "$(grep -c -v $'\r$' "$sample" || true)"

[ "$failures" -eq 0 ] && echo "Windows sample driver: all checks passed"
exit "$failures"
