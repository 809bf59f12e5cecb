#!/usr/bin/env bash
# Times sorvane5-cli against commands that do the same rewrite in place but promise nothing
# (no transform, no guard against other programs, and where named no durability), on the
# same machine in the same run:
#   - a 1 GiB file in place, durable: `dd bs=1M conv=fdatasync` + `mv` + `sync .`, so that
#     the rename is on the device too, as ours flushes the folder after its rename (`sync`
#     with a folder operand opens it and calls fsync on it: GNU coreutils 8.24 and later,
#     checked with strace on 9.1; older ones ignore the operand and sync everything);
#   - the same file on the RAM disk /dev/shm, where no disk bounds anything: `cp` + `mv`;
#   - a tree of 10,000 files of 10 KB: every file copied beside itself and renamed over
#     itself without any flush (bench/rewrite_baseline.cpp, one process), and the whole
#     tree copied with `cp -a`, the old tree removed and the copy renamed into its place.
# Commands run alternately, RUNS rounds each; the script prints each command's median wall
# time and its ratio to ours (above 1: slower than ours), then the system calls per file of
# ours and of the copy-and-rename loop on a small tree (strace -c, when strace is present).
# For the RAM-disk case one more line gives each command's median processor time (user and
# system, all its processes and threads): on a machine shared with other work, where a
# second core is not always free, it tells the cost apart from the waiting.
#
#   bench/peers.sh [RUNS] [tree]   RUNS defaults to 3; with `tree`, only the tree case and
#                                  the system calls per file.
#
# Work files go to a scratch folder inside build-bench/, on the same file system as the
# repository (SORVANE_BENCH_DIR overrides it); the RAM-disk case to /dev/shm.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
runs=${1:-3}
only=${2:-}

build="$repo/build-bench"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVANE_BUILD_QT=OFF \
  -DSORVANE_BUILD_TESTS=OFF -DSORVANE_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target sorvane5-cli sorvane_bench rewrite_baseline -j2 >/dev/null
cli="$build/bin/sorvane5-cli"
baseline="$build/bin/rewrite_baseline"

work=$(mktemp -d "${SORVANE_BENCH_DIR:-$build}/peers.XXXXXX")
ram=$(mktemp -d /dev/shm/sorvane-peers.XXXXXX)
trap 'rm -rf "$work" "$ram"' EXIT
cd "$work"
printf 'Passw0rd\n' > pw

echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores"
echo "date:    $(date -u '+%Y-%m-%d %H:%M UTC'), kernel $(uname -r), $runs rounds"
echo "load:    $(cut -d' ' -f1-3 /proc/loadavg)"
if [[ $only != tree ]]; then
echo
echo "transform, 1 MiB in place (bytes per second):"
"$build/bin/sorvane_bench" --benchmark_filter='/1048576$' --benchmark_min_time=0.5 2>bench.err |
  awk '/^BM_/ {for (i = 1; i <= NF; i++) if ($i ~ /bytes_per_second/) {sub("bytes_per_second=", "", $i); printf "  %-34s %s\n", $1, $i}}'
echo "  kernel the dispatch chose: $(sed -n 's/^dispatch: //p' bench.err)"
fi

# Each file command rewrites ./f in place; ours alternates encrypt and decrypt, so that the
# file keeps its size from round to round.
file_commands=(
  "ours|$cli encrypt f --password-file $work/pw && $cli decrypt f --password-file $work/pw"
  "dd+mv+sync (durable)|for i in 1 2; do dd if=f of=f.new bs=1M conv=fdatasync status=none && mv f.new f && sync .; done"
)
ram_commands=(
  "ours|$cli encrypt f --password-file $work/pw && $cli decrypt f --password-file $work/pw"
  "cp+mv|for i in 1 2; do cp f f.new && mv f.new f; done"
)
# Each tree command works on ./t, laid anew from ./pristine before every run (not timed).
tree_commands=(
  "ours|$cli encrypt t --password-file pw"
  "copy+rename (no sync)|$baseline t"
  "cp -a+rm+mv (no sync)|cp -a t t.new && rm -rf t && mv t.new t"
)

