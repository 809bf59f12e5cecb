#!/usr/bin/env bash
# Times the dialog against the command-line tool on the same machine in the same run, on a
# private Xvfb display with no window manager:
#   - the start: from starting sorvane5 on a file to its dialog being shown;
#   - a whole-file run: from pressing Enter in the dialog to its result box being shown,
#     against `sorvane5-cli encrypt` of the same file (each run protects the file once more).
# Rounds alternate the two; the script prints medians and the ratio dialog / tool (goal
# <= 1.05). The start is polled for every 10 ms; the run's result box every 50 ms, so that the
# polling (a process each time) takes little from the run it times.
#
#   bench/dialog.sh [RUNS] [BUILD]   RUNS defaults to 5; BUILD (with the Qt dialog) to build/.
#
# The file (1 GiB) lies on the RAM disk /dev/shm, where no disk hides the program's own
# costs (SORVANE_BENCH_DIR overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
build=$(realpath "${2:-build}")
for tool in Xvfb xdotool /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "needs $tool (Debian: xvfb, xdotool, time)"; exit 1; }
done

work=$(mktemp -d "${SORVANE_BENCH_DIR:-/dev/shm}/sorvane-dialog.XXXXXX")
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The dialog keeps its settings beside itself: it runs as a copy in the work folder.
cp "$build/bin/sorvane5" "$work/sorvane5"
cli="$build/bin/sorvane5-cli"
printf 'abcdefgh\n' > "$work/pw"
head -c $((1 << 30)) /dev/urandom > "$work/f"

exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 20 display <&3 || { echo "Xvfb did not start"; exit 1; }
exec 3<&-
export DISPLAY=":$display"

now() { date +%s%N; }
median() { sort -n | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
find_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
# Polls every INTERVAL seconds, at most about a minute, for a window named by the pattern.
wait_window() {
  local found="" interval=${2:-0.01}
  local tries; tries=$(awk -v i="$interval" 'BEGIN {print int(60 / i)}')
  for _ in $(seq 1 "$tries"); do
    found=$(find_window "$1")
    [ -n "$found" ] && { echo "$found"; return 0; }
    sleep "$interval"
  done
  return 1
}

# CPU time (user + system) of a running process, in ms: less disturbed by other load than the
# wall time.
cpu_ms() { awk -v hz="$(getconf CLK_TCK)" '{print int(($14 + $15) * 1000 / hz)}' "/proc/$1/stat"; }

starts="" dialog="" tool="" dialog_cpu="" tool_cpu=""
for ((r = 1; r <= runs; r++)); do
  s=$(now)
  QT_QPA_PLATFORM=xcb "$work/sorvane5" "$work/f" >"$work/app.log" 2>&1 &
  app_pid=$!
  main=$(wait_window "^Sorvane５$") || { echo "the dialog did not appear"; exit 1; }
  e=$(now)
  starts+="$(( (e - s) / 1000000 )) "
  xdotool windowfocus --sync "$main"
  xdotool type --delay 20 "abcdefgh"
  c=$(cpu_ms "$app_pid")
  s=$(now)
  xdotool key Return
  box=$(wait_window "^OK$" 0.05) || { echo "no result box"; exit 1; }
  e=$(now)
  dialog+="$(( (e - s) / 1000000 )) "
  dialog_cpu+="$(( $(cpu_ms "$app_pid") - c )) "
  xdotool windowfocus --sync "$box"
  xdotool key Return
  sleep 0.2
  xdotool windowfocus --sync "$main"
  xdotool key Escape
  wait "$app_pid" || true
  app_pid=""

  s=$(now)
  /usr/bin/time -f '%U %S' -o "$work/cpu" "$cli" encrypt "$work/f" --password-file "$work/pw" \
    >/dev/null 2>&1 || { echo "tool failed"; exit 1; }
  e=$(now)
  tool+="$(( (e - s) / 1000000 )) "
  tool_cpu+="$(awk '{print int(($1 + $2) * 1000)}' "$work/cpu") "
done

m() { tr ' ' '\n' <<<"$1" | grep . | median; }
echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores"
echo "date:    $(date -u '+%Y-%m-%d %H:%M UTC'), load $(cut -d' ' -f1-3 /proc/loadavg), $runs rounds"
echo "dialog start (process start to window shown): median $(m "$starts") ms  [$starts]"
awk -v d="$(m "$dialog")" -v t="$(m "$tool")" -v dl="$dialog" -v tl="$tool" 'BEGIN {
  printf "1 GiB whole-file run, wall: dialog %d ms [%s], tool %d ms [%s], dialog / tool %.2fx\n", d, dl, t, tl, d / t }'
awk -v d="$(m "$dialog_cpu")" -v t="$(m "$tool_cpu")" -v dl="$dialog_cpu" -v tl="$tool_cpu" 'BEGIN {
  printf "1 GiB whole-file run, CPU: dialog %d ms [%s], tool %d ms [%s], dialog / tool %.2fx\n", d, dl, t, tl, d / t }'
