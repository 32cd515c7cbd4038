#!/usr/bin/env bash
# The Windows installer under Wine: a silent install, for the current user
# and then for every user, into a folder of the test's, its files, Start-menu
# entry and Add/Remove Programs entry with its mode; an upgrade in place, and
# another folder or the other mode refused, the same folder however it is
# spelled taken; an earlier build's record without its mode; nothing touched
# while the program runs, by the plain "Uninstall.exe /S" either, which
# answers 3; a copy of the uninstaller elsewhere leaves the install alone; an
# uninstall is done when it returns, so that an install in the other mode can
# follow at once, and leaves nothing behind, in the temporary folder neither.
set -euo pipefail
build=${1:?usage: install_test.sh BUILD_DIR}
: "${WINEPREFIX:?}"
DISPLAY=:$(head -n 1 "$WINEPREFIX.state/display")
export DISPLAY
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
# What the home holds now: installing and uninstalling add nothing to it.
home_before=$(cd "$HOME" && find . | LC_ALL=C sort)
check() { # what expected actual
    if [ "$2" != "$3" ]; then
        printf 'FAIL %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"
        failures=$((failures + 1))
    fi
}
quiet() { "$@" </dev/null >/dev/null 2>&1; }
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
# No Doravel installed, whatever an earlier run that failed left behind.
for root in HKCU HKLM; do
    quiet wine reg delete "$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Doravel" /f || true
done
find "$WINEPREFIX/drive_c" -path '*Start Menu/Programs/Doravel.lnk' -delete
# What an uninstall leaves in the temporary folder, which Uninstall.exe
# leaves by: nothing once it has ended, no restart needed. Its clone, which
# removes it there, may take a moment.
temp_leftovers() { find "$WINEPREFIX/drive_c/users" -maxdepth 6 -name 'doravel-uninstall-*' 2>/dev/null | LC_ALL=C sort; }
left_in_temp() {
    for _ in $(seq 100); do
        [ -z "$(temp_leftovers)" ] && break
        sleep 0.1
    done
    temp_leftovers
}
temp_leftovers | while read -r leftover; do rm -rf "${leftover:?}"; done

