#!/usr/bin/env bash
# scripts/check_layers.py: the repository passes, and a tree with an include that goes up or
# sideways is refused, naming the file and line.
set -euo pipefail
check="$1"
repository="$2"

python3 "$check" "$repository"

tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/platform" "$tree/files" "$tree/ui/qt" "$tree/ui/win32" "$tree/tests"
printf '#include "platform/system.h"\n' >"$tree/files/down.cpp"
printf '#include "ui/qt/main_dialog.h"\n' >"$tree/tests/anything.cpp"
python3 "$check" "$tree"  # downward and test includes pass

expect_refused() {  # FILE INCLUDE
  rm -f "$tree"/files/up.cpp "$tree"/ui/qt/side.cpp
  printf '// a comment\n#include "%s"\n' "$2" >"$tree/$1"
  if output="$(python3 "$check" "$tree" 2>&1)"; then
    echo "not refused: $1 including $2" >&2
    exit 1
  fi
  grep -q "^$1:2: " <<<"$output" || { echo "no file and line in: $output" >&2; exit 1; }
}
expect_refused files/up.cpp ui/my_dlg.h
expect_refused files/up.cpp resources/texts.h
expect_refused ui/qt/side.cpp ui/win32/win32_view.h
echo "ok"
