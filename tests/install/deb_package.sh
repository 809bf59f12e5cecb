#!/usr/bin/env bash
# The Debian package: built by CPack, checked by lintian (no error; warnings are printed),
# then installed on this machine with apt-get, where the installed tool round-trips a file
# and the installed dialog starts, and, run as root from /usr/bin, keeps the last path in
# $XDG_CONFIG_HOME/sorvane5/zqa.dat and never beside itself. The package is removed again at
# the end, whatever happened.
#
#   deb_package.sh BUILD_DIR
#
# Skipped when not root, or when a sorvane5 package is installed already (it is not the
# test's to replace).
source "$(dirname "$0")/common.sh"
build=${1:?usage: deb_package.sh BUILD_DIR}
need_tools cpack dpkg-deb dpkg-shlibdeps lintian apt-get Xvfb xdotool
[ "$(id -u)" -eq 0 ] || skip "installing the package needs root"
if dpkg-query -W -f='${Status}' sorvane5 2>/dev/null | grep -q "ok installed"; then
  skip "a sorvane5 package is installed on this machine already"
fi

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$work/cpack.log")"
debs=("$work"/pkg/sorvane5_*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no sorvane5_*.deb: $(ls "$work/pkg")"
deb=${debs[0]}

# The control data: what dpkg-shlibdeps found and what the programs start at run time.
control=$(dpkg-deb -f "$deb")
echo "$control"
depends=$(dpkg-deb -f "$deb" Depends)
for dependency in libqt6widgets6 libc6 xdg-utils fonts-ipafont-gothic qt6-qpa-plugins; do
  [[ $depends == *"$dependency"* ]] || fail "Depends lacks $dependency: $depends"
done
[ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "the section is not utils"
dpkg-deb -c "$deb" >"$work/contents"
grep -q ' \./usr/bin/sorvane5-cli$' "$work/contents" || fail "the package lacks /usr/bin/sorvane5-cli"

# lintian: errors fail the test; warnings and the rest are shown.
lintian --fail-on error --info --display-level ">=info" "$deb" >"$work/lintian.log" 2>&1 || {
  cat "$work/lintian.log"
  fail "lintian found errors"
}
echo "lintian:"
cat "$work/lintian.log"

# Installed for real, and removed on every way out. Everything it depends on is installed by
# scripts/setup.sh, so apt has nothing to fetch.
at_exit "apt-get remove --purge -y -qq -o DPkg::Lock::Timeout=300 sorvane5 >/dev/null 2>&1"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  -o DPkg::Lock::Timeout=300 "$deb" >"$work/apt.log" 2>&1 || fail "apt-get install: $(cat "$work/apt.log")"
[ -x /usr/bin/sorvane5 ] && [ -x /usr/bin/sorvane5-cli ] || fail "the programs are not in /usr/bin"

make_target "$work/data.bin"
printf 'abcdefgh\n' >"$work/pw"
/usr/bin/sorvane5-cli --quiet --password-file "$work/pw" encrypt "$work/data.bin" || fail "encrypt"
cmp -s "$work/data.bin" "$work/original" && fail "encrypt changed nothing"
/usr/bin/sorvane5-cli --quiet --password-file "$work/pw" decrypt "$work/data.bin" || fail "decrypt"
cmp -s "$work/data.bin" "$work/original" || fail "the round trip changed the file"

# The dialog starts on the path, and Alt+F4 (a close request) stores the path in the user's
# configuration folder, which it makes.
start_display
export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME"
QT_QPA_PLATFORM=xcb /usr/bin/sorvane5 "$work/data.bin" >"$work/dialog.log" 2>&1 &
dialog_pid=$!
at_exit "kill $dialog_pid 2>/dev/null"
window=$(find_window "Sorvane５")
xdotool windowfocus --sync "$window"
xdotool key alt+F4
wait_end "$dialog_pid" "the installed dialog"
settings="$XDG_CONFIG_HOME/sorvane5/zqa.dat"
[ -f "$settings" ] || fail "no $settings after the close: $(cat "$work/dialog.log")"
tr -d '\r' <"$settings" | grep -qxF "DefaultFilePath=$work/data.bin" || fail "$settings holds: $(cat "$settings")"
[ ! -e /usr/bin/zqa.dat ] || fail "the installed dialog wrote /usr/bin/zqa.dat"
echo "PASSED: package, lintian, apt-get install, round trip, dialog and its settings"
