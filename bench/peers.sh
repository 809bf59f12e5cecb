#!/usr/bin/env bash
# Times sorvane5-cli against other commands that rewrite a file with a cipher, on the same
# machine in the same run: a 1 GiB file in place (every output made durable, for fairness)
# and a tree of 10,000 files of 10 KB. Commands run alternately, RUNS rounds each; the script
# prints each command's median wall time and its ratio to ours (above 1: slower than ours).
#
#   bench/peers.sh [RUNS]        RUNS defaults to 3; needs root (or sudo) to install peers.
#
# Peers come from Debian's packages: openssl, gnupg, age, ccrypt. Work files go to a scratch
# folder inside build-bench/, on the same file system as the repository (SORVANE_BENCH_DIR
# overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
runs=${1:-3}

SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
need=()
for p in openssl gnupg age ccrypt; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if ((${#need[@]})); then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

build="$repo/build-bench"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVANE_BUILD_QT=OFF \
  -DSORVANE_BUILD_TESTS=OFF -DSORVANE_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target sorvane5-cli sorvane_bench -j2 >/dev/null
cli="$build/bin/sorvane5-cli"

work=$(mktemp -d "${SORVANE_BENCH_DIR:-$build}/peers.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'Passw0rd\n' > pw
age-keygen -o age.key 2>/dev/null
recipient=$(age-keygen -y age.key)

echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores"
echo "date:    $(date -u '+%Y-%m-%d %H:%M UTC'), kernel $(uname -r), $runs rounds"
echo
echo "transform, 1 MiB in place (bytes per second):"
"$build/bin/sorvane_bench" --benchmark_filter='/1048576$' --benchmark_min_time=0.5 2>/dev/null |
  awk '/^BM_/ {for (i = 1; i <= NF; i++) if ($i ~ /bytes_per_second/) {sub("bytes_per_second=", "", $i); printf "  %-34s %s\n", $1, $i}}'

# Each file command rewrites ./f in place; the peers write f.new, make it durable, and move
# it over f, the least any work-file design can do.
file_commands=(
  "ours|$cli encrypt f --password-file pw"
  "dd+mv|dd if=f of=f.new bs=1M conv=fdatasync status=none && mv f.new f"
  "openssl|openssl enc -aes-128-ctr -pbkdf2 -pass file:pw -in f -out f.new && sync f.new && mv f.new f"
  "gpg|gpg --batch --yes --quiet --pinentry-mode loopback --passphrase-file pw --symmetric --compress-algo none -o f.new f && sync f.new && mv f.new f"
  "age|age -r $recipient -o f.new f && sync f.new && mv f.new f"
  "ccrypt|ccrypt -e -f -k pw f && sync f.cpt && mv f.cpt f"
)
# Each tree command works on ./t, laid anew from ./pristine before every run (not timed).
tree_commands=(
  "ours|$cli encrypt t --password-file pw"
  "ccrypt -r (no sync)|ccrypt -e -r -f -k pw t"
)

now() { date +%s%N; }
median() { sort -n | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

# run_set NAME PREPARE COMMANDS...: RUNS rounds, each command once per round, in turn.
run_set() {
  local title=$1 prepare=$2; shift 2
  local -a cmds=("$@")
  declare -A times=()
  for ((r = 1; r <= runs; r++)); do
    for entry in "${cmds[@]}"; do
      local name=${entry%%|*} cmd=${entry#*|}
      eval "$prepare"
      local s; s=$(now)
      eval "$cmd" >/dev/null 2>&1 || { echo "FAILED: $name" >&2; exit 1; }
      local e; e=$(now)
      times[$name]+="$(( (e - s) / 1000000 )) "
    done
  done
  local ours; ours=$(tr ' ' '\n' <<<"${times[ours]}" | grep . | median)
  echo
  echo "$title (median of $runs, ms; ratio = command / ours)"
  for entry in "${cmds[@]}"; do
    local name=${entry%%|*}
    local m; m=$(tr ' ' '\n' <<<"${times[$name]}" | grep . | median)
    awk -v n="$name" -v m="$m" -v o="$ours" 'BEGIN {printf "  %-22s %9.0f ms  %6.2fx\n", n, m, m / o}'
  done
}

head -c $((1 << 30)) /dev/urandom > f
sync
run_set "1 GiB file, in place, durable" ":" "${file_commands[@]}"
rm -f f f.new f.cpt

mkdir pristine
for d in $(seq 0 9); do
  mkdir "pristine/d$d"
  for i in $(seq 0 999); do head -c 10240 /dev/urandom > "pristine/d$d/f$i"; done
done
sync
run_set "10,000 files of 10 KB" "rm -rf t; cp -a pristine t; sync" "${tree_commands[@]}"
