#!/bin/sh
# Doravel's sample driver. Doravel starts it with two arguments: the action
# keyword and the document's base name. It shows the document (xdg-open when
# there is a desktop, otherwise it prints where the document is), and for
# TXT2HTML first writes an HTML copy beside the text. Copy it and make it yours.
set -eu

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
        echo "DORSHOW.BAT: WINEPREFIX must be an absolute path, not $prefix" >&2
        exit 2
        ;;
esac
docs="$prefix/dosdevices/c:/LocalMiKTeX 2.6/doc"

case "$action" in
    SHOW_DN) folder=dn ext=dn ;;
    SHOW_IPS) folder=ips ext=ips ;;
    SHOW_ITX) folder=itx ext=itx ;;
    SHOW_LATEX) folder=latex ext=tex ;;
    SHOW_TEX) folder=tex ext=tex ;;
    SHOW_MyPICS) folder=MyPics ext=mpx ;;
    SHOW_TXT | TXT2HTML | TXT2BENGALI | TXT2GUJ | TXT2ROMAN | TXT2TAMIL) folder=txt ext=txt ;;
    *)
        echo "DORSHOW.BAT: unknown action: $action" >&2
        exit 2
        ;;
esac

lower() { printf '%s' "$1" | tr '[:upper:]' '[:lower:]'; }
html_escape() { sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g'; }

# The document is the base name and one more extension, in any letter case
# (POEM.DN as well as poem.dn).
document=
for candidate in "$docs/$folder/$base".*; do
    [ -f "$candidate" ] || continue
    [ "${candidate%.*}" = "$docs/$folder/$base" ] || continue
    if [ "$(lower "${candidate##*.}")" = "$ext" ]; then
        document=$candidate
        break
    fi
done
if [ -z "$document" ]; then
    echo "DORSHOW.BAT: no document $base.$ext in $docs/$folder" >&2
    exit 1
fi

if [ "$action" = TXT2HTML ]; then
    html="${document%.*}.html"
    {
        printf '<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>%s</title></head>\n<body><pre>\n' \
            "$(printf '%s' "$base" | html_escape)"
        html_escape <"$document"
        printf '</pre></body></html>\n'
    } >"$html"
    document=$html
fi

if command -v xdg-open >/dev/null 2>&1 && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec xdg-open "$document"
fi
printf '%s: %s\n' "$action" "$document"
