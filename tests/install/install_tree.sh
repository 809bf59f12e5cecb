#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: the installed tree holds both programs and every
# file of the desktop integration, the desktop entry and the AppStream metainfo validate, the
# man pages render without a warning, the bash completion completes, and the installed
# command-line tool round-trips a file.
#
#   install_tree.sh BUILD_DIR
source "$(dirname "$0")/common.sh"
build=${1:?usage: install_tree.sh BUILD_DIR}
need_tools desktop-file-validate appstreamcli man

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install: $(cat "$work/install.log")"

expected=(
  bin/sorvane5 bin/sorvane5-cli
  share/applications/sorvane5.desktop
  share/metainfo/org.sorvane5.sorvane5.metainfo.xml
  share/icons/hicolor/16x16/apps/sorvane5.png share/icons/hicolor/32x32/apps/sorvane5.png
  share/icons/hicolor/48x48/apps/sorvane5.png share/icons/hicolor/256x256/apps/sorvane5.png
  share/icons/hicolor/scalable/apps/sorvane5.svg
  share/man/man1/sorvane5.1.gz share/man/man1/sorvane5-cli.1.gz
  share/man/ja/man1/sorvane5.1.gz share/man/ja/man1/sorvane5-cli.1.gz
  share/bash-completion/completions/sorvane5-cli
  share/kio/servicemenus/sorvane5.desktop
  share/doc/sorvane5/README.md share/doc/sorvane5/copyright share/doc/sorvane5/changelog.gz
)
for file in "${expected[@]}"; do
  [ -f "$prefix/$file" ] || fail "not installed: $file"
done
for program in sorvane5 sorvane5-cli; do
  [ -x "$prefix/bin/$program" ] || fail "$program is not executable"
done

# The desktop entry opens files and folders; the validators find no error and no warning
# (desktop-file-validate's hints are suggestions).
desktop="$prefix/share/applications/sorvane5.desktop"
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
out=$(grep -v ': hint: ' <<<"$out" || true)
[ -z "$out" ] || fail "desktop-file-validate warns: $out"
grep -q '^MimeType=.*inode/directory' "$desktop" || fail "the desktop entry does not open folders"
grep -q '^Exec=sorvane5 %f$' "$desktop" || fail "the desktop entry does not pass the path"
out=$(appstreamcli validate --no-net "$prefix/share/metainfo/org.sorvane5.sorvane5.metainfo.xml" 2>&1) ||
  fail "appstreamcli validate: $out"

# Man pages as lintian checks them: groff's warnings are errors.
for page in "$prefix"/share/man/man1/*.gz "$prefix"/share/man/ja/man1/*.gz; do
  out=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$out" ] || fail "$page: $out"
  [ "$(zcat "$page" | LC_ALL=C.UTF-8 man -l - 2>/dev/null | wc -l)" -gt 20 ] || fail "$page renders empty"
done

# The completion: the commands first, then the options.
complete_words() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1));
           _sorvane5_cli; echo "${COMPREPLY[*]}"' _ "$prefix/share/bash-completion/completions/sorvane5-cli" "$@"
}
[ "$(complete_words sorvane5-cli de)" = decrypt ] || fail "completion of a command"
[ "$(complete_words sorvane5-cli --pa)" = --password-file ] || fail "completion of an option"
[ "$(complete_words sorvane5-cli encrypt zz-no-such)" = "" ] || fail "completion after the command"

# The installed tool works on its own.
make_target "$work/data.bin"
printf 'abcdefgh\n' >"$work/pw"
"$prefix/bin/sorvane5-cli" --quiet --password-file "$work/pw" encrypt "$work/data.bin" || fail "encrypt"
cmp -s "$work/data.bin" "$work/original" && fail "encrypt changed nothing"
"$prefix/bin/sorvane5-cli" --quiet --password-file "$work/pw" decrypt "$work/data.bin" || fail "decrypt"
cmp -s "$work/data.bin" "$work/original" || fail "the round trip changed the file"
echo "PASSED: installed tree, validators, man pages, completion, round trip"
