#!/usr/bin/env bash
# The sample driver, run for real on a demo tree with Debian's TeX tools and
# on documents Debian ships: each action it does makes its result from a
# copy, in a run folder of its own in drive c:'s tmp folder, finds what lies
# beside the document, names the file and line of an error, and never
# writes the user's files; each one it does not do says so.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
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
# The result a run printed: "ACTION: PATH", and what follows it.
result() { sed -n "/^$1: /{s/^$1: //; s/ and [0-9]* more in .*//; s/ (log: .*)\$//; p}"; }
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
# A file a Debian package of the test command ships.
shipped() { # package name
    local files
    files=$(dpkg -L "$1")
    grep -m 1 "/$2\$" <<<"$files" || { echo "FAIL $1 ships no $2" >&2; failures=$((failures + 1)); }
}

# The documents: the demo's, what Debian ships, and small ones for each fault.
latex=$docs/latex
for name in vedasample misspaal examples; do
    cp "$(shipped texlive-lang-other "$name.dn")" "$docs/dn/$name.dn"
done
cp "$(shipped texlive-metapost bonddemo.mp)" "$docs/MyPics/bonddemo.mpx"
# A bangtex letter that writes its own macros into its .aux.
cp "$(shipped texlive-lang-other samplett.tex)" "$docs/latex/samplett.tex"
# enctex's vlna.tex, whose undefined command stands in a macro.
cp "$(shipped texlive-base vlna.tex)" "$docs/tex/vlna.tex"
# Marathi hyphenation patterns: a Devanagari text.
cp "$(shipped texlive-lang-other hyph-mr.pat.txt)" "$docs/txt/patterns-mr.txt"
w() { printf "$2" >"$1"; } # file format
# One writes a macro of its own into its .aux; the next must not read it.
w "$latex/writer.tex" '\\documentclass{article}\n\\newcommand\\mymacro{}\n\\makeatletter\\AtEndDocument{\\immediate\\write\\@auxout{\\string\\mymacro}}\\makeatother\n\\begin{document}x\\end{document}\n'
w "$latex/reader.tex" '\\documentclass{article}\n\\usepackage{mine}\n\\begin{document}\n\\tableofcontents\n\\section{Read}\\input{part}\n\\input{sub/deeper}\n\\end{document}\n'
w "$latex/mine.sty" '\\newcommand\\minecmd{mine}\n'
w "$latex/part.tex" 'part \\minecmd\n'
mkdir "$latex/sub"
w "$latex/sub/deeper.tex" 'deeper\n'
w "$latex/usesbad.tex" '\\documentclass{article}\n\\usepackage{badsty}\n\\begin{document}x\\end{document}\n'
w "$latex/badsty.sty" '\\newcommand\\fine{}\n\\undefinedinsty\n'
w "$latex/badaux.tex" '\\documentclass{article}\n\\makeatletter\\AtEndDocument{\\immediate\\write\\@auxout{\\string\\brokenauxmacro}}\\makeatother\n\\begin{document}x\\end{document}\n'
w "$latex/broken.tex" '\\documentclass{article}\n\\begin{document}\nfine\n\\undefinedmacro\n\\end{document}\n'
w "$latex/missing.tex" '\\documentclass{article}\n\\usepackage{nosuchpackagehere}\n\\begin{document}x\\end{document}\n'
w "$latex/forfun.tex" '\\documentclass{article}\n\\usepackage[metapost]{mfpic}\n\\begin{document}\n\\opengraphsfile{fun}\n\\begin{mfpic}{0}{1}{0}{1}\n\\lines{(0,0),(1,1)}\n\\end{mfpic}\n\\closegraphsfile\n\\end{document}\n'
w "$latex/fontspec.tex" '\\documentclass{article}\n\\usepackage[no-math]{fontspec}\n\\begin{document}\nx\n\\end{document}\n'
# fontspec named in a comment and as verbatim text, as iftex's manual does.
w "$latex/verbatimfs.tex" '\\documentclass{article}\n%% \\usepackage{fontspec}\n\\begin{document}\n\\begin{verbatim}\n\\usepackage{fontspec}\n\\end{verbatim}\n\\end{document}\n'
w "$latex/viafontspec.tex" '\\documentclass{article}\n\\usepackage{myfonts}\n\\begin{document}\nx\n\\end{document}\n'
w "$latex/myfonts.sty" '\\RequirePackage[no-math]{fontspec}\n'
w "$latex/lua.tex" '%% !TEX TS-program = lualatex\n\\documentclass{article}\n\\usepackage{fontspec}\n\\begin{document}x\\end{document}\n'
# A table of contents with a command only babel defines.
w "$latex/babeltoc.tex" '\\documentclass{article}\n\\usepackage[english]{babel}\n\\begin{document}\n\\tableofcontents\n\\section{Babel}\n\\end{document}\n'
w "$latex/badtoc.tex" '\\documentclass{article}\n\\begin{document}\n\\tableofcontents\n\\section{Bad}\\undefinedhere\n\\end{document}\n'
w "$latex/usescls.tex" '\\documentclass{mycls}\n\\begin{document}x\\end{document}\n'
w "$latex/mycls.cls" '\\ProvidesClass{mycls}\n\\LoadClass{article}\n\\RequirePackage{nosuchpkgincls}\n\\newcommand\\clsdone{}\n'
w "$latex/pkgerr.tex" '\\documentclass{article}\n\\usepackage{badpkg}\n\\begin{document}x\\end{document}\n'
w "$latex/badpkg.sty" '\\ProvidesPackage{badpkg}\n\\PackageError{badpkg}{first half\\MessageBreak second half}{}\n'
w "$latex/noend.tex" '\\documentclass{article}\n\\begin{document}\nx\n'
w "$docs/tex/nobye.tex" 'x\n'
w "$latex/program.tex" '%% !TEX program = xelatex\n\\documentclass{article}\n\\begin{document}\n\\the\\XeTeXversion\n\\end{document}\n'
w "$docs/dn/late.dn" '\\documentclass{article}\n\\usepackage{dev}\n\\begin{document}\n{\\dn ka\nkha}\n\\nosuchdn\n\\end{document}\n'
w "$docs/dn/illegal.dn" '\\documentclass{article}\n\\usepackage{dev}\n\\begin{document}\n{\\dn a $$ }\n\\end{document}\n'
pics=$docs/MyPics
w "$pics/template.mpx" 'outputtemplate := "%%j-%%c.mps";\nbeginfig(1); draw (0,0)--(1cm,1cm); endfig;\nend\n'
w "$pics/zero.mpx" 'beginfig(0); draw (0,0)--(1cm,1cm); endfig;\nend\n'
w "$pics/two.mpx" 'beginfig(1); draw (0,0)--(1cm,1cm); endfig;\nbeginfig(2); draw (0,0)--(2cm,1cm); endfig;\nend\n'
w "$pics/beside.mpx" 'input cap1;\nbeginfig(1); draw (0,0)--(w,1cm); endfig;\nend\n'
w "$pics/cap1.mp" 'w := 3cm;\n'
w "$pics/wronginput.mpx" 'input wrongcap;\nbeginfig(1); draw (0,0)--(1,1); endfig;\nend\n'
w "$pics/wrongcap.mp" 'w := 3cm;\ndraw foo bar;\n'
w "$pics/wrong.mpx" 'beginfig(1);\ndraw (0,0)--(1,1);\ndraw foo bar;\nendfig;\nend\n'
w "$pics/labels.mpx" 'verbatimtex\n\\documentclass{article}\n\\begin{document}\netex\nbeginfig(1); label(btex $\\alpha$ etex, (0,0)); endfig;\nend\n'
w "$pics/nolabel.mpx" 'verbatimtex\n\\documentclass{article}\n\\usepackage{nosuchlabelpackage}\n\\begin{document}\netex\nbeginfig(1); label(btex x etex, (0,0)); endfig;\nend\n'
w "$pics/noend.mpx" 'beginfig(1); draw (0,0)--(1,1); endfig;\n'
w "$pics/empty.mpx" 'draw (0,0)--(1,1);\nend\n'
w "$docs/txt/marathi.txt" 'मराठी घर ज्ञान, Doravel १२।\n\nक ख ग घ\n'
w "$docs/txt/odd \$(name).txt" 'a <b> & "c"\n\nlast line\n'
long=$(printf 'n%.0s' $(seq 251))
w "$docs/txt/$long.txt" 'long\n'
w "$pics/$long.mpx" 'beginfig(1); draw (0,0)--(1cm,1cm); endfig;\nend\n'
wide=${long:0:248}ल
w "$docs/txt/$wide.txt" 'wide\n'
w "$latex/$wide.tex" '\\documentclass{article}\\begin{document}x\\end{document}\n'
# The user's files, to compare at the end.
before=$(cd "$docs" && find . -type f -exec md5sum {} + | sort)
listing=$(cd "$docs" && find . | sort)

