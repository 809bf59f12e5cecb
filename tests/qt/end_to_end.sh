#!/usr/bin/env bash
# End to end: the real sorvane5 on a private Xvfb display with no window manager. Types the
# password into the dialog that opened on a file, presses Enter, checks that the file is now
# protected, dismisses the result box and ends the program with Escape.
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
echo "PASSED: typed the password, Enter protected the file, Escape ended the program"
