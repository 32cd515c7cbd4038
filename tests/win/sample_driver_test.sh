#!/usr/bin/env bash
# The Windows sample driver under Wine's cmd: what it refuses, with which
# status and words; a missing TeX tool named; SHOW_TXT reaching start (a
# stand-in opener records what it is given) and failing when start does;
# the TeX actions with stand-in tools on PATH (batch files that write what
# the real tool would, since no Windows TeX runs here): a run folder of
# their own in C:\tmp with the document's folder on TEXINPUTS, the result
# and its log named, the error lines and the log's place, every MetaPost
# figure collected, no lock message; every label it jumps to is there.
# Wine's cmd cannot read a text line by line (no find /c, and set /p from a
# block reads nothing), so TXT2HTML must say so and fail there.
set -euo pipefail
root=${1:?usage: sample_driver_test.sh SOURCE_DIR BUILD_DIR}
build=${2:?usage: sample_driver_test.sh SOURCE_DIR BUILD_DIR}
: "${WINEPREFIX:?}"
# On the test display, as every Wine program of the suite: a program started
# without one leaves the prefix a desktop without a display, on which the
# window tests that follow cannot make a window.
DISPLAY=:$(head -n 1 "$WINEPREFIX.state/display")
export DISPLAY
sample=$root/demo/windows/DORSHOW-sample.BAT
drive_c=$WINEPREFIX/drive_c
docs="$drive_c/LocalMiKTeX 2.6/doc"
work=$(mktemp -d)
# Drive c: is the prefix's own: leave it as it was found.
[ -e "$drive_c/LocalMiKTeX 2.6" ] || made_tree=yes
cleanup() {
    for ext in txt html pdf svg; do
        quiet wine reg add "HKLM\\Software\\Classes\\.$ext" /ve /d "${opener[$ext]}" /f || true
    done
    quiet wine reg delete 'HKLM\Software\Classes\DoravelSampleOpen' /f || true
    rm -rf "${drive_c:?}/tmp"
    if [ -e "$work/tmp-before" ]; then mv "$work/tmp-before" "$drive_c/tmp"; fi
    rm -rf "$work"
    if [ "${made_tree:-}" = yes ]; then rm -rf "${drive_c:?}/LocalMiKTeX 2.6"; fi
}
quiet() { "$@" </dev/null >/dev/null 2>&1; }
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
# What opens a text or a page, while the test runs: the recorder, which
# notes the file that start handed it.
declare -A opener
for ext in txt html pdf svg; do
    opener[$ext]=$(wine reg query "HKLM\\Software\\Classes\\.$ext" /ve </dev/null 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p')
done
trap cleanup EXIT
# C:\tmp is the test's own while it runs; what was there comes back.
if [ -e "$drive_c/tmp" ]; then mv "$drive_c/tmp" "$work/tmp-before"; fi
quiet wine reg add 'HKLM\Software\Classes\DoravelSampleOpen\shell\open\command' /ve \
    /d "\"$(windows_path "$build/bin/doravel_recorder.exe")\" \"%1\"" /f
for ext in txt html pdf svg; do quiet wine reg add "HKLM\\Software\\Classes\\.$ext" /ve /d DoravelSampleOpen /f; done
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
said() { grep -c "$@" "$work/said.txt" || true; }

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
check "TXT2HTML under Wine's cmd fails" 1 "$(sample TXT2HTML hymn)"
check "TXT2HTML says why" 1 "$(said 'cannot read .* line by line')"
check "TXT2HTML leaves no copy short of lines" 0 "$(find "$drive_c/tmp" -name 'hymn.html' 2>/dev/null | wc -l)"
check "TXT2HTML leaves the document folder alone" "$before" "$(ls -la "$docs/txt")"

# start that fails: no program for .txt.
quiet wine reg add 'HKLM\Software\Classes\.txt' /ve /d DoravelNoSuchClass /f
check "SHOW_TXT when start fails" 1 "$(sample SHOW_TXT hymn)"
check "SHOW_TXT says start failed" 1 "$(said 'Windows could not open')"
quiet wine reg add 'HKLM\Software\Classes\.txt' /ve /d DoravelSampleOpen /f

# The TeX tools, as batch files that write what the real ones would and
# note where they ran and what TEXINPUTS was.
tools=$work/tools
mkdir -p "$tools"
crlf() { sed 's/$/\r/' >"$1"; }
crlf "$tools/latexmk.bat" <<'TOOL'
@echo off
cd > where.txt
>> where.txt echo %TEXINPUTS%
find "\undefinedmacro" "out.tex" >nul 2>&1
if not errorlevel 1 goto :fail
find "{badsty}" "out.tex" >nul 2>&1
if not errorlevel 1 goto :sty
> out.pdf echo %%PDF-1.5 stand-in
> out.log echo This is a stand-in.
> out.toc echo \contentsline {section}{stand-in}{1}
exit /b 0
:fail
> out.log echo ./out.tex:4: Undefined control sequence.
>> out.log echo l.4 \undefinedmacro
exit /b 1
:sty
> out.log echo c:\LocalMiKTeX 2.6\doc\latex/badsty.sty:2: Undefined control sequence.
>> out.log echo l.2 \undefinedinsty
exit /b 1
TOOL
cp "$tools/latexmk.bat" "$tools/pdftex.bat"
crlf "$tools/devnag.bat" <<'TOOL'
@echo off
find "$$" "out.dn" >nul 2>&1
if not errorlevel 1 goto :fail
copy /y out.dn out.tex >nul
exit /b 0
:fail
echo Error: illegal character(s) "$" detected at line 4:
exit /b 1
TOOL
crlf "$tools/mpost.bat" <<'TOOL'
@echo off
find "foo bar" "out.mp" >nul 2>&1
if not errorlevel 1 goto :fail
find "nosuchlabelpackage" "out.mp" >nul 2>&1
if not errorlevel 1 goto :labels
find "beginfig(1)" "out.mp" >nul 2>&1
if not errorlevel 1 goto :one
> out-0.svg echo ^<svg/^>
> out-1.svg echo ^<svg/^>
> out-2.mps echo %%!PS
> out.log echo This is a stand-in.
exit /b 0
:fail
> out.log echo ! Improper `addto'.
>> out.log echo l.3 draw foo bar;
exit /b 1
:one
> out-1.svg echo ^<svg/^>
> out.log echo This is a stand-in.
exit /b 0
:labels
> mpxerr.log echo ! LaTeX Error: File `nosuchlabelpackage.sty' not found.
> out.log echo ! Unable to read mpx file.
exit /b 1
TOOL
mkdir -p "$docs/dn" "$docs/MyPics"
printf '\\documentclass{article}\r\n\\begin{document}\r\nfine\r\n\\undefinedmacro\r\n\\end{document}\r\n' >"$docs/latex/broken.tex"
printf '{\\dn ka}\r\n\\bye\r\n' >"$docs/dn/plain.dn"
printf '\\documentclass{article}\r\n\\usepackage{badsty}\r\n\\begin{document}x\\end{document}\r\n' >"$docs/latex/usesbad.tex"
printf '\\documentclass{article}\r\n\\begin{document}\r\n\r\n{\\dn a $$ }\r\n\\end{document}\r\n' >"$docs/dn/illegal.dn"
printf 'beginfig(0); draw (0,0)--(1,1); endfig;\r\nend\r\n' >"$docs/MyPics/garden.mpx"
printf 'beginfig(1); draw (0,0)--(1,1); endfig;\r\nend\r\n' >"$docs/MyPics/single.mpx"
mkdir -p "$docs/tex"
printf 'plain\r\n\\bye\r\n' >"$docs/tex/plaintex.tex"
printf 'verbatimtex\r\n\\documentclass{article}\r\n\\usepackage{nosuchlabelpackage}\r\netex\r\nbeginfig(1); label(btex x etex, (0,0)); endfig;\r\nend\r\n' >"$docs/MyPics/nolabel.mpx"
printf 'beginfig(1);\r\ndraw (0,0)--(1,1);\r\ndraw foo bar;\r\nendfig;\r\nend\r\n' >"$docs/MyPics/wrong.mpx"
user_files=$(cd "$docs" && find . -type f -exec md5sum {} + | sort)
# Runs the sample with the stand-ins first on PATH, in a C:\tmp of its own.
tex_sample() { WINEPATH="$(windows_path "$tools")" sample "$@"; }
rm -rf "${drive_c:?}/tmp"
declare -A folder_of=([SHOW_LATEX]=latex [SHOW_DN]=dn [SHOW_TEX]=tex)
for run in "SHOW_LATEX article" "SHOW_DN plain" "SHOW_TEX plaintex"; do
    # shellcheck disable=SC2086 # an action and a name, as words
    set -- $run
    check "$run with stand-in tools" 0 "$(tex_sample "$1" "$2")"
    check "$run names its result and its log" 1 \
        "$(said -E "^$1: \".*\\\\DORSHOW-$2-[0-9]+\\\\$2\\.pdf\" \\(log: \".*\\\\out\\.log\"\\)")"
    check "$run opens the PDF" "$2.pdf" "$(opened | sed 's/.*\\//')"
    folder=$(find "$drive_c/tmp" -maxdepth 1 -name "DORSHOW-$2-*" | head -n 1)
    check "$run runs in its run folder, the document's folder on TEXINPUTS" \
        "C:\\tmp\\${folder##*/}|.;c:\\LocalMiKTeX 2.6\\doc\\${folder_of[$1]};" "$(tr -d '\r' <"$folder/where.txt" | paste -sd '|')"