# Typesetting, each from a copy in a run folder of c:\tmp named after the
# document; the real Velthuis examples are plain TeX (vedasample) and LaTeX.
for run in "SHOW_LATEX article" "SHOW_LATEX a.b" "SHOW_TEX plain" "SHOW_DN poem" "SHOW_DN SONG" \
    "SHOW_LATEX samplett" "SHOW_DN vedasample" "SHOW_DN misspaal" "SHOW_DN examples" \
    "SHOW_LATEX writer" "SHOW_LATEX reader" "SHOW_LATEX forfun" "SHOW_LATEX fontspec" "SHOW_LATEX program" \
    "SHOW_LATEX verbatimfs" "SHOW_LATEX viafontspec"; do
    # shellcheck disable=SC2086 # an action and a name, as words
    set -- $run
    said=$("$driver" "$1" "$2" 2>&1) || true
    printf '%s\n' "$said" >"$work/said-$2"
    pdf=$(result "$1" <<<"$said")
    check "$run makes a PDF" pdf "$(is_pdf "$pdf")"
    check "$run names its result after the document" "$2.pdf" "${pdf##*/}"
    case "$pdf" in "$tmp/DORSHOW-$2-"??????/*) ;; *) check "$run's result is in a run folder of c:\\tmp" "$tmp/DORSHOW-$2-XXXXXX/…" "$pdf" ;; esac
    check "$run names its log" "(log: ${pdf%/*}/out.log)" "$(grep -o '(log: .*)$' <<<"$said")"
done
# The engine follows the document.
for case in "fontspec XeTeX" "program XeTeX" "article pdfTeX" "vedasample pdfTeX" "verbatimfs pdfTeX" \
    "viafontspec XeTeX"; do
    read -r name engine <<<"$case"
    check "$name is typeset with $engine" "This is $engine" \
        "$(head -n 1 "$tmp/DORSHOW-$name-"*/out.log | grep -o "^This is $engine")"
