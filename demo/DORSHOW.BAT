#!/bin/sh
# Doravel's sample driver. Doravel starts it with two arguments: the action
# keyword and the document's base name. Copy it and make it yours.
#
# What it does:
#   SHOW_TXT      opens the text with the desktop's program for it
#   TXT2HTML      writes an HTML copy of the text into a folder of its own in
#                 drive c:'s tmp folder, and opens that
#   SHOW_LATEX    typesets the document with latexmk -pdf and opens the PDF
#   SHOW_TEX      typesets it with pdftex and opens the PDF
#   SHOW_DN       turns Velthuis Devanagari into TeX with devnag, typesets it
#                 with latexmk -pdf and opens the PDF
#   SHOW_MyPICS   draws the MetaPost picture with mpost and opens the SVG
# What it does not do: SHOW_ITX and SHOW_IPS (ITRANS input, which Debian
# does not package) and the TXT2BENGALI, TXT2GUJ, TXT2ROMAN and TXT2TAMIL
# conversions; it says so and ends with status 3.
#
# TeX and MetaPost work on a copy of the document, out.tex or out.mp in
# drive c:'s tmp folder (c:\tmp, where "Delete Table of Contents" removes
# out.toc), one run at a time; the user's own file is never written. Each
# run's results stay in a folder of their own, c:\tmp\DORSHOW-XXXXXX.
# Without a desktop, it prints where the result is.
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
    TXT2BENGALI | TXT2GUJ | TXT2ROMAN | TXT2TAMIL)
        say "this sample driver does not do $action: it does not know which romanisation your texts use, and a converter that guesses gets letters wrong. Add your converter to your own copy of the driver."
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

# Drive c:'s tmp folder: the workflow's scratch folder.
tmp=$(find_entry "$drive_c" tmp) || { mkdir -p "$drive_c/tmp" && tmp="$drive_c/tmp"; }
# Each run's results, in a folder of its own.
new_run() { run=$(mktemp -d "$tmp/DORSHOW-XXXXXX"); }

# Shows a result: with the desktop's program for it, or by printing where it is.
show() {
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
    printf '%s: %s\n' "$action" "$1"
}

# Names the Debian package of a tool that is not installed.
need() { # tool package
    command -v "$1" >/dev/null 2>&1 && return 0
    say "$action needs $1, which is not installed: install the Debian package $2 (sudo apt install $2)"
    exit 4
}

# Runs a TeX tool in the scratch folder. On an error, prints its first
# error lines with the user's file named in place of the copy, and where the
# whole log is.
run_tex() { # copy-name tool args...
    copy=$1
    shift
    rm -f "$tmp/out.log"
    if (cd "$tmp" && "$@") >"$run/$1.log" 2>&1; then return 0; fi
    log="$run/$1.log"
    if [ -f "$tmp/out.log" ]; then
        cp "$tmp/out.log" "$run/out.log"
        log="$run/out.log"
    fi
    say "$1 stopped on an error in $document:"
    cat "$log" "$run/$1.log" | COPY=$copy DOCUMENT=$document awk '
        BEGIN { copy = ENVIRON["COPY"]; document = ENVIRON["DOCUMENT"] }
        {
            line = $0
            if (index(line, "./" copy ":") == 1) line = substr(line, 3)
            if (index(line, copy ":") == 1 && substr(line, length(copy) + 2) ~ /^[0-9]+:/)
                line = document substr(line, length(copy) + 1)
            else if (line !~ /^! /)
                next
            if (!(line in seen) && shown < 5) { seen[line] = 1; shown++; print line }
        }' >&2
    say "the whole log is $log"
    exit 1
}

tex_options="-interaction=nonstopmode -halt-on-error -file-line-error"
case "$action" in
    SHOW_TXT) show "$document" ;;
    TXT2HTML)
        new_run
        html="$run/$base.html"
        {
            printf '<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>%s</title></head>\n<body><pre>\n' \
                "$(printf '%s' "$base" | sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g')"
            sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' "$document"
            printf '</pre></body></html>\n'
        } >"$html"
        show "$html"
        ;;
    SHOW_LATEX | SHOW_TEX | SHOW_DN | SHOW_MyPICS)
        case "$action" in
            SHOW_LATEX | SHOW_DN) need latexmk latexmk && need pdflatex texlive-latex-base ;;
            SHOW_TEX) need pdftex texlive-binaries ;;
            SHOW_MyPICS) need mpost texlive-metapost ;;
        esac
        [ "$action" = SHOW_DN ] && need devnag texlive-lang-other
        need flock util-linux
        new_run
        exec 9>"$tmp/.DORSHOW.lock"
        flock 9
        rm -f "$tmp"/out.pdf "$tmp"/out-*.svg
        case "$action" in
            SHOW_LATEX)
                cp "$document" "$tmp/out.tex"
                # shellcheck disable=SC2086 # the options are words
                run_tex out.tex latexmk -pdf $tex_options -jobname=out out.tex
                ;;
            SHOW_TEX)
                cp "$document" "$tmp/out.tex"
                # shellcheck disable=SC2086
                run_tex out.tex pdftex $tex_options -jobname=out out.tex
                ;;
            SHOW_DN)
                cp "$document" "$tmp/out.dn"
                run_tex out.dn devnag out.dn out.tex
                # shellcheck disable=SC2086
                run_tex out.tex latexmk -pdf $tex_options -jobname=out out.tex
                ;;
            SHOW_MyPICS)
                # Never under its own name: mpost writes over a file whose
                # name ends in .mpx.
                cp "$document" "$tmp/out.mp"
                # shellcheck disable=SC2086
                run_tex out.mp mpost $tex_options -s 'outputformat="svg"' -s 'outputtemplate="%j-%c.svg"' out.mp
                ;;
        esac
        if [ "$action" = SHOW_MyPICS ]; then
            result=
            for picture in "$tmp"/out-*.svg; do
                [ -f "$picture" ] || continue
                cp "$picture" "$run/$base-${picture##*/out-}"
                [ -n "$result" ] || result="$run/$base-${picture##*/out-}"
            done
            [ -n "$result" ] || { say "mpost drew no picture from $document"; exit 1; }
        else
            result="$run/$base.pdf"
            cp "$tmp/out.pdf" "$result"
        fi
        flock -u 9
        show "$result"
        ;;
esac
