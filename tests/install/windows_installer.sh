#!/usr/bin/env bash
# The Windows distributables, made by CPack in the Windows build folder: the ZIP holds both
# programs and the README; the NSIS installer, run silently (/S) under Wine, installs them
# into Program Files with a Start-menu entry, a Send-to entry, an uninstaller and the
# programs' version in the uninstall entry. The installed tool round-trips a file; the
# installed dialog starts on a path and, on a close request, keeps that path in
# %APPDATA%\Sorvane５\zqa.dat and not beside itself. The silent uninstaller then removes it.
#
#   windows_installer.sh WINDOWS_BUILD_DIR WINE_PREFIX_SCRIPT
#
# Runs in a Wine prefix of its own (WINDOWS_BUILD_DIR/wine-install/wineprefix), whose server
# it starts on its own display and ends.
source "$(dirname "$0")/common.sh"
build=$(cd "${1:?usage: windows_installer.sh WINDOWS_BUILD_DIR WINE_PREFIX_SCRIPT}" && pwd)
prefix_script=${2:?}
need_tools cpack makensis wine wineserver Xvfb xdotool python3

cpack --config "$build/CPackConfig.cmake" -G "ZIP;NSIS" -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$work/cpack.log")"
zips=("$work"/pkg/sorvane5-*-win64.zip)
setups=("$work"/pkg/sorvane5-*-win64.exe)
[ -f "${zips[0]}" ] && [ -f "${setups[0]}" ] || fail "cpack made: $(ls "$work/pkg")"

listing=$(python3 -m zipfile -l "${zips[0]}")
for name in Sorvane５.exe sorvane5-cli.exe README.md; do
  grep -q "/$name " <<<"$listing" || fail "the ZIP lacks $name: $listing"
done

start_display
gui_dir="$build/wine-install"
mkdir -p "$gui_dir"
bash "$prefix_script" "$gui_dir" stop >/dev/null 2>&1 || true
at_exit "bash '$prefix_script' '$gui_dir' stop >/dev/null 2>&1"
bash "$prefix_script" "$gui_dir" >/dev/null || fail "the Wine prefix could not be prepared"
export WINEPREFIX="$gui_dir/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
drive_c="$WINEPREFIX/drive_c"
installed="$drive_c/Program Files/Sorvane５"
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# The silent uninstaller copies itself away and returns at once: waits until every path
# given is gone, and fails naming those that stay.
uninstall() {
  wine "$installed/Uninstall.exe" /S >/dev/null 2>&1 || fail "the uninstaller failed"
  local left path
  for _ in $(seq 600); do
    left=()
    for path in "$@"; do [ -e "$path" ] && left+=("$path"); done
    ((${#left[@]})) || return 0
    sleep 0.1
  done
  fail "the uninstaller left ${left[*]}"
}

# A copy left by an interrupted run would hide what this installer does.
[ -e "$installed/Uninstall.exe" ] && uninstall "$installed/Uninstall.exe"
rm -rf "$installed"
find "$drive_c" -name 'zqa.dat' -path '*Sorvane５*' -delete

# Silent install: wine returns when the installer ends.
cp "${setups[0]}" "$work/setup.exe"
wine "$work/setup.exe" /S >"$work/setup.log" 2>&1 || fail "the installer failed: $(cat "$work/setup.log")"
for name in Sorvane５.exe sorvane5-cli.exe README.md Uninstall.exe; do
  [ -f "$installed/$name" ] || fail "not installed: Program Files\\Sorvane５\\$name"
done
startmenu=$(find "$drive_c" -path '*Start Menu/Programs/*' -name 'Sorvane５.lnk')
[ -n "$startmenu" ] || fail "no Start-menu entry"
sendto=$(find "$drive_c/users" -path '*/SendTo/*' -name 'Sorvane５.lnk')
[ -n "$sendto" ] || fail "no Send-to entry"
version=$(wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Sorvane5' \
  /v DisplayVersion 2>/dev/null | tr -d '\r')
[[ $version == *5.2.0.4* ]] || fail "the uninstall entry's version: $version"

# The installed tool round-trips a file.
make_target "$work/data.bin"
printf 'abcdefgh\n' >"$work/pw"
cli="$installed/sorvane5-cli.exe"
wine "$cli" --quiet --password-file "$(windows_path "$work/pw")" encrypt "$(windows_path "$work/data.bin")" ||
  fail "encrypt with the installed tool"
cmp -s "$work/data.bin" "$work/original" && fail "encrypt changed nothing"
wine "$cli" --quiet --password-file "$(windows_path "$work/pw")" decrypt "$(windows_path "$work/data.bin")" ||
  fail "decrypt with the installed tool"
cmp -s "$work/data.bin" "$work/original" || fail "the round trip changed the file"

# The installed dialog starts on the path; Alt+F4 stores it in the user's application data.
wine "$installed/Sorvane５.exe" "$(windows_path "$work/data.bin")" >"$work/dialog.log" 2>&1 &
dialog_pid=$!
at_exit "kill $dialog_pid 2>/dev/null"
window=$(find_window "Sorvane５")
xdotool windowfocus --sync "$window"
xdotool key alt+F4
wait_end "$dialog_pid" "the installed dialog"
[ ! -e "$installed/zqa.dat" ] || fail "the installed dialog wrote zqa.dat beside itself"
settings=$(find "$drive_c/users" -path '*/Sorvane５/zqa.dat')
[ -n "$settings" ] || fail "no %APPDATA%\\Sorvane５\\zqa.dat after the close"
tr -d '\0\r' <"$settings" | grep -qF "DefaultFilePath=$(windows_path "$work/data.bin")" ||
  fail "zqa.dat holds: $(tr -d '\0' <"$settings")"

# The silent uninstaller removes the programs and both entries.
uninstall "$installed/Sorvane５.exe" "$installed/sorvane5-cli.exe" "$installed/Uninstall.exe" \
  "$startmenu" "$sendto"
echo "PASSED: ZIP, silent install, entries, round trip, dialog and its settings, uninstall"