done
check "SHOW_DN typesets Devanagari" "yes" \
    "$(pdf_fonts "$("$driver" SHOW_DN poem | result SHOW_DN)" | grep -q 'Velthuis-dvng' && echo yes || echo no)"
check "files beside the document are read" "yes" \
    "$(grep -q 'deeper' "$tmp"/DORSHOW-reader-*/out.log && grep -q 'mine.sty' "$tmp"/DORSHOW-reader-*/out.log && echo yes || echo no)"
check "mfpic's figures are drawn before the last pass" "fun.1 no" \
    "$(cd "$tmp"/DORSHOW-forfun-* && ls fun.1) $(grep -q 'No file fun.1' "$tmp"/DORSHOW-forfun-*/out.log && echo yes || echo no)"
check "the table of contents is kept as c:\\tmp\\out.toc" "yes" "$(grep -q '}Read}' "$tmp/out.toc" && echo yes || echo no)"

# A table of contents another document left that does not fit is said and
# left out of a second try; c:\tmp\out.toc changes only when that succeeds.
"$driver" SHOW_LATEX babeltoc >/dev/null 2>&1 || true
stale=$(md5sum <"$tmp/out.toc")
status=0
message=$("$driver" SHOW_LATEX badtoc 2>&1) || status=$?
check "after another's table of contents, a document's own error" "1 1" \
    "$status $(grep -c -F "$latex/badtoc.tex:4: Undefined control sequence." <<<"$message")"
check "a failed run leaves c:\\tmp\\out.toc as it was" "$stale" "$(md5sum <"$tmp/out.toc")"
status=0
message=$("$driver" SHOW_LATEX reader 2>&1) || status=$?
check "another document's table of contents is said and left out" "0 1" \
    "$status $(grep -c 'c:\\tmp\\out.toc was left by an earlier document .*"Delete Table of Contents" removes it' <<<"$message")"
check "the new table of contents takes its place" "yes" \
    "$(grep -q '}Read}' "$tmp/out.toc" && ! grep -q 'babel@toc' "$tmp/out.toc" && echo yes || echo no)"
check "fontspec through a package is said" 1 \
    "$(grep -c 'loads fontspec through another package.*typeset again with xelatex' "$work/said-viafontspec")"