now() { date +%s%N; }
TIMEFORMAT='%3U %3S'  # what bash's `time` gives: user and system seconds of the command
median() { sort -n | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

# run_set NAME PREPARE COMMANDS...: RUNS rounds, each command once per round, in turn; the
# command that goes first turns from round to round, so that none always pays for what the
# one before it left (a removed tree's discards, a cold cache). With cpu_line=1, also the
# line of processor times.
run_set() {
  local title=$1 prepare=$2; shift 2
  local -a cmds=("$@")
  declare -A times=() cpus=()
  for ((r = 1; r <= runs; r++)); do
    for ((i = 0; i < ${#cmds[@]}; i++)); do
      local entry=${cmds[$(((i + r - 1) % ${#cmds[@]}))]}
      local name=${entry%%|*} cmd=${entry#*|}
      eval "$prepare"
      local s; s=$(now)
      local ok=1
      { time eval "$cmd" >/dev/null 2>&1 || ok=0; } 2>cpu.txt
      local e; e=$(now)
      ((ok)) || { echo "FAILED: $name" >&2; exit 1; }
      times[$name]+="$(( (e - s) / 1000000 )) "
      cpus[$name]+="$(awk '{printf "%d", ($1 + $2) * 1000}' cpu.txt) "
    done
  done
  local ours; ours=$(tr ' ' '\n' <<<"${times[ours]}" | grep . | median)
  echo
  echo "$title (median of $runs, ms; ratio = ours / command, goal <= 1.0)"
  for entry in "${cmds[@]}"; do
    local name=${entry%%|*}
    local m; m=$(tr ' ' '\n' <<<"${times[$name]}" | grep . | median)
    awk -v n="$name" -v m="$m" -v o="$ours" 'BEGIN {printf "  %-24s %9.0f ms  %6.2fx\n", n, m, o / m}'
  done
  if [[ ${cpu_line:-0} == 1 ]]; then
    local line="  processor time (user+system, median):"
    for entry in "${cmds[@]}"; do
      local name=${entry%%|*}
      line+=" $name $(tr ' ' '\n' <<<"${cpus[$name]}" | grep . | median) ms;"
    done
    echo "${line%;}"
  fi
}

if [[ $only != tree ]]; then
head -c $((1 << 30)) /dev/urandom > f
sync
run_set "1 GiB file, in place, durable (twice: encrypt, decrypt)" ":" "${file_commands[@]}"
rm -f f f.new

(cd "$ram" && head -c $((1 << 30)) /dev/urandom > f)
cd "$ram"
cpu_line=1 run_set "1 GiB file on /dev/shm, in place (twice: encrypt, decrypt)" ":" "${ram_commands[@]}"
rm -f f f.new
cd "$work"
fi

mkdir pristine
for d in $(seq 0 9); do
  mkdir "pristine/d$d"
  for i in $(seq 0 999); do head -c 10240 /dev/urandom > "pristine/d$d/f$i"; done
done
sync
# The tree is laid anew before each run, then the removal's and the copy's writes are let
# settle (on a file system mounted with `discard` the removal frees blocks for a while).
run_set "10,000 files of 10 KB" "rm -rf t t.new; cp -a pristine t; sync; sleep 2; sync" \
  "${tree_commands[@]}"

if command -v strace >/dev/null; then
  # System calls per file on a tree of 1,000 files (process start and end included).
  rm -rf t && mkdir t && cp -a pristine/d0/. t/
  echo
  echo "system calls per file, 1,000 files of 10 KB (strace -c -f):"
  for entry in "ours|$cli encrypt t --password-file pw" "copy+rename|$baseline t"; do
    name=${entry%%|*}
    eval "strace -f -c -o calls.txt ${entry#*|}" >/dev/null 2>&1
    awk -v n="$name" '$NF == "total" {printf "  %-24s %6.1f\n", n, $4 / 1000}' calls.txt
  done
fi
