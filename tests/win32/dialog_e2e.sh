#!/usr/bin/env bash
# End-to-end test of the Windows dialog program Sorvane５.exe under Wine on a virtual X
# display: the keys a user presses, the boxes that appear, and the files and the settings
# file that result. Exits 77 (skipped) when Wine, Xvfb, xdotool or the Windows build is
# missing.
#
#   dialog_e2e.sh WINDOWS_BUILD_DIR LINUX_CLI WINE_PREFIX_SCRIPT
#
# The program runs in a Wine prefix of its own (WINDOWS_BUILD_DIR/wine-gui/wineprefix) whose
# server this script starts and ends, so that it never shares one with the console suites.
# Windows are closed with Escape or Alt+F4 as a user would, never destroyed from outside.
set -euo pipefail

win_build=${1:?usage: dialog_e2e.sh WINDOWS_BUILD_DIR LINUX_CLI WINE_PREFIX_SCRIPT}
cli=${2:?}
[ -d "$win_build" ] && win_build=$(cd "$win_build" && pwd)
prefix_script=${3:?}
exe="$win_build/bin/Sorvane５.exe"
password=Kx7#mQ2p
wait_seconds=60

skip() {
  echo "SKIPPED: $*"
  exit 77
}
for tool in wine wineserver Xvfb xdotool; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup.sh installs it)"
done
[ -f "$exe" ] || skip "$exe is not built (see README, Windows build)"
[ -x "$cli" ] || skip "$cli is not built"

fail() {
  echo "FAILED: $*" >&2
  [ -s "$work/wine.log" ] && sed "s/^/wine: /" "$work/wine.log" >&2
  exit 1
}