check "c:\\tmp holds only run folders and out.toc" "out.toc" "$(cd "$tmp" && ls -A | grep -v '^DORSHOW-.*-......$')"

# MetaPost: whatever each run drew, under any template; never over the .mpx.
for run in "garden garden-1.svg" "template template-1.mps" "zero zero-0.svg" "two two-1.svg two-2.svg" \
    "beside beside-1.svg" "labels labels-1.svg" "bonddemo bonddemo-ps.svg"; do
    # shellcheck disable=SC2086
    set -- $run
    said=$("$driver" SHOW_MyPICS "$1" 2>&1) || true
    first=$(result SHOW_MyPICS <<<"$said")
    shift
    check "SHOW_MyPICS $run: the first picture" "$1" "${first##*/}"
    check "SHOW_MyPICS $run: every picture" "$*" "$(cd "${first%/*}" 2>/dev/null && ls -- *.svg *.mps 2>/dev/null | paste -sd ' ')"
done
check "labels are drawn into the SVG" 0 "$(grep -c 'cannot be output in SVG' "$tmp"/DORSHOW-bonddemo-*/out.log)"
check "two pictures are both named" 1 "$("$driver" SHOW_MyPICS two | grep -c ' and 1 more in ')"

# Errors name the file and line where they are, with TeX's l.N line.
for case in "SHOW_LATEX broken|$latex/broken.tex:4: Undefined control sequence.|  l.4 \\undefinedmacro" \
    "SHOW_LATEX usesbad|$latex/badsty.sty:2: Undefined control sequence.|  l.2 \\undefinedinsty" \
    "SHOW_LATEX badaux|/out.aux:2: Undefined control sequence.|  l.2 \\brokenauxmacro" \
    "SHOW_LATEX missing|needs nosuchpackagehere.sty, which is not installed|File \`nosuchpackagehere.sty' not found" \
    "SHOW_DN late|$docs/dn/late.dn:6: Undefined control sequence.|  l.6 \\nosuchdn" \
    "SHOW_DN illegal|$docs/dn/illegal.dn:4: devnag: illegal character(s) \"\$\"|   a \$\$ }" \
    "SHOW_MyPICS wrong|$pics/wrong.mpx:3: Improper \`addto'.|  l.3 draw foo bar;" \
    "SHOW_MyPICS wronginput|$pics/wrongcap.mp:2: Improper \`addto'.|  l.2 draw foo bar;" \
    "SHOW_MyPICS nolabel|mpxerr.log): ! LaTeX Error: File \`nosuchlabelpackage.sty' not found.|needs nosuchlabelpackage.sty" \
    "SHOW_MyPICS empty|mpost drew no picture from $pics/empty.mpx|drew no picture" \
    "SHOW_LATEX usescls|$latex/mycls.cls:4: LaTeX Error: File \`nosuchpkgincls.sty' not found.|  l.4 \\newcommand" \
    "SHOW_LATEX pkgerr|$latex/badpkg.sty:2: Package badpkg Error: first half|  (badpkg)                second half." \
    "SHOW_LATEX noend|$latex/noend.tex: the document ended without \\end{document}|add \\end{document} as its last line" \
    "SHOW_TEX nobye|$docs/tex/nobye.tex: the document ended without \\bye|add \\bye as its last line" \
    "SHOW_MyPICS noend|$pics/noend.mpx: the document ended without end|add end as its last line" \
    "SHOW_TEX vlna|$docs/tex/vlna.tex:28: Undefined control sequence.|  \\setmu #1#2->\\mubyte"; do
    IFS='|' read -r run line context <<<"$case"
    # shellcheck disable=SC2086
    set -- $run
    status=0
    "$driver" "$1" "$2" 2>"$work/error" >/dev/null || status=$?
    check "$run fails" 1 "$status"
    check "$run says what failed and where" 1 "$(grep -c -F -- "$line" "$work/error")"
    check "$run shows the line it stopped at" 1 "$(grep -c -F -- "$context" "$work/error")"
    check "$run does not name a copy in place of the document" 0 "$(grep -c -E '(^|/)out\.(tex|mp|dn):' "$work/error" || true)"
    check "$run says where the log is" 1 "$(grep -c 'the whole log is /' "$work/error")"
done

