# Helpers of the install tests, sourced by each script: skipping, failing, a private work
# folder, and a private X display (Xvfb, no window manager).
set -euo pipefail

skip() {
  echo "SKIPPED: $*"
  exit 77
}

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# Skips unless every named tool is installed (scripts/setup.sh installs them all).
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (scripts/setup.sh installs it)"
  done
}

# Runs the cleanup commands registered so far, last first, then removes the work folder.
cleanups=()
at_exit() { cleanups+=("$*"); }
run_cleanups() {
  local i
  for ((i = ${#cleanups[@]} - 1; i >= 0; i--)); do eval "${cleanups[i]}" || true; done
  rm -rf "$work"
}
work=$(mktemp -d "${TMPDIR:-/tmp}/sorvane-install-XXXXXX")
trap run_cleanups EXIT

# Starts Xvfb on a free display and exports DISPLAY; it ends with the script.
start_display() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  local xvfb_pid=$!
  at_exit "kill $xvfb_pid 2>/dev/null; wait $xvfb_pid 2>/dev/null"
  for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$work/display")"
}

# The X window with exactly this title once it is shown (at most 60 seconds).
find_window() {
  timeout 60 xdotool search --sync --onlyvisible --name "^$1\$" | head -n1 ||
    fail "no window titled \"$1\" appeared"
}

# Waits until process $1 ends (at most 60 seconds).
wait_end() {
  for _ in $(seq 600); do
    kill -0 "$1" 2>/dev/null || { wait "$1" || true; return 0; }
    sleep 0.1
  done
  fail "$2 did not end"
}

# A file of random bytes and a copy to compare with.
make_target() {
  head -c 30000 /dev/urandom >"$1"
  cp "$1" "$work/original"
}
