#!/usr/bin/env bash
# Times the dialog against the command-line tool on the same machine in the same run, on a
# private Xvfb display with no window manager:
#   - the start: from starting sorvane5 on a file to its dialog being shown;
#   - a whole-file run of the dialog: from Enter reaching the dialog (password typed) to its
#     result box being shown;
#   - a whole-file run of the tool: `sorvane5-cli encrypt` of the same file, from its password
#     reaching it to its end.
# Each run protects the file once more. The script prints medians, the ratio dialog / tool of
# the medians and the median of each round's ratio (goal <= 1.05), for wall and CPU time.
#
# Both sides are measured the same way:
#   - The same start point: each is already running and waiting for the user when its clock
#     starts, and gets the go 0.5 s after its last input. The dialog has been shown, the
#     password is typed into it right before its run, and the clock starts when Enter
#     reaches it 0.5 s later. The tool is started with its password file on a named pipe, so
#     its process start, loading and setup are over while it waits 0.5 s in the pipe's open;
#     the clock starts as the password is written to the pipe, as a user's Enter would give
#     it. (A dialog left waiting longer, e.g. while the tool ran, was measured up to twice as
#     slow on this machine, old and new code alike: hence the input right before each run.)
#   - The same end point, the result given: the dialog's result box shown, the tool's end.
#   - The same watchers: within a round both runs take place while the same dialog is open
#     (idle while the tool runs) and the same xev watchers run.
#   - The same order on average: the dialog goes first in odd rounds, the tool in even ones.
#   - CPU time (user + system, every thread) from the work's start to its end on both sides
#     (the X server's, which only the dialog causes, is printed apart):
#     the dialog's from the scheduler's nanosecond counts of its threads at Enter and at the
#     box; the tool's from the shell's children times (rusage) after its end, less what its
#     threads had used while it waited for the password.
#
# Nothing is polled: `xev` reports every window mapped on the screen and, during a round, the
# keys the dialog receives; each report is stamped with the shell's clock the moment it
# arrives. Waiting costs no CPU, so the measurement takes nothing from the run it times, and
# the times are those of the window system's events, not of a polling interval.
#
#   bench/dialog.sh [RUNS] [BUILD...]   RUNS defaults to 5; BUILD (with the Qt dialog and the
#                                      tool) to build/. With several builds (before and after
#                                      a change), every round measures each of them, in an
#                                      order that turns from round to round, and each build
#                                      gets its own lines of results.
#
# The file (1 GiB) lies on the RAM disk /dev/shm, where no disk hides the program's own
# costs (SORVANE_BENCH_DIR overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
shift || true
builds=()
for build in "${@:-build}"; do builds+=("$(realpath "$build")"); done
for needed in Xvfb xdotool xev stdbuf; do
  command -v "$needed" >/dev/null || {
    echo "needs $needed (Debian: xvfb, xdotool, x11-utils, coreutils)"
    exit 1
  }
done