# TXT2HTML writes its escaped copy, blank lines kept, outside the documents.
# shellcheck disable=SC2016 # the name is meant literally
html=$("$driver" TXT2HTML 'odd $(name)' | result TXT2HTML)
check "TXT2HTML's copy is named after the text" "odd \$(name).html" "${html##*/}"
check "the copy is escaped, every line kept" "a &lt;b&gt; &amp; \"c\"||last line" "$(sed -n '4,6p' "$html" | paste -sd '|')"
check "nothing ran from the name" "" "$(find "$work" -name name -print)"

# The conversions: a Devanagari text's letters in each script, other letters
# kept; a text with no Indian letters is a notice.
for case in "TXT2BENGALI|Bengali|মরাঠী ঘর জ্ঞান, Doravel ১২।||ক খ গ ঘ" \
    "TXT2GUJ|Gujarati|મરાઠી ઘર જ્ઞાન, Doravel ૧૨।||ક ખ ગ ઘ" \
    "TXT2TAMIL|Tamil|மராடீ கர ஜ்ஞாந, Doravel ௧௨.||க க க க" \
    "TXT2ROMAN|ISO15919|marāṭhī ghara jñāna, Doravel 12.||ka kha ga gha"; do
    IFS='|' read -r action script expected <<<"$case"
    copy=$("$driver" "$action" marathi | result "$action")
    check "$action names its copy" "marathi-$script.txt" "${copy##*/}"
    check "$action converts the letters" "$expected" "$(paste -sd '|' "$copy" 2>/dev/null)"
    status=0
    message=$("$driver" "$action" hymn 2>&1) || status=$?
    check "$action of a text with no Indian letters" 3 "$status"
    check "$action says there are no Indian letters" 1 "$(grep -c 'holds no letters of an Indian script' <<<"$message")"
done

# The real Marathi text: every Devanagari letter turned into the script
# (the Vedic stress marks, which every Indian script shares, stay).
for case in "TXT2BENGALI \x{0980}-\x{09FF}" "TXT2GUJ \x{0A80}-\x{0AFF}" "TXT2TAMIL \x{0B80}-\x{0BFF}" "TXT2ROMAN a-z"; do
    read -r action letters <<<"$case"
    copy=$("$driver" "$action" patterns-mr | result "$action")
    check "$action leaves no Devanagari in the patterns" "0 yes" \
        "$(uconv -x '[^\u0900-\u0950\u0953-\u097F] Remove' "$copy" | wc -c) $(grep -q -P "[$letters]" "$copy" && echo yes || echo no)"
    check "$action keeps every line of the patterns" "$(wc -l <"$docs/txt/patterns-mr.txt")" "$(wc -l <"$copy")"
done

# Names of 255 bytes: results and run folders are cut to fit.
for run in "TXT2HTML $long ${long:0:250}.html" "SHOW_MyPICS $long ${long:0:249}-1.svg" "SHOW_LATEX $wide $wide.pdf" \
    "TXT2HTML $wide ${long:0:248}.html"; do
    # shellcheck disable=SC2086
    set -- $run
    status=0
    out=$("$driver" "$1" "$2" 2>"$work/error") || status=$?
    made=$(result "$1" <<<"$out")
    check "$1 of a ${#2}-character name" "0 yes $3" "$status $([ -s "$made" ] && echo yes || echo no) ${made##*/}"
done
check "run folders of 255-byte names stay within 255 bytes" 255 \
    "$(cd "$tmp" && ls | awk '{ print length($0) }' | LC_ALL=C sort -n | tail -n 1)"

# Found in any letter case, from Doravel's folder as from anywhere.
mv "$docs/txt" "$docs/TXT"
check "a folder in capitals is found" "$docs/TXT/hymn.txt" "$(cd / && "$driver" SHOW_TXT hymn | result SHOW_TXT)"
mv "$docs/TXT" "$docs/txt"
check "a capital extension is found" pdf "$(is_pdf "$("$driver" SHOW_DN SONG | result SHOW_DN)")"
# The document is the base name and one extension: poem.x.dn is not poem.
mv "$docs/dn" "$work/dn"
mkdir "$docs/dn"
cp "$work/dn/poem.dn" "$docs/dn/poem.x.dn"
status=0
message=$("$driver" SHOW_DN poem 2>&1) || status=$?
check "poem.x.dn is not poem's document" "1 1" "$status $(grep -c "no document poem.dn in" <<<"$message")"
rm -r "$docs/dn"
mv "$work/dn" "$docs/dn"

