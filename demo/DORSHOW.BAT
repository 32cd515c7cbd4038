#!/bin/sh
# Doravel's sample driver. Doravel starts it with two arguments: the action
# keyword and the document's base name. Copy it and make it yours.
#
# What it does:
#   SHOW_TXT      opens the text with the desktop's program for it
#   TXT2HTML      writes an HTML copy of the text and opens that
#   TXT2BENGALI, TXT2GUJ, TXT2TAMIL, TXT2ROMAN
#                 turns the Indian letters of a UTF-8 text into Bengali,
#                 Gujarati or Tamil letters, or into ISO 15919 Latin, with
#                 ICU's uconv, and opens the copy
#   SHOW_LATEX    typesets the document with latexmk (pdflatex, or xelatex or
#                 lualatex when the document asks for it) and opens the PDF
#   SHOW_TEX      typesets it with pdftex (or the engine its % !TEX program
#                 line names) and opens the PDF
#   SHOW_DN       turns Velthuis Devanagari into TeX with devnag, typesets it
#                 with latexmk (a LaTeX document) or pdftex (plain TeX), and
#                 opens the PDF
#   SHOW_MyPICS   draws the MetaPost pictures with mpost (-tex=latex when its
#                 labels are LaTeX) and opens the first
# What it does not do: SHOW_ITX and SHOW_IPS (ITRANS input, which Debian
# does not package); it says so and ends with status 3.
#
# Each run works in a folder of its own in drive c:'s tmp folder,
# c:\tmp\DORSHOW-<name>-XXXXXX, on a copy named out.tex or out.mp, and its
# results and logs stay there; the user's own folder is never written. TeX
# and MetaPost find the files beside the document (\input, .sty, pictures,
# data, bibliographies). The table of contents is kept as c:\tmp\out.toc,
# where "Delete Table of Contents" removes it: a run starts from it and
# leaves its own there (one another document left that does not fit is
# left out of a second try). Without a desktop, it prints where the result
# is.
set -eu

say() { printf 'DORSHOW.BAT: %s\n' "$*" >&2; }
if [ "$#" -ne 2 ]; then
    echo "usage: DORSHOW.BAT ACTION BASENAME" >&2
    exit 2
fi
action=$1
base=$2
# Doravel runs its driver in Doravel's own folder, so every path here is
# absolute.
prefix=${WINEPREFIX:-$HOME/.wine}
case "$prefix" in
    /*) ;;
    *)
        say "WINEPREFIX must be an absolute path, not $prefix"
        exit 2
        ;;
esac

case "$action" in
    SHOW_DN) folder=dn ext=dn ;;
    SHOW_IPS) folder=ips ext=ips ;;
    SHOW_ITX) folder=itx ext=itx ;;
    SHOW_LATEX) folder=latex ext=tex ;;
    SHOW_TEX) folder=tex ext=tex ;;
    SHOW_MyPICS) folder=MyPics ext=mpx ;;
    SHOW_TXT | TXT2HTML | TXT2BENGALI | TXT2GUJ | TXT2ROMAN | TXT2TAMIL) folder=txt ext=txt ;;
    *)
        say "unknown action: $action"
        exit 2
        ;;
esac

case "$action" in
    SHOW_ITX | SHOW_IPS)
        say "this sample driver does not do $action: its documents are ITRANS input, which needs the ITRANS preprocessor (not packaged by Debian) before TeX can typeset it. Add that step to your own copy of the driver."
        exit 3
        ;;
esac

lower() { printf '%s' "$1" | tr '[:upper:]' '[:lower:]'; }

# The entry of folder $1 named $2 in any letter case, as Doravel finds it:
# the exact name first.
find_entry() {
    if [ -e "$1/$2" ]; then
        printf '%s' "$1/$2"
        return 0
    fi
    wanted=$(lower "$2")
    for entry in "$1"/* "$1"/.*; do
        [ -e "$entry" ] || continue
        if [ "$(lower "${entry##*/}")" = "$wanted" ]; then
            printf '%s' "$entry"
            return 0
        fi
    done
    return 1
}

drive_c="$prefix/dosdevices/c:"
if ! { docs=$(find_entry "$drive_c" "LocalMiKTeX 2.6") && docs=$(find_entry "$docs" doc) &&
    place=$(find_entry "$docs" "$folder"); }; then
    say "no folder $folder in $drive_c/LocalMiKTeX 2.6/doc"
    exit 1