work=$(mktemp -d "${SORVANE_BENCH_DIR:-/dev/shm}/sorvane-dialog.XXXXXX")
xvfb_pid=""
app_pid=""
tool_pid=""
screen_watch=""
key_watch=""
cleanup() {
  for pid in "$app_pid" "$tool_pid" "$key_watch" "$screen_watch" "$xvfb_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The dialog keeps its settings beside itself: each build's runs as a copy in a folder of its own.
for b in "${!builds[@]}"; do
  mkdir "$work/$b"
  cp "${builds[$b]}/bin/sorvane5" "$work/$b/sorvane5"
done
mkfifo "$work/pw"
head -c $((1 << 30)) /dev/urandom >"$work/f"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 20 display <&3 || {
  echo "Xvfb did not start"
  exit 1
}
exec 3<&-
export DISPLAY=":$display"

median() { sort -n | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

# Turns xev's reports into one stamped line per event of interest, written the moment the
# report arrives: "<µs> map <window>" for a window mapped, "<µs> key" for Return pressed.
# The clock is the shell's own (EPOCHREALTIME), read without starting a process.
stamp() {
  local line kind="" at="" window
  while IFS= read -r line; do
    case $line in
      "MapNotify event"*) kind=map at=${EPOCHREALTIME/./} ;;
      "KeyPress event"*) kind=key at=${EPOCHREALTIME/./} ;;
      *"event 0x"*", window 0x"*)
        if [ "$kind" = map ]; then
          window=${line#*, window }
          echo "$at map $((${window%%,*}))"
        fi
        kind=""
        ;;
      *"(keysym 0xff0d, Return)"*)
        [ "$kind" = key ] && echo "$at key"
        kind=""
        ;;
    esac
  done
}
# Every stamped line goes to one pipe, held open here for reading and writing so that it
# never ends while a watcher is replaced.
mkfifo "$work/events"
exec 4<>"$work/events"
# Starts xev with the arguments; its pid is left in watch_pid.
watch() {
  stdbuf -oL xev "$@" 2>/dev/null > >(stamp >&4) &
  watch_pid=$!
  sleep 0.3 # xev selects its events
}
# Waits, at most a minute, for the next event of a kind; leaves its time in at and its
# window in window.
next_event() {
  local kind
  while read -r -t 60 -u 4 at kind window; do
    [ "$kind" = "$1" ] && return 0
  done
  return 1
}
# Waits for a window named by the pattern to be mapped.
next_map() {
  while next_event map; do
    [[ "$(xdotool getwindowname "$window" 2>/dev/null)" =~ $1 ]] && return 0
  done
  return 1
}
# Drops the events reported so far.
drain() { while read -r -t 0.01 -u 4 _; do :; done; }
watch -root -event substructure
screen_watch=$watch_pid