cpack -G NSIS --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; exit 1; }
installer=$(ls "$work"/package/doravel-*-windows-x64.exe)
# Once for the current user, once for every user of the machine (the tests
# run with administrator's rights under Wine).
for mode in CurrentUser AllUsers; do
    target=$work/$mode/Doravel
    root=$([ "$mode" = CurrentUser ] && echo HKCU || echo HKLM)
    other=$([ "$mode" = CurrentUser ] && echo AllUsers || echo CurrentUser)
    uninstall_key="$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Doravel"
    recorded() { wine reg query "$uninstall_key" /v "$1" </dev/null 2>/dev/null | tr -d '\r' | sed -n "s/.*REG_SZ *//p"; }
    shortcuts() { find "$WINEPREFIX/drive_c" -path '*Start Menu/Programs/Doravel.lnk'; }

    quiet wine "$installer" /S "/$mode" "/D=$(windows_path "$target")"
    check "$mode: installed files" "DORSHOW-sample.BAT LICENSE.txt THIRD-PARTY-NOTICES.txt Uninstall.exe doravel-run.exe doravel-uninstall.exe doravel.chm doravel.exe" \
        "$(cd "$target" && LC_ALL=C ls | tr '\n' ' ' | sed 's/ $//')"
    # The licences of the runtime linked into doravel.exe, in full.
    for notice in "License: ZPL-2.1" "GCC RUNTIME LIBRARY EXCEPTION" "Files: mingw-w64-libraries/winpthreads/"; do
        grep -qF "$notice" "$target/THIRD-PARTY-NOTICES.txt" || check "$mode: the runtime's notices" "$notice" "missing"
    done
    shortcut=$(shortcuts | head -n 1)
    check "$mode: a Start-menu entry" "Doravel.lnk" "$(basename "${shortcut:-none}")"
    case "$mode:$shortcut" in
        CurrentUser:*/users/*/AppData/* | AllUsers:*/ProgramData/*) ;;
        *) check "$mode: the Start-menu entry's place" "the $mode menu" "$shortcut" ;;
    esac
    # A query that Wine starts under load can come back empty: asked again
    # for a few seconds before it counts as missing.
    for _ in 1 2 3 4 5; do
        registered=$(wine reg query "$uninstall_key" /v DisplayName </dev/null 2>/dev/null | tr -d '\r' |
            grep -c 'REG_SZ *Doravel$' || true)
        [ "$registered" = 1 ] && break
        sleep 1
    done
    check "$mode: an entry in Add/Remove Programs" 1 "$registered"
    check "$mode: the mode is recorded" "$mode" "$(recorded InstallMode)"

    # Installing again without a folder upgrades the install where it is;
    # another folder, or the other mode, is refused while it stands.
    echo old >"$target/doravel.chm"
    quiet wine "$installer" /S "/$mode"
    check "$mode: an upgrade replaces the files in place" "no" "$(grep -qx old "$target/doravel.chm" && echo yes || echo no)"
    check "$mode: the upgrade stays in its folder" "$(windows_path "$target")" "$(recorded InstallLocation)"
    check "$mode: one Start-menu entry" 1 "$(shortcuts | wc -l)"
    status=0
    quiet wine "$installer" /S "/$mode" "/D=$(windows_path "$work/$mode/x/../Doravel/")" || status=$?
    check "$mode: the same folder spelled otherwise is an upgrade" "0 $(windows_path "$target")" "$status $(recorded InstallLocation)"
    # An earlier build recorded no mode: its hive says it.
    quiet wine reg delete "$uninstall_key" /v InstallMode /f
    status=0
    quiet wine "$installer" /S || status=$?
    check "$mode: a record without its mode is upgraded" "0 $mode $(windows_path "$target")" \
        "$status $(recorded InstallMode) $(recorded InstallLocation)"
    status=0
    quiet wine "$installer" /S "/$mode" "/D=$(windows_path "$work/elsewhere")" || status=$?
    check "$mode: another folder is refused" "2 no" "$status $([ -e "$work/elsewhere" ] && echo yes || echo no)"
    status=0
    quiet wine "$installer" /S "/$other" "/D=$(windows_path "$work/$other-too")" || status=$?
    check "$mode: the other mode is refused" "2 no" "$status $([ -e "$work/$other-too" ] && echo yes || echo no)"

    # The installed program opens its window, at its size. While it runs,
    # neither an install nor an uninstall touches anything.
    wine "$(windows_path "$target/doravel.exe")" </dev/null >/dev/null 2>&1 &
    program=$!
    quiet wine "$(windows_path "$build/bin/doravel_close_window.exe")" --find "${DORAVEL_TITLE:?}  by Quillane" || true
    status=0
    quiet wine "$installer" /S "/$mode" || status=$?
    check "$mode: no install while Doravel runs" 3 "$status"
    status=0
    quiet wine "$(windows_path "$target/Uninstall.exe")" /S || status=$?
    check "$mode: no uninstall while Doravel runs" 3 "$status"
    status=0
    quiet wine "$(windows_path "$target/Uninstall.exe")" /S "_?=$(windows_path "$target")" || status=$?
    check "$mode: no uninstall in place while Doravel runs" 3 "$status"
    check "$mode: the install is whole while Doravel runs" "doravel.exe Doravel.lnk $mode" \
        "$(cd "$target" && ls doravel.exe) $(basename "$(shortcuts | head -n 1)") $(recorded InstallMode)"
    size=$(wine "$(windows_path "$build/bin/doravel_close_window.exe")" "${DORAVEL_TITLE:?}  by Quillane" </dev/null 2>/dev/null |
        tr -d '\r' || true)
    check "$mode: the installed program's window" "355x318" "$size"
    wait "$program" || true

    # A copy of the uninstaller elsewhere, alone or with the uninstaller it
    # runs, removes no record or shortcut of this install.
    mkdir -p "$work/copy-alone" "$work/copy-both"
    cp "$target/Uninstall.exe" "$work/copy-alone/"
    cp "$target/Uninstall.exe" "$target/doravel-uninstall.exe" "$work/copy-both/"
    status=0
    quiet wine "$(windows_path "$work/copy-alone/Uninstall.exe")" /S || status=$?
    check "$mode: a copy alone uninstalls nothing" 2 "$status"
    quiet wine "$(windows_path "$work/copy-both/Uninstall.exe")" /S || true
    check "$mode: a copy elsewhere leaves the install" "doravel.exe Doravel.lnk $mode" \
        "$(cd "$target" && ls doravel.exe) $(basename "$(shortcuts | head -n 1)") $(recorded InstallMode)"
    rm -rf "$work/copy-alone" "$work/copy-both"

    # The uninstaller knows how its folder was installed, whatever switch it
    # is given (here the other mode's). When it returns, all is gone.
    status=0
    quiet wine "$(windows_path "$target/Uninstall.exe")" /S "/$other" || status=$?
    check "$mode: the uninstall succeeds" 0 "$status"
    check "$mode: the install folder is gone" "no" "$([ -e "$target" ] && echo yes || echo no)"
    check "$mode: the Start-menu entry is gone" "" "$(shortcuts)"
    left=$(wine reg query "$uninstall_key" </dev/null 2>/dev/null | tr -d '\r' | grep -c DisplayName || true)
    check "$mode: the Add/Remove Programs entry is gone" 0 "$left"
    check "$mode: nothing of the uninstall is left in the temporary folder" "" "$(left_in_temp)"
    # At once, an install in the other mode, then its own uninstall.
    status=0
    quiet wine "$installer" /S "/$other" "/D=$(windows_path "$work/$other-next")" || status=$?
    check "$mode: an install in the other mode right after" "0 yes" "$status $([ -e "$work/$other-next/doravel.exe" ] && echo yes || echo no)"
    status=0
    quiet wine "$(windows_path "$work/$other-next/Uninstall.exe")" /S || status=$?
    check "$mode: and its uninstall" "0 no" "$status $([ -e "$work/$other-next" ] && echo yes || echo no)"
    check "$mode: and nothing of it in the temporary folder" "" "$(left_in_temp)"
done

check "nothing new in the home" "$home_before" "$(cd "$HOME" && find . | LC_ALL=C sort)"

[ "$failures" -eq 0 ] && echo "installer: all checks passed"
exit "$failures"