fi

# The document is the base name and one more extension, in any letter case
# (POEM.DN as well as poem.dn).
document=
for candidate in "$place/$base".*; do
    [ -f "$candidate" ] || continue
    [ "${candidate%.*}" = "$place/$base" ] || continue
    if [ "$(lower "${candidate##*.}")" = "$ext" ]; then
        document=$candidate
        break
    fi
done
if [ -z "$document" ]; then
    say "no document $base.$ext in $place"
    exit 1
fi

# Names the Debian package of a tool that is not installed.
need() { # tool package
    command -v "$1" >/dev/null 2>&1 && return 0
    say "$action needs $1, which is not installed: install the Debian package $2 (sudo apt install $2)"
    exit 4
}

# $1 cut to at most $2 bytes, at the end of a character.
fit() {
    cut=$1
    [ "$(printf '%s' "$cut" | wc -c)" -le "$2" ] && { printf '%s' "$cut"; return 0; }
    cut=$(printf '%s' "$1" | head -c "$2")
    for _ in 1 2 3; do
        printf '%s' "$cut" | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1 && break
        cut=$(printf '%s' "$cut" | head -c -1)
    done
    printf '%s' "$cut"
}

# Drive c:'s tmp folder, the workflow's scratch folder, and the longest
# names it takes.
scratch() {
    tmp=$(find_entry "$drive_c" tmp) || tmp="$drive_c/tmp"
    if [ -e "$tmp" ] && [ ! -d "$tmp" ]; then
        say "c:\\tmp ($tmp) is a file, not a folder, so this run has nowhere to put its results: move or rename that file, and run again."
        exit 1
    fi
    if ! mkdir -p "$tmp" 2>/dev/null || [ ! -w "$tmp" ]; then
        say "c:\\tmp ($tmp) cannot be made or written to: mend its permissions, and run again."
        exit 1
    fi
    name_max=$(getconf NAME_MAX "$tmp" 2>/dev/null) || name_max=255
    path_max=$(getconf PATH_MAX "$tmp" 2>/dev/null) || path_max=4096
    # Room for the run folder's name and for a name in it.
    room=$((path_max - $(printf '%s' "$tmp" | wc -c) - 2))
    if [ "$room" -lt 80 ]; then
        say "c:\\tmp ($tmp) lies too deep for this system's longest path: point drive c: at a shorter folder."
        exit 1
    fi
    if [ "$room" -lt $((2 * name_max)) ]; then name_max=$((room / 2)); fi
}
# The document's name, cut to leave room for $1 after it.
short() { fit "$base" $((name_max - $(printf '%s' "$1" | wc -c))); }
# Each run works in a folder of its own, named after the document.
new_run() {
    scratch
    run=$(mktemp -d "$tmp/DORSHOW-$(fit "$base" $((name_max - 15)))-XXXXXX") || {
        say "no run folder could be made in c:\\tmp ($tmp)"
        exit 1
    }
}

# Says where the result is, and shows it with the desktop's program for it.
# Further results and the log are named on the same line.
show() { # result [more]
    printf '%s: %s%s\n' "$action" "$1" "${2:-}"
    if command -v xdg-open >/dev/null 2>&1 && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
        status=0
        xdg-open "$1" || status=$?
        case "$status" in
            0) return 0 ;;
            3) say "no program is set to open $1; choose one in your desktop's settings" ;;
            *) say "xdg-open could not open $1 (status $status)" ;;
        esac
        exit 1
    fi
}

