#!/usr/bin/env bash
# Sets up, builds and runs every test suite: the Linux ones, then the Windows ones (the
# cross build in build-win/, run under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
# Includes point down the layers; fails before the long builds.
python3 scripts/check_layers.py
# Every C++ file as .clang-format lays it out.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

# The Windows build comes first: the Linux interchange test runs its sorvane5-cli.exe.
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-win
bash scripts/wine-prefix.sh build-win
trap 'bash scripts/wine-prefix.sh build-win stop' EXIT

status=0
ctest --test-dir build --output-on-failure -j2 --timeout 600 || status=$?
ctest --test-dir build-win --output-on-failure -j2 --timeout 600 || status=$?
exit "$status"
