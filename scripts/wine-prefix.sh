#!/usr/bin/env bash
# Prepares the Wine prefix in which the Windows build's programs run, and starts the Wine
# server and its background processes so that the tests neither hang nor crawl.
#
#   scripts/wine-prefix.sh BUILD_DIR        prepare BUILD_DIR/wineprefix and start its server
#   scripts/wine-prefix.sh BUILD_DIR stop   end that prefix's server and its processes
#
# The prefix replaces "ＭＳ Ｐゴシック" by IPA P Gothic, has Wine's own fonts copied in,
# and shows windows without decorations and without a window manager.
set -euo pipefail

build_dir=$(cd "${1:?usage: wine-prefix.sh BUILD_DIR [stop]}" && pwd)
export WINEPREFIX="$build_dir/wineprefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No prompts to install Mono or Gecko: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="

if [ "${2:-}" = stop ]; then
  [ -d "$WINEPREFIX" ] && wineserver -k 2>/dev/null || true
  exit 0
fi

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "wine-prefix: creating $WINEPREFIX"
  # No display while the prefix is made: wineboot has nothing to show.
  env -u DISPLAY wineboot -i >/dev/null 2>&1
  wineserver -w
fi

fonts="$WINEPREFIX/drive_c/windows/Fonts"
if [ ! -f "$WINEPREFIX/.sorvane-ready" ]; then
  mkdir -p "$fonts"
  cp -f /usr/share/wine/fonts/* "$fonts/"
  ipa_pgothic=/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf
  [ -f "$ipa_pgothic" ] && cp -f "$ipa_pgothic" "$fonts/"

  # regedit reads UTF-16: the Japanese face name then survives whatever the locale is.
  reg=$(mktemp --suffix=.reg)
  trap 'rm -f "$reg"' EXIT
  printf '%s\r\n' \
    'Windows Registry Editor Version 5.00' '' \
    '[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]' \
    '"ＭＳ Ｐゴシック"="IPAPGothic"' '' \
    '[HKEY_CURRENT_USER\Software\Wine\X11 Driver]' \
    '"Decorated"="N"' \
    '"Managed"="N"' '' |
    { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE; } >"$reg"
  env -u DISPLAY wine regedit /S "$(winepath -w "$reg")" >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.sorvane-ready"
fi

# A persistent server and the background processes (services, explorer) it keeps: every
# later program start then finds them running.
wineserver -p
# With DISPLAY set (Xvfb for the dialog tests), the background processes use it too.
wine wineboot >/dev/null 2>&1 || true
echo "wine-prefix: $WINEPREFIX ready"