# CPU time (user + system, every live thread) of a running process, in µs.
cpu_us() {
  local sum=0 ns _ file
  for file in /proc/"$1"/task/*/schedstat; do
    read -r ns _ <"$file" && sum=$((sum + ns))
  done
  echo $((sum / 1000))
}
# The CPU time of the shell's finished children, in µs, from a saved `times` report.
children_us() {
  local user system
  { read -r _ && read -r user system; } <"$1"
  echo $(($(seconds_us "$user") + $(seconds_us "$system")))
}
seconds_us() { # 1m2.345s
  local minutes=${1%%m*} rest=${1#*m}
  rest=${rest%s}
  echo $(((minutes * 60 + 10#${rest%.*}) * 1000000 + 10#${rest#*.} * 1000))
}

# One whole-file run of the open dialog (build $b), its window $main: the password typed
# anew, the same pause as the tool's, then Enter.
dialog_run() {
  local c s x sent
  xdotool windowfocus --sync "$main"
  xdotool key ctrl+a BackSpace
  xdotool type --delay 20 "abcdefgh"
  sleep 0.5
  drain
  c=$(cpu_us "$app_pid")
  x=$(cpu_us "$xvfb_pid")
  # A key event stamped before Enter was sent is a typed key's report that came late: the
  # clock starts at Enter's own.
  sent=${EPOCHREALTIME/./}
  xdotool key Return
  at=0
  while ((at < sent)); do
    next_event key || {
      echo "Enter did not reach the dialog"
      exit 1
    }
  done
  s=$at
  next_map "^OK$" || {
    echo "no result box"
    exit 1
  }
  dialog[b]+="$(((at - s) / 1000)) "
  dialog_cpu[b]+="$((($(cpu_us "$app_pid") - c) / 1000)) "
  server_cpu[b]+="$((($(cpu_us "$xvfb_pid") - x) / 1000)) "
  xdotool windowfocus --sync "$window"
  xdotool key Return
  sleep 0.2
}

# One whole-file run of the tool of build $b, its password given through the pipe.
tool_run() {
  local cli="${builds[$b]}/bin/sorvane5-cli" c s e
  "$cli" encrypt "$work/f" --password-file "$work/pw" >"$work/tool.log" 2>&1 &
  tool_pid=$!
  sleep 0.5 # started, loaded and waiting in the pipe's open, as the dialog waits for Enter
  c=$(cpu_us "$tool_pid")
  times >"$work/before"
  kill -0 "$tool_pid" 2>/dev/null || {
    echo "tool ended before its password: $(cat "$work/tool.log")"
    exit 1
  }
  s=${EPOCHREALTIME/./}
  printf 'abcdefgh\n' >"$work/pw"
  wait "$tool_pid" || {
    echo "tool failed: $(cat "$work/tool.log")"
    exit 1
  }
  e=${EPOCHREALTIME/./}
  tool_pid=""
  times >"$work/after"
  tool[b]+="$(((e - s) / 1000)) "
  tool_cpu[b]+="$((($(children_us "$work/after") - $(children_us "$work/before") - c) / 1000)) "
}

declare -a starts dialog tool dialog_cpu tool_cpu server_cpu
for ((r = 1; r <= runs; r++)); do
  for ((i = 0; i < ${#builds[@]}; i++)); do
    b=$(((i + r) % ${#builds[@]}))
    drain
    s=${EPOCHREALTIME/./}
    QT_QPA_PLATFORM=xcb "$work/$b/sorvane5" "$work/f" >"$work/app.log" 2>&1 &
    app_pid=$!
    next_map "^Sorvane５$" || {
      echo "the dialog did not appear"
      exit 1
    }
    main=$window
    starts[b]+="$(((at - s) / 1000)) "
    watch -id "$main" -event keyboard
    key_watch=$watch_pid
    if ((r % 2)); then
      dialog_run
      tool_run
    else
      tool_run
      dialog_run
    fi
    xdotool windowfocus --sync "$main"
    xdotool key Escape
    wait "$app_pid" || true
    app_pid=""
    kill "$key_watch" 2>/dev/null || true
    wait "$key_watch" 2>/dev/null || true
    key_watch=""
  done
done

m() { tr ' ' '\n' <<<"$1" | grep . | median; }
# Each round's dialog and tool run one after the other, so the ratio within a round is the
# least touched by load that changes during the run.
ratios() { paste -d' ' <(tr ' ' '\n' <<<"$1" | grep .) <(tr ' ' '\n' <<<"$2" | grep .) |
  awk '{printf "%.2f ", $1 / $2}'; }
echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores"
echo "date:    $(date -u '+%Y-%m-%d %H:%M UTC'), load before $load_before, after $(cut -d' ' -f1-3 /proc/loadavg), $runs rounds"
for b in "${!builds[@]}"; do
  echo "build:   ${builds[$b]}"
  echo "  dialog start (process start to window shown): median $(m "${starts[b]}") ms  [${starts[b]}]"
  awk -v d="$(m "${dialog[b]}")" -v t="$(m "${tool[b]}")" -v dl="${dialog[b]}" -v tl="${tool[b]}" 'BEGIN {
    printf "  1 GiB whole-file run, wall: dialog %d ms [%s], tool %d ms [%s], dialog / tool %.2fx\n", d, dl, t, tl, d / t }'
  awk -v d="$(m "${dialog_cpu[b]}")" -v t="$(m "${tool_cpu[b]}")" -v dl="${dialog_cpu[b]}" -v tl="${tool_cpu[b]}" 'BEGIN {
    printf "  1 GiB whole-file run, CPU: dialog %d ms [%s], tool %d ms [%s], dialog / tool %.2fx\n", d, dl, t, tl, d / t }'
  echo "  X server's CPU during the dialog's run: median $(m "${server_cpu[b]}") ms [${server_cpu[b]}]"
  wall_ratios=$(ratios "${dialog[b]}" "${tool[b]}")
  cpu_ratios=$(ratios "${dialog_cpu[b]}" "${tool_cpu[b]}")
  echo "  per round dialog / tool: wall median $(m "$wall_ratios")x [$wall_ratios], CPU median $(m "$cpu_ratios")x [$cpu_ratios]"
done