# Prints the lines of the logs $@ that name an error, with the user's files
# in place of the copies, the context lines that show where, and what a
# missing package is.
error_lines() {
    case "$copy:${engine:-}" in
        *.mp:* | *.mpx:*) ending=end ;;
        *:pdflatex | *:xelatex | *:lualatex) ending='\end{document}' ;;
        *) ending='\bye' ;;
    esac
    COPY=$copy DOCUMENT=$document PLACE=$place RUN=$run ENDING=$ending awk '
        BEGIN { copy = ENVIRON["COPY"]; document = ENVIRON["DOCUMENT"]
                place = ENVIRON["PLACE"]; run = ENVIRON["RUN"]; ending = ENVIRON["ENDING"]
                eof = document ": the document ended without " ending ": add " ending " as its last line." }
        function user_file(f) {
            sub(/^\.\//, "", f)
            if (f == copy) return document
            if (index(f, ".doc/") == 1) return place substr(f, 5)
            if (f !~ /^\//) return run "/" f
            return f
        }
        function emit(line) {
            if (!(line in seen) && shown < 8) { seen[line] = 1; shown++; print line }
        }
        # pending: an error without its file, waiting for its l.N line.
        function flush() { if (pending != "") emit(pending); pending = "" }
        FNR == 1 { depth = 0; stop = 0 }
        {
            line = $0
            # An emergency stop at the terminal: the input ran out.
            if (stop) {
                stop = 0
                if (line ~ /^<\*> /) { emit(eof); ended = 1; context = 0; next }
                emit("! Emergency stop.")
            }
            if (line ~ /^\*\*\* \(job aborted, no legal \\end found\)/) { emit(eof); ended = 1; next }
            if (line ~ /^! +==> Fatal error/ || (ended && line == "! Emergency stop.")) next
            if (line == "! Emergency stop." && pending == "" && shown == 0) { stop = 1; next }
            # A package error goes on in lines that start "(package)".
            if (more && line ~ /^\([A-Za-z0-9@.-]+\) /) { emit("  " line); next }
            more = 0
            # The line before l.N that ends in the undefined command.
            if (undefined) {
                undefined = 0
                if (line !~ /^l\.[0-9]+ / && line != "") { sub(/ +$/, "", line); emit("  " line); next }
            }
            if (context && line ~ /^l\.[0-9]+ /) {
                if (pending != "" && pending_file != "") {
                    n = substr(line, 3); sub(/ .*/, "", n)
                    emit(pending_file ":" n ": " substr(pending, 3)); pending = ""
                }
                flush(); emit("  " line); context = 0; next
            }
            if (devnag) { emit("  " line); devnag = 0; next }
            if (match(line, /^[^ :][^:]*:[0-9]+: /)) {
                head = substr(line, 1, RLENGTH - 2)
                n = head; sub(/.*:/, "", n); f = head; sub(/:[0-9]+$/, "", f)
                text = substr(line, RLENGTH + 1)
                # An error without a file, placed by the emergency stop
                # that follows it (a package a class asks for).
                if (text ~ /^Emergency stop/ && pending != "" && pending_file == "") {
                    emit(user_file(f) ":" n ": " substr(pending, 3)); pending = ""; context = 1; next
                }
                flush()
                # What follows the first error says nothing more.
                if (text ~ /^ *==> Fatal error/ || (text ~ /^Emergency stop/ && shown > 0)) next
                # Lua code names itself [\directlua]: not a file.
                if (f ~ /^\[.*\]$/) emit("Lua code (" substr(f, 2, length(f) - 2) "), line " n ": " text)
                else emit(user_file(f) ":" n ": " text)
                context = 1; more = 1; undefined = text ~ /^Undefined control sequence/; next
            }
            if (line ~ /detected at line [0-9]+/) {
                n = line; sub(/.*detected at line /, "", n); sub(/[^0-9].*/, "", n)
                text = line; sub(/ *detected at line [0-9]+:?/, "", text); sub(/^Error: */, "", text)
                flush(); emit(document ":" n ": devnag: " text); devnag = 1; next
            }
            if (line ~ /^! /) {
                flush()
                if (copy ~ /\.mp$/ && line !~ /^! Emergency stop|^! ==>/) {
                    pending = line
                    pending_file = depth > 0 && open[depth] ~ /\.mp$/ ? user_file(open[depth]) : document
                } else if (line ~ /^! LaTeX Error: File `/) {
                    pending = line; pending_file = ""
                } else emit(line)
                context = 1; undefined = line ~ /^! Undefined control sequence/; next
            }
            # mpost names the file it reads as "(name", and ")" when done.
            if (copy ~ /\.mp$/) {
                rest = line
                while (match(rest, /[()]/)) {
                    if (substr(rest, RSTART, 1) == "(") {
                        name = substr(rest, RSTART + 1); sub(/[ )].*/, "", name); open[++depth] = name
                    } else if (depth > 0) depth--
                    rest = substr(rest, RSTART + 1)
                }
            }
        }
        END { flush() }' "$@"
}

# Says which Debian package holds a missing file, if apt-file knows.
missing_files() {
    sed -n "s/.*File \`\\([^']*\\.\\(sty\\|cls\\)\\)' not found.*/\\1/p" "$@" | sort -u | while IFS= read -r name; do
        package=
        if command -v apt-file >/dev/null 2>&1; then
            package=$(timeout 20 apt-file search -l "/$name" 2>/dev/null | head -n 1) || package=
        fi
        if [ -n "$package" ]; then
            say "the document needs $name, which is not installed: install the Debian package $package (sudo apt install $package)"
        elif command -v apt-file >/dev/null 2>&1; then
            say "the document needs $name, which is not installed here: apt-file search /$name names the Debian package that has it (after sudo apt-file update)"
        else
            say "the document needs $name, which is not installed here: install the package that has it (apt-file, once installed, finds which)"
        fi
    done
}

# Runs a TeX tool in the run folder, with the document's folder on the
# input paths after the run's own files, and the default path after it. The
# folder is reached through the link .doc in the run folder: kpathsea takes
# the ':' of dosdevices/c: for a separator. On an error, prints its error
# lines and where the whole log is, and ends the driver.
run_tex() { # copy-name tool args...
    copy=$1
    shift
    tool_log="$run/$1.log"
    if (cd "$run" && TEXINPUTS=".:.doc:${TEXINPUTS:-}" BIBINPUTS=".:.doc:${BIBINPUTS:-}" \
        BSTINPUTS=".:.doc:${BSTINPUTS:-}" MPINPUTS=".:.doc:${MPINPUTS:-}" max_print_line=100000 \
        "$@") </dev/null >"$tool_log" 2>&1; then
        return 0
    fi
    log=$tool_log
    [ -f "$run/${copy%.*}.log" ] && [ "$1" != devnag ] && log="$run/${copy%.*}.log"
    # The first typesetting of a document may be done once more, fresh.
    if [ -n "${may_retry:-}" ]; then
        if [ -n "${toc_copied:-}" ] && grep -q '^\(\./\)\{0,1\}out\.toc:[0-9]*: ' "$log"; then
            say "the table of contents c:\\tmp\\out.toc was left by an earlier document and does not fit $document (\"Delete Table of Contents\" removes it), so it is typeset again without it."
            retry=toc
            return 1
        fi
        if [ "$engine" = pdflatex ] && grep -q 'The fontspec package requires either XeTeX or' "$log"; then
            say "$document loads fontspec through another package, and fontspec needs XeLaTeX or LuaLaTeX, so it is typeset again with xelatex (a line % !TEX program = xelatex at its top saves the first try)."
            retry=xelatex
            return 1
        fi
    fi
    say "$1 stopped on an error in $document:"
    set -- "$log"
    [ "$log" = "$tool_log" ] || set -- "$log" "$tool_log"
    [ -f "$run/mpxerr.log" ] && set -- "$run/mpxerr.log" "$@"
    lines=$(error_lines "$@")
    if [ -f "$run/mpxerr.log" ]; then
        say "the TeX run for the labels failed ($run/mpxerr.log): $(grep -m 1 '^!' "$run/mpxerr.log" || tail -n 1 "$run/mpxerr.log")"
    fi
    if [ -n "$lines" ]; then
        printf '%s\n' "$lines" >&2
    else
        say "the log names no line; it ends:"
        tail -n 5 "$log" >&2
    fi
    missing_files "$@"
    say "the whole log is $log"
    exit 1
}

# The engine a LaTeX document asks for: a "% !TEX program" line, or the
# packages that need XeTeX.
program_line() {
    sed -n 's/^%[[:space:]]*![[:space:]]*[Tt][Ee][Xx][[:space:]]\{1,\}\([Tt][Ss]-\)\{0,1\}program[[:space:]]*=[[:space:]]*\([A-Za-z]*\).*/\2/p' "$1" |
        head -n 1 | tr '[:upper:]' '[:lower:]'
}
# A LaTeX document's preamble, without its comments.
preamble() {
    sed -e 's/\\%//g' -e 's/%.*//' "$1" | sed '/\\begin[[:space:]]*{document}/q'
}
latex_engine() {
    case "$(program_line "$1")" in
        xelatex | xetex) echo xelatex ;;
        lualatex | luatex) echo lualatex ;;
        pdflatex | latex | pdftex) echo pdflatex ;;
        *)
            if preamble "$1" | grep -q '\\\(usepackage\|RequirePackage\)[[:space:]]*\(\[[^]]*\]\)\{0,1\}[[:space:]]*{[^}]*\(fontspec\|polyglossia\)'; then
                echo xelatex
            else
                echo pdflatex
            fi
            ;;
    esac
}
tex_engine() {
    case "$(program_line "$1")" in
        xetex | xelatex) echo xetex ;;
        luatex | lualatex) echo luatex ;;
        *) echo pdftex ;;
    esac
}
need_engine() {
    case "$1" in
        pdflatex) need latexmk latexmk && need pdflatex texlive-latex-base ;;
        xelatex) need latexmk latexmk && need xelatex texlive-xetex ;;
        lualatex)
            need latexmk latexmk && need lualatex texlive-luatex
            # lualatex comes without the font loader LaTeX needs.
            if command -v kpsewhich >/dev/null 2>&1 && ! kpsewhich luaotfload-main.lua >/dev/null 2>&1; then
                say "$action needs luaotfload for lualatex, which is not installed: install the Debian package texlive-luatex (sudo apt install texlive-luatex)"
                exit 4
            fi
            ;;
        pdftex) need pdftex texlive-binaries ;;
        xetex) need xetex texlive-xetex ;;
        luatex) need luatex texlive-luatex ;;
    esac
}

# The table of contents an earlier run left, unless it was deleted.
keep_toc() {
    if [ -f "$tmp/out.toc" ]; then cp "$tmp/out.toc" "$run/out.toc" && toc_copied=yes; fi
}
tex_options="-interaction=nonstopmode -halt-on-error -file-line-error"
# Typesets out.tex of the run folder with $1; $2 is the copy errors name.
typeset_with() { # engine copy-name [force]
    # shellcheck disable=SC2086 # the options are words
    case "$1" in
        pdflatex) run_tex "$2" latexmk ${3:-} -pdf $tex_options -jobname=out out.tex ;;
        xelatex) run_tex "$2" latexmk ${3:-} -pdfxe $tex_options -jobname=out out.tex ;;
        lualatex) run_tex "$2" latexmk ${3:-} -pdflua $tex_options -jobname=out out.tex ;;
        *) run_tex "$2" "$1" $tex_options -jobname=out out.tex ;;
    esac
}
# mfpic writes its pictures' MetaPost source while TeX runs and asks for
# mpost and another TeX run in its log.
mfpic_passes() { # engine copy-name
    figures=$(sed -n "s/.*Mfpic: Don't forget to process \\(.*\\)!\$/\\1/p" "$run/out.log" | sort -u)
    [ -n "$figures" ] || return 0
    printf '%s\n' "$figures" | while IFS= read -r figure; do
        case "$figure" in
            *.mp) ;;
            *)
                say "$document draws with Metafont ($figure), which this driver does not run: add \\usemetapost (or the metapost option of mfpic) to the document."
                exit 1
                ;;
        esac
        need mpost texlive-metapost
        # shellcheck disable=SC2086 # the options are words
        run_tex "$figure" mpost $tex_options "$figure"
    done
    typeset_with "$1" "$2" -g
}

# The copy of a text with its Indian letters in another script.
indic='[\u0900-\u0D7F]'
convert_text() { # transform name
    need uconv icu-devtools
    if ! uconv --from-callback stop -f UTF-8 -t UTF-8 "$document" >/dev/null 2>&1; then
        say "$document is not UTF-8 text, which $action reads: save it as UTF-8 (Unicode) first."
        exit 1
    fi
    if [ -z "$(uconv -f UTF-8 -t UTF-8 -x "[^\\u0900-\\u0D7F] Remove" "$document" | head -c 1)" ]; then
        say "$document holds no letters of an Indian script, so $action has nothing to convert."
        exit 3
    fi
    new_run
    copy_file="$run/$(short "-$2.txt")-$2.txt"
    uconv -f UTF-8 -t UTF-8 -x "$indic $1" -o "$copy_file" "$document" || {
        say "uconv could not convert $document"
        exit 1
    }
    show "$copy_file"
}

case "$action" in
    SHOW_TXT) show "$document" ;;
    TXT2HTML)
        new_run
        html="$run/$(short .html).html"
        {
            printf '<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>%s</title></head>\n<body><pre>\n' \
                "$(printf '%s' "$base" | sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g')"
            sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' "$document"
            printf '</pre></body></html>\n'
        } >"$html"
        show "$html"
        ;;
    TXT2BENGALI) convert_text Any-Bengali Bengali ;;
    TXT2GUJ) convert_text Any-Gujarati Gujarati ;;
    TXT2TAMIL) convert_text Any-Tamil Tamil ;;
    TXT2ROMAN) convert_text Any-Latin ISO15919 ;;
    SHOW_LATEX | SHOW_TEX | SHOW_DN)
        if [ "$action" = SHOW_DN ]; then
            need devnag texlive-lang-other
            # Plain TeX unless the document is LaTeX.
            if sed 's/%.*//' "$document" | grep -q '\\document\(class\|style\)'; then engine=pdflatex; else engine=pdftex; fi
        elif [ "$action" = SHOW_LATEX ]; then
            engine=$(latex_engine "$document")
        else
            engine=$(tex_engine "$document")
        fi
        need_engine "$engine"
        new_run
        ln -s "$place" "$run/.doc"
        toc_copied=
        keep_toc
        if [ "$action" = SHOW_DN ]; then
            cp "$document" "$run/out.dn"
            run_tex out.dn devnag out.dn out.tex
        else
            cp "$document" "$run/out.tex"
        fi
        may_retry=yes
        until typeset_with "$engine" out.tex; do
            find "$run" -mindepth 1 -maxdepth 1 ! -name out.tex ! -name out.dn ! -name .doc -exec rm -rf {} +
            if [ "$retry" = xelatex ]; then
                engine=xelatex
                need_engine xelatex
                [ -z "$toc_copied" ] || keep_toc
            else
                toc_copied=
            fi
        done
        may_retry=
        mfpic_passes "$engine" out.tex
        if [ ! -f "$run/out.pdf" ]; then
            say "$engine made no PDF from $document (is it empty?)"
            say "the whole log is $run/out.log"
            exit 1
        fi
        result="$run/$(short .pdf).pdf"
        mv "$run/out.pdf" "$result"
        if [ -f "$run/out.toc" ]; then
            toc=$(mktemp "$tmp/.out.toc.XXXXXX") && cp "$run/out.toc" "$toc" && mv -f "$toc" "$tmp/out.toc"
        fi
        show "$result" " (log: $run/out.log)"
        ;;
    SHOW_MyPICS)
        need mpost texlive-metapost
        new_run
        ln -s "$place" "$run/.doc"
        # Never under its own name: mpost writes over a file whose name
        # ends in .mpx.
        cp "$document" "$run/out.mp"
        labels=
        if sed 's/%.*//' "$document" | grep -q '\\documentclass' || grep -q -- '-tex=latex' "$document"; then
            labels=-tex=latex
        fi
        # SVG with the labels' glyphs in it (prologues 3), unless the
        # picture chooses otherwise.
        # shellcheck disable=SC2086 # the options are words
        run_tex out.mp mpost $labels $tex_options -s prologues=3 -s 'outputformat="svg"' -s 'outputtemplate="%j-%c.svg"' out.mp
        # Whatever it drew, under any name its own outputtemplate gives.
        first=
        count=0
        for picture in "$run"/*; do
            name=${picture##*/}
            case "$name" in
                *.svg | *.mps | *.eps | *.ps | *.png | *.pdf | out.[0-9]*) ;;
                *) continue ;;
            esac
            case "$name" in out*) name="$(short "${name#out}")${name#out}" ;; esac
            [ "$picture" = "$run/$name" ] || mv "$picture" "$run/$name"
            count=$((count + 1))
            [ -n "$first" ] || first="$run/$name"
        done
        if [ -z "$first" ]; then
            say "mpost drew no picture from $document (it has no beginfig … endfig?)"
            say "the whole log is $run/out.log"
            exit 1
        fi
        more=
        [ "$count" -gt 1 ] && more=" and $((count - 1)) more in $run"
        show "$first" "$more (log: $run/out.log)"
        ;;
esac
