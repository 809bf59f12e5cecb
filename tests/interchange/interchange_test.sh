#!/usr/bin/env bash
# Files protected by the Linux sorvane5-cli open with the Windows sorvane5-cli.exe (under
# Wine) and the other way round, for single files and folders, with an ASCII password and a
# password of four kanji (eight CP932 bytes). Both builds must also make the very same
# protected bytes from the same file and password. The Windows tool's other ways of taking the
# password (a file with CRLF line ends, standard input as a pipe, a file that cannot be read)
# are checked against the Linux tool in the same way.
#
#   interchange_test.sh LINUX_CLI WINDOWS_BUILD_DIR
#
# Exits 77 (skipped) when the Windows build or Wine is missing.
set -euo pipefail

linux_cli=$1
win_build=$(cd "$2" 2>/dev/null && pwd) || win_build=$2
win_cli="$win_build/bin/sorvane5-cli.exe"

if [ ! -x "$(command -v wine || true)" ]; then
  echo "SKIP: Wine is not installed (scripts/setup.sh installs it)"
  exit 77
fi
if [ ! -f "$win_cli" ] || [ ! -f "$win_build/wineprefix/system.reg" ]; then
  echo "SKIP: no Windows build with its Wine prefix in $win_build (scripts/test.sh makes both)"
  exit 77
fi

export WINEPREFIX="$win_build/wineprefix" WINEDEBUG=-all

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The Linux file system is drive Z: under Wine.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

linux() { "$linux_cli" "$1" --password-file "$2" "$3"; }
windows() { wine "$win_cli" "$1" --password-file "$(windows_path "$2")" "$(windows_path "$3")"; }

failures=0
check_same() {  # check_same WHAT EXPECTED ACTUAL
  if cmp -s "$2" "$3"; then
    echo "ok: $1"
  else
    echo "FAILED: $1 ($2 and $3 differ)"
    failures=$((failures + 1))
  fi
}
check_differs() {
  if cmp -s "$2" "$3"; then
    echo "FAILED: $1 (not protected)"
    failures=$((failures + 1))
  fi
}

printf 'Passw0rd\n' >"$work/ascii.pw"
printf '漢字暗号\n' >"$work/kanji.pw"

mkdir -p "$work/plain/sub フォルダ"
head -c 1300000 /dev/urandom >"$work/plain/big.bin"
printf '報告書の中身です。\r\n' >"$work/plain/報告書.txt"
: >"$work/plain/empty"
head -c 5000 /dev/urandom >"$work/plain/sub フォルダ/deep.dat"

for pw in ascii kanji; do
  for file in big.bin 報告書.txt; do
    # Protected by each build from the same bytes: identical results.
    cp "$work/plain/$file" "$work/by-linux"
    cp "$work/plain/$file" "$work/by-windows"
    linux encrypt "$work/$pw.pw" "$work/by-linux" >/dev/null
    windows encrypt "$work/$pw.pw" "$work/by-windows" >/dev/null
    check_differs "$file protected on Linux ($pw)" "$work/plain/$file" "$work/by-linux"
    check_same "$file protected alike by both builds ($pw)" "$work/by-linux" "$work/by-windows"
    # Each build restores what the other protected.
    windows decrypt "$work/$pw.pw" "$work/by-linux" >/dev/null
    linux decrypt "$work/$pw.pw" "$work/by-windows" >/dev/null
    check_same "$file: Linux -> Windows ($pw)" "$work/plain/$file" "$work/by-linux"
    check_same "$file: Windows -> Linux ($pw)" "$work/plain/$file" "$work/by-windows"
    rm -f "$work/by-linux" "$work/by-windows"
  done
done

# Whole folders, both ways, with the kanji password.
cp -r "$work/plain" "$work/tree"
linux encrypt "$work/kanji.pw" "$work/tree" >/dev/null
check_differs "folder protected on Linux" "$work/plain/big.bin" "$work/tree/big.bin"
windows decrypt "$work/kanji.pw" "$work/tree" >/dev/null
if diff -r "$work/plain" "$work/tree" >/dev/null; then echo "ok: folder Linux -> Windows"; else
  echo "FAILED: folder Linux -> Windows"; failures=$((failures + 1)); fi
windows encrypt "$work/kanji.pw" "$work/tree" >/dev/null
check_differs "folder protected on Windows" "$work/plain/big.bin" "$work/tree/big.bin"
linux decrypt "$work/kanji.pw" "$work/tree" >/dev/null
if diff -r "$work/plain" "$work/tree" >/dev/null; then echo "ok: folder Windows -> Linux"; else
  echo "FAILED: folder Windows -> Linux"; failures=$((failures + 1)); fi

# The wrong password is refused on the other side too, and the file stays as it was.
cp "$work/plain/big.bin" "$work/guarded"
linux encrypt "$work/kanji.pw" "$work/guarded" >/dev/null
cp "$work/guarded" "$work/guarded.before"
if windows decrypt "$work/ascii.pw" "$work/guarded" >/dev/null 2>&1; then
  echo "FAILED: the Windows build took the wrong password"; failures=$((failures + 1))
fi
check_same "wrong password leaves the file as it was" "$work/guarded.before" "$work/guarded"

# The Windows tool's password from a CRLF file and from standard input (a pipe, with and
# without a line end): the Linux tool restores what it protected with the same password.
printf 'Passw0rd\r\nanything after the line\r\n' >"$work/crlf.pw"
for source in crlf-file pipe pipe-without-line-end; do
  cp "$work/plain/報告書.txt" "$work/input"
  case $source in
    crlf-file) windows encrypt "$work/crlf.pw" "$work/input" >/dev/null ;;
    *)
      line_end='\n'; [ "$source" = pipe ] || line_end=''
      printf "Passw0rd$line_end" | wine "$win_cli" encrypt "$(windows_path "$work/input")" >/dev/null ;;
  esac
  check_differs "protected with the password from $source" "$work/plain/報告書.txt" "$work/input"
  linux decrypt "$work/ascii.pw" "$work/input" >/dev/null
  check_same "password from $source is the password of the line" "$work/plain/報告書.txt" \
    "$work/input"
done

# A password file that cannot be read: usage status 2, the file's name and the system's reason,
# and the target untouched.
cp "$work/plain/報告書.txt" "$work/untouched"
set +e
message=$(wine "$win_cli" encrypt --password-file "$(windows_path "$work/missing.pw")" \
  "$(windows_path "$work/untouched")" 2>&1 >/dev/null)
status=$?
set -e
if [ "$status" -eq 2 ] && [[ $message == *"パスワードファイルを読み込めません"*missing.pw*"("*")"* ]]; then
  echo "ok: unreadable password file refused"
else
  echo "FAILED: unreadable password file: status $status, message: $message"
  failures=$((failures + 1))
fi
check_same "unreadable password file leaves the target as it was" "$work/plain/報告書.txt" \
  "$work/untouched"

[ "$failures" -eq 0 ]
