#!/usr/bin/env bash
# End to end: the real sorvane5 on a private Xvfb display with no window manager. Types the
# password into the dialog that opened on a file, presses Enter, checks that the file is now
# protected, dismisses the result box and ends the program with Escape. Then: Alt+F4 pressed
# while a slowed command runs closes the dialog once the result box is dismissed; a file whose
# name is CP932 bytes (no UTF-8) is protected when named by the argument and after a restart
# from the stored path; a stored path longer than 260 bytes comes back whole.
#
# Usage: end_to_end.sh PATH_TO_SORVANE5
# Exits 77 (reported as skipped) when Xvfb or xdotool is missing.
set -euo pipefail

program=${1:?usage: end_to_end.sh PATH_TO_SORVANE5}
for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (scripts/setup.sh installs xvfb and xdotool)"
    exit 77
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/sorvane-e2e-XXXXXX")
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*"
  exit 1
}

# Waits until the command succeeds, at most about 20 seconds.
wait_for() {
  for _ in $(seq 1 200); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

# The program keeps its settings beside itself: run a copy in the temporary folder.
cp "$program" "$work/sorvane5"
target="$work/target file.txt"
head -c 25000 /dev/urandom >"$target"
plain_size=$(stat -c %s "$target")
cp "$target" "$work/plain.copy"

# Xvfb picks a free display and writes its number to the pipe given by -displayfd.
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 20 display <&3 || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
exec 3<&-
export DISPLAY=":$display"

QT_QPA_PLATFORM=xcb "$work/sorvane5" "$target" >"$work/app.log" 2>&1 &
app_pid=$!

find_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
main=""
wait_for eval 'main=$(find_window "^Sorvane５$"); [ -n "$main" ]' ||
  fail "the dialog did not appear: $(cat "$work/app.log")"

xdotool windowfocus --sync "$main"
# The dialog opened on the path, so the focus is already in the password field.
xdotool type --delay 30 "abcdefgh"
xdotool key Return

box=""
wait_for eval 'box=$(find_window "^OK$"); [ -n "$box" ]' ||
  fail "no result box after Enter: $(cat "$work/app.log")"

size=$(stat -c %s "$target")
[ "$size" -eq $((plain_size + 8)) ] || fail "target is $size bytes, expected $((plain_size + 8))"
if cmp -s <(tail -c +9 "$target") "$work/plain.copy"; then fail "the body is still plain"; fi
[ ! -e "$target.zqt" ] || fail "the work file was left behind"

xdotool windowfocus --sync "$box"
xdotool key Return
wait_for eval '[ -z "$(find_window "^OK$")" ]' || fail "the result box did not close"

xdotool windowfocus --sync "$main"
xdotool key Escape
wait_for eval '! kill -0 "$app_pid" 2>/dev/null' || fail "Escape did not end the program"
wait "$app_pid" || fail "the program exited with status $?"
app_pid=""

# Escape stores nothing.
[ ! -e "$work/zqa.dat" ] || fail "Escape stored the path in zqa.dat"

# Starts the program with the given arguments and waits for its dialog, focused.
start_program() {
  QT_QPA_PLATFORM=xcb "$@" >"$work/app.log" 2>&1 &
  app_pid=$!
  main=""
  wait_for eval 'main=$(find_window "^Sorvane５$"); [ -n "$main" ]' ||
    fail "the dialog did not appear: $(cat "$work/app.log")"
  xdotool windowfocus --sync "$main"
}

# Dismisses the result box (OK) and waits until it is gone.
dismiss_result() {
  box=""
  wait_for eval 'box=$(find_window "^OK$"); [ -n "$box" ]' ||
    fail "no result box: $(cat "$work/app.log")"
  xdotool windowfocus --sync "$box"
  xdotool key Return
  wait_for eval '[ -z "$(find_window "^OK$")" ]' || fail "the result box did not close"
}

wait_ended() {
  wait_for eval '! kill -0 "$app_pid" 2>/dev/null' || fail "$1"
  wait "$app_pid" || fail "the program exited with status $?"
  app_pid=""
}

# A file whose name is CP932 bytes that are no UTF-8 ("日本.txt" as Japanese Windows wrote it).
legacy="$work/$(printf '\x93\xfa\x96\x7b').txt"
head -c 3000000 /dev/urandom >"$legacy"
legacy_size=$(stat -c %s "$legacy")

# A close asked for while a command runs: the command's file flush is held for three seconds
# (strace), Alt+F4 is pressed meanwhile, and once the result box is dismissed the dialog stores
# the path and closes (the file now has the password, so the guard does not ask).
command -v strace >/dev/null || fail "strace is not installed (scripts/setup.sh installs it)"
start_program strace -f -o /dev/null -e trace=fdatasync -e inject=fdatasync:delay_enter=3000000 \
  "$work/sorvane5" "$legacy"
xdotool type --delay 30 "abcdefgh"
xdotool key Return
wait_for test -e "$legacy.zqt" || fail "the command did not start"
xdotool key alt+F4
dismiss_result
[ "$(stat -c %s "$legacy")" -eq $((legacy_size + 8)) ] ||
  fail "the legacy-named file was not protected"
wait_ended "Alt+F4 during the command did not close the dialog after the result box"
grep -qF "DefaultFilePath=$legacy" "$work/zqa.dat" || fail "the close did not store the exact path"

# Restarted without an argument, the dialog takes the stored bytes and decrypts that very file.
start_program "$work/sorvane5"
xdotool type --delay 30 "abcdefgh"
xdotool key Tab Tab Return
dismiss_result
[ "$(stat -c %s "$legacy")" -eq "$legacy_size" ] || fail "the stored legacy path was not decrypted"
xdotool windowfocus --sync "$main"
xdotool key Escape
wait_ended "Escape did not end the program"

# A stored path longer than 260 bytes names its file whole after a restart.
deep="$work/$(printf 'd%.0s' $(seq 1 120))/$(printf 'e%.0s' $(seq 1 120))"
mkdir -p "$deep"
long="$deep/long.txt"
head -c 1000 /dev/urandom >"$long"
printf '[Section]\nDefaultFilePath=%s\n' "$long" >"$work/zqa.dat"
start_program "$work/sorvane5"
xdotool type --delay 30 "abcdefgh"
xdotool key Return
dismiss_result
[ "$(stat -c %s "$long")" -eq 1008 ] || fail "the long stored path was not taken whole"
xdotool windowfocus --sync "$main"
xdotool key Escape
wait_ended "Escape did not end the program"
echo "PASSED: Enter protected the file, Escape ended the program, a close during a command" \
  "closed after the result box, legacy and long paths kept their bytes"