done
check "the table of contents is kept as C:\\tmp\\out.toc" 1 "$(grep -c stand-in "$drive_c/tmp/out.toc")"
check "nothing is left loose in C:\\tmp but out.toc" "out.toc" "$(cd "$drive_c/tmp" && ls -A | grep -v '^DORSHOW-')"
check "SHOW_MyPICS with a stand-in mpost" 0 "$(tex_sample SHOW_MyPICS garden)"
check "SHOW_MyPICS names every figure" 1 "$(said 'SHOW_MyPICS: ".*garden-0.svg" and 2 more in ')"
check "SHOW_MyPICS collects every figure" "garden-0.svg garden-1.svg garden-2.mps" \
    "$(cd "$drive_c/tmp"/DORSHOW-garden-* && ls garden-* | paste -sd ' ')"
check "SHOW_MyPICS opens the first" "garden-0.svg" "$(opened | sed 's/.*\\//')"
check "SHOW_MyPICS of one figure" 0 "$(tex_sample SHOW_MyPICS single)"
check "SHOW_MyPICS of one figure names it and its log" 1 "$(said -E '^SHOW_MyPICS: ".*single-1.svg" \(log: ')"
for case in "SHOW_LATEX broken|line 4: Undefined control sequence.|l.4 \\undefinedmacro" \
    "SHOW_LATEX usesbad|c:\\LocalMiKTeX 2.6\\doc\\latex/badsty.sty:2: Undefined control sequence.|l.2 \\undefinedinsty" \
    "SHOW_DN illegal|detected at line 4|illegal character" \
    "SHOW_MyPICS wrong|! Improper \`addto'.|l.3 draw foo bar;" \
    "SHOW_MyPICS nolabel|! Unable to read mpx file.|  ! LaTeX Error: File \`nosuchlabelpackage.sty' not found."; do
    IFS='|' read -r run line context <<<"$case"
    # shellcheck disable=SC2086
    set -- $run
    check "$run fails" 1 "$(tex_sample "$1" "$2")"
    check "$run says what failed" 1 "$(said "stopped on an error in .*$2")"
    check "$run shows the error line" 1 "$(grep -c -F -- "$line" "$work/said.txt")"
    check "$run shows where" 1 "$(grep -c -F -- "$context" "$work/said.txt")"
    check "$run says where the log is" 1 "$(said 'the whole log is "')"
    check "$run says nothing of a lock" 0 "$(said -i lock)"
done
check "the user's files are unchanged" "$user_files" "$(cd "$docs" && find . -type f -exec md5sum {} + | sort)"
rm -rf "${drive_c:?}/tmp"
echo file >"$drive_c/tmp"
check "C:\\tmp as a file" 1 "$(tex_sample SHOW_LATEX article)"
check "C:\\tmp as a file is said" 1 "$(said 'is a file, not a folder')"
rm -f "${drive_c:?}/tmp"

# Every label that is jumped to or called is there.
for label in $(grep -o -i -E '(goto|call) :[a-z_]+' "$sample" | sed 's/.*://' | grep -v -x -i eof | sort -u); do
    check "the label :$label" 1 "$(grep -c -i -E "^:$label"$'\r'"?$" "$sample")"
done
check "CRLF line ends" 0 "$(grep -c -v $'\r$' "$sample" || true)"

[ "$failures" -eq 0 ] && echo "Windows sample driver: all checks passed"
exit "$failures"