work=$(mktemp -d)
xvfb_pid=""
gui_dir="$win_build/wine-gui"
cleanup() {
  # Ends only what this script started: the prefix's own Wine server and the Xvfb.
  bash "$prefix_script" "$gui_dir" stop >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own: Xvfb picks a free number and writes it to the pipe.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"

mkdir -p "$gui_dir"
# A server of this prefix left by an interrupted run would not know the new display.
bash "$prefix_script" "$gui_dir" stop >/dev/null 2>&1 || true
bash "$prefix_script" "$gui_dir" >/dev/null || fail "the Wine prefix could not be prepared"
export WINEPREFIX="$gui_dir/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# The program in a folder of its own, where its settings file zqa.dat lands.
mkdir -p "$work/app" "$work/data"
cp "$exe" "$work/app/"
settings="$work/app/zqa.dat"
printf '%s\n' "$password" >"$work/password.txt"

# The Windows form of a Linux path (drive Z: is the root).
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# The X window with exactly this title, once it is shown; fails after the wait.
find_window() {
  local id
  id=$(timeout "$wait_seconds" xdotool search --sync --onlyvisible --name "^$1\$" | head -n1) ||
    fail "no window titled \"$1\" appeared"
  echo "$id"
}

# Waits until no visible window has this title.
wait_gone() {
  for _ in $(seq $((wait_seconds * 10))); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "the window titled \"$1\" did not close"
}

# Keys into a window: focus it, wait until it has the focus, then press.
keys_to() {
  local window=$1
  shift
  xdotool windowfocus --sync "$window"
  xdotool "$@"
}

program_pid=""
start_program() {
  wine "$work/app/Sorvane５.exe" "$@" >>"$work/wine.log" 2>&1 &
  program_pid=$!
}

wait_program_end() {
  for _ in $(seq $((wait_seconds * 10))); do
    kill -0 "$program_pid" 2>/dev/null || { wait "$program_pid" || true; return 0; }
    sleep 0.1
  done
  fail "Sorvane５.exe did not end"
}

# --- 1. Typing the password and Enter encrypts the file named on the command line. ---------
target="$work/data/report.bin"
head -c 25000 /dev/urandom >"$target"
cp "$target" "$work/original.bin"

start_program "$(windows_path "$target")"
dialog=$(find_window "Sorvane５")
# The path came from the command line, so the focus is in the password field already. Two
# keys more than the field takes: it keeps the first 8.
keys_to "$dialog" type --delay 40 "${password}ZZ"
keys_to "$dialog" key Return
result=$(find_window "OK")
keys_to "$result" key Return
wait_gone "OK"

size=$(stat -c %s "$target")
[ "$size" -eq $((25000 + 8)) ] || fail "the protected file has $size bytes, not 25008"
cmp -s "$target" "$work/original.bin" && fail "the file was not transformed"

# Escape ends the program at once: no close guard, nothing stored.
keys_to "$dialog" key Escape
wait_program_end
[ -e "$settings" ] && fail "Escape stored the path in zqa.dat"

"$cli" --quiet --password-file "$work/password.txt" decrypt "$target" ||
  fail "the Linux tool could not decrypt the protected file"
cmp -s "$target" "$work/original.bin" || fail "decryption did not give back the original"

# --- 2. The about item of the system menu; Alt+F4 on a plain target asks the question. ------
start_program "$(windows_path "$target")"
dialog=$(find_window "Sorvane５")
# The about item is the menu's last: Up from the opened menu selects it. The keys queue up
# behind Alt+Space, so the menu reads them once it is open.
keys_to "$dialog" key alt+space Up Return
about=$(find_window "Sorvaneのバージョン情報")
keys_to "$about" key Escape
wait_gone "Sorvaneのバージョン情報"

# No keeps the dialog.
keys_to "$dialog" type --delay 40 "$password"
keys_to "$dialog" key alt+F4
question=$(find_window "Error")
keys_to "$question" key n
wait_gone "Error"
xdotool search --onlyvisible --name "^Sorvane５\$" >/dev/null || fail "No closed the dialog"
kill -0 "$program_pid" 2>/dev/null || fail "the program ended after No"
# The path was stored before the question was asked.
[ -f "$settings" ] || fail "the close request did not store the path"
tr -d '\0' <"$settings" | grep -q 'DefaultFilePath=Z:' || fail "zqa.dat holds no path"

keys_to "$dialog" key Escape
wait_program_end
cmp -s "$target" "$work/original.bin" || fail "closing changed the file"

# --- 3. Without an argument the stored path is the target; a protected target closes. -----
start_program
dialog=$(find_window "Sorvane５")
# The stored path puts the focus in the password field, so Enter encrypts that path.
keys_to "$dialog" type --delay 40 "$password"
keys_to "$dialog" key Return
result=$(find_window "OK")
keys_to "$result" key Return
wait_gone "OK"
size=$(stat -c %s "$target")
[ "$size" -eq $((25000 + 8)) ] || fail "the stored path was not the target ($size bytes)"
# The target is protected with the entered password: Alt+F4 ends without a question.
keys_to "$dialog" key alt+F4
wait_program_end

# --- 4. A settings file in the Japanese ANSI code page (CP932), as the profile functions of
# older copies wrote it. The program runs with the Japanese locale, from which Wine takes the
# ANSI code page 932 for that process (LC_ALL=ja_JP.UTF-8 set for the wine command alone).
start_japanese() {
  LC_ALL=ja_JP.UTF-8 LANG=ja_JP.UTF-8 wine "$work/app/Sorvane５.exe" "$@" >>"$work/wine.log" 2>&1 &
  program_pid=$!
}
# "日本.bin": the Linux name is UTF-8, which Wine shows to Windows as those two characters.
japanese="$work/data/日本.bin"
head -c 5000 /dev/urandom >"$japanese"
japanese_cp932="$(windows_path "$work/data/")$(printf '\x93\xfa\x96\x7b').bin"
printf '[Section]\r\nDefaultFilePath=%s\r\n' "$japanese_cp932" >"$settings"
cp "$settings" "$work/cp932.dat"

start_japanese
dialog=$(find_window "Sorvane５")
keys_to "$dialog" type --delay 40 "$password"
keys_to "$dialog" key Return
result=$(find_window "OK")
keys_to "$result" key Return
wait_gone "OK"
size=$(stat -c %s "$japanese")
[ "$size" -eq $((5000 + 8)) ] || fail "the CP932 stored path was not the target ($size bytes)"
# Protected with the password: the close stores the path and ends without a question. The
# value is written back in CP932, so the file is as it was.
keys_to "$dialog" key alt+F4
wait_program_end
cmp -s "$settings" "$work/cp932.dat" ||
  fail "the close did not store the path in CP932: $(od -c "$settings")"

# A path with no CP932 form is not stored in another encoding: the file keeps the old value.
accented="$work/data/café.bin"
head -c 100 /dev/urandom >"$accented"
start_japanese "$(windows_path "$accented")"
dialog=$(find_window "Sorvane５")
# No password: the guard has nothing to check and the dialog ends.
keys_to "$dialog" key alt+F4
wait_program_end
cmp -s "$settings" "$work/cp932.dat" ||
  fail "a path without a CP932 form was stored: $(od -c "$settings")"

echo "PASSED: encrypt with Enter, Escape, the about box, the close question, the stored path" \
  "and a settings file in CP932"
