#!/bin/sh
# Gives the Wine prefix $WINEPREFIX, whose server runs, the fonts a Windows
# window has: Tahoma, the dialog font, which Wine ships; and for Bengali,
# Gujarati and Tamil text, font links from it to the Lohit (or Noto) fonts
# installed here, copied into the prefix, as Windows links its dialog fonts
# to its own Indic fonts. Without the links Wine draws such text as boxes.
set -eu
: "${WINEPREFIX:?}"
fonts=$WINEPREFIX/drive_c/windows/Fonts
mkdir -p "$fonts"
for font in /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf; do
    if [ -f "$font" ]; then cp "$font" "$fonts/"; fi
done
links=
# The first of FILE,FACE (below /usr/share/fonts/truetype) that is installed.
link_first() {
    for candidate in "$@"; do
        file=/usr/share/fonts/truetype/${candidate%%,*}
        if [ -f "$file" ]; then
            cp "$file" "$fonts/"
            links="$links${links:+\\0}$(basename "$file"),${candidate#*,}"
            return
        fi
    done
}
link_first "lohit-bengali/Lohit-Bengali.ttf,Lohit Bengali" "noto/NotoSansBengali-Regular.ttf,Noto Sans Bengali"
link_first "lohit-gujarati/Lohit-Gujarati.ttf,Lohit Gujarati" "noto/NotoSansGujarati-Regular.ttf,Noto Sans Gujarati"
link_first "lohit-tamil/Lohit-Tamil.ttf,Lohit Tamil" "noto/NotoSansTamil-Regular.ttf,Noto Sans Tamil"
if [ -n "$links" ]; then
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
        /v Tahoma /t REG_MULTI_SZ /d "$links" /f </dev/null >/dev/null 2>&1
fi
