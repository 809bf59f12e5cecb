#!/usr/bin/env bash
# Builds the fuzzers with clang (libFuzzer and AddressSanitizer) in a build folder of their
# own, then runs each for a fixed time, starting from its kept corpus in corpus/<target>:
# every kept input is run first, so each is a regression case. New inputs found on the way
# go to a scratch folder; a failing input is kept in the build folder (crash-*, leak-*).
#
# usage: run_fuzz.sh BUILD_FOLDER [SECONDS_PER_TARGET]
# Exits 77 (skipped) when clang or its libFuzzer runtime is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: run_fuzz.sh BUILD_FOLDER [SECONDS]}
seconds=${2:-20}

if ! command -v clang++ >/dev/null; then
  echo "SKIP: clang++ is not installed"
  exit 77
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
  >"$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null; then
  echo "SKIP: clang++ cannot link libFuzzer (libclang-rt-14-dev missing?)"
  exit 77
fi

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target profile_fuzz decrypt_fuzz

for target in profile_fuzz decrypt_fuzz; do
  found="$probe/$target"
  mkdir -p "$found"
  echo "== $target: ${seconds}s over $(ls "$here/corpus/$target" | wc -l) kept inputs"
  "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -error_exitcode=1 \
    -artifact_prefix="$build/" "$found" "$here/corpus/$target"
done