# What it does not do, it says, and fails.
for action in SHOW_ITX SHOW_IPS; do
    status=0
    message=$("$driver" "$action" hymn 2>&1) || status=$?
    check "$action is refused" 3 "$status"
    check "$action says so" 1 "$(grep -c "does not do $action" <<<"$message")"
done

# Two runs at once both succeed, each with its own result.
"$driver" SHOW_LATEX article >"$work/one" 2>&1 &
one=$!
"$driver" SHOW_LATEX reader >"$work/two" 2>&1 &
two=$!
status=0
wait "$one" || status=$?
wait "$two" || status=$((status + $?))
check "two runs at once" "0 pdf pdf" \
    "$status $(is_pdf "$(result SHOW_LATEX <"$work/one")") $(is_pdf "$(result SHOW_LATEX <"$work/two")")"

# A missing tool is named with the package that has it.
mkdir "$work/bare"
for tool in sh tr sed awk grep head mktemp cp cat mkdir rm; do ln -s "$(command -v "$tool")" "$work/bare/$tool"; done
status=0
message=$(PATH=$work/bare "$driver" SHOW_LATEX article 2>&1) || status=$?
check "a missing tool fails" 4 "$status"
check "a missing tool names its package" 1 "$(grep -c 'install the Debian package latexmk' <<<"$message")"

# lualatex without its font loader, which texlive-luatex has, is a missing
# tool, whether or not this machine has it.
mkdir "$work/noluaotfload"
# shellcheck disable=SC2016 # the stand-in's own expansions
printf '#!/bin/sh\n[ "$1" = luaotfload-main.lua ] && exit 1\nexec %s "$@"\n' "$(command -v kpsewhich)" >"$work/noluaotfload/kpsewhich"
chmod +x "$work/noluaotfload/kpsewhich"
status=0
message=$(PATH=$work/noluaotfload:$PATH "$driver" SHOW_LATEX lua 2>&1) || status=$?
check "lualatex without luaotfload fails as a missing tool" 4 "$status"
check "lualatex without luaotfload names texlive-luatex" 1 \
    "$(grep -c 'needs luaotfload for lualatex, which is not installed: install the Debian package texlive-luatex' <<<"$message")"
# Where luaotfload is missing indeed, lualatex's own error names Lua code,
# not a file.
if ! kpsewhich luaotfload-main.lua >/dev/null; then
    printf '#!/bin/sh\nexit 0\n' >"$work/noluaotfload/kpsewhich"
    message=$(PATH=$work/noluaotfload:$PATH "$driver" SHOW_LATEX lua 2>&1) || true
    check "lualatex's error in Lua code is said so" 1 "$(grep -c -F 'Lua code (\directlua), line 1: ' <<<"$message")"
    check "no Lua code is named as a file" 0 "$(grep -c -F '[\directlua]' <<<"$message" || true)"
fi

# On a desktop the result goes to xdg-open, whose failure is reported.
mkdir "$work/desktop"
# shellcheck disable=SC2016 # the stand-in's own expansions
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s/opened"\nexit "${XDG_STATUS:-0}"\n' "$work" >"$work/desktop/xdg-open"
chmod +x "$work/desktop/xdg-open"
DISPLAY=:99 PATH=$work/desktop:$PATH "$driver" SHOW_TXT hymn >/dev/null
check "SHOW_TXT opens the text" "$docs/txt/hymn.txt" "$(cat "$work/opened")"
status=0
message=$(DISPLAY=:99 XDG_STATUS=3 PATH=$work/desktop:$PATH "$driver" SHOW_TXT hymn 2>&1) || status=$?
check "no program for the type fails" 1 "$status"
check "no program for the type is said" 1 "$(grep -c 'no program is set to open' <<<"$message")"

# The user's files, after every run above: the same bytes, nothing added.
check "the documents are unchanged" "$before" "$(cd "$docs" && find . -type f -exec md5sum {} + | sort)"
check "nothing was written beside the documents" "$listing" "$(cd "$docs" && find . | sort)"

# c:\tmp as a file: one sentence; what needs no scratch folder still works.
rm -rf "$tmp"
echo file >"$tmp"
status=0
message=$("$driver" SHOW_LATEX article 2>&1) || status=$?
check "c:\\tmp as a file fails" 1 "$status"
check "c:\\tmp as a file is said" 1 "$(grep -c 'is a file, not a folder' <<<"$message")"
check "SHOW_TXT needs no c:\\tmp" "$docs/txt/hymn.txt" "$("$driver" SHOW_TXT hymn | result SHOW_TXT)"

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
