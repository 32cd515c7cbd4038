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
for script in Bengali Gujarati Tamil; do
    for candidate in "/usr/share/fonts/truetype/lohit-$(echo "$script" | tr 'A-Z' 'a-z')/Lohit-$script.ttf,Lohit $script" \
        "/usr/share/fonts/truetype/noto/NotoSans$script-Regular.ttf,Noto Sans $script"; do
        file=${candidate%%,*}
        if [ -f "$file" ]; then
            cp "$file" "$fonts/"
            links="$links${links:+\\0}$(basename "$file"),${candidate#*,}"
            break
        fi
    done
done
if [ -n "$links" ]; then
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
        /v Tahoma /t REG_MULTI_SZ /d "$links" /f </dev/null >/dev/null 2>&1
fi
