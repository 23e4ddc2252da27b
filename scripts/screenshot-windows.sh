#!/usr/bin/env bash
# Takes docs/screenshot-win32-100.png and docs/screenshot-win32-150.png: the
# exe as it starts, under Wine on a virtual display (Xvfb), at 96 and 144 DPI
# (100 % and 150 %). The tests' Wine prefix draws nothing (null driver), so
# the pictures come from a prefix of their own, build/wine-prefix-x11, with
# Wine's X11 driver. Wine draws the window's frame and title bar itself (no
# window manager runs), and "微软雅黑", which Wine lacks, and the caption's
# Chinese characters are drawn in WenQuanYi Micro Hei. Not part of the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/install-deps.sh build windows gui
jobs=$(nproc)
(( jobs > 6 )) && jobs=6
[[ -f build/mingw/build.ninja ]] || cmake --preset mingw >/dev/null
cmake --build --preset mingw --target dualmaster -j "$jobs" >/dev/null
exe=$root/build/mingw/frontends/win32/dualmaster.exe

export WINEPREFIX=$root/build/wine-prefix-x11
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono or Gecko installer dialogs
unset WAYLAND_DISPLAY

helpers=()
scratch=$(mktemp -d)
cleanup() {
  for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null || true; done
  wineserver -k >/dev/null 2>&1 || true
  for pid in "${helpers[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

# A display of its own, white, so that the window is all that is not white.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1600x1200x24 -wr -nolisten tcp >/dev/null 2>&1 &
helpers+=($!)
read -r -t 10 -u "$displayfd" number || { echo "screenshot: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$number"

wine_reg() { wine reg "$@" >/dev/null 2>&1; }
if [[ ! -f $WINEPREFIX/.dm-ready ]]; then
  echo "== Preparing the Wine prefix in $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  wineserver -w
  wine_reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f
  # The window's face, and the Chinese characters of the caption's Tahoma.
  for face in '微软雅黑' 'Microsoft YaHei'; do
    wine_reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
      /v "$face" /d 'WenQuanYi Micro Hei' /f
  done
  wine_reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
    /v Tahoma /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w
  touch "$WINEPREFIX/.dm-ready"
fi

shoot() {  # shoot <dpi> <picture>
  wine_reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w
  wine "$exe" >/dev/null 2>&1 &
  local program=$!
  sleep 8   # Wine's start, the port list, the first paint
  import -window root "$scratch/screen.png"
  kill "$program" 2>/dev/null || true
  wineserver -k >/dev/null 2>&1 || true
  wait "$program" 2>/dev/null || true
  convert "$scratch/screen.png" -trim +repage "$2"
  echo "screenshot: $2 ($(identify -format '%wx%h' "$2"), $1 dpi)"
}

shoot 96 docs/screenshot-win32-100.png
shoot 144 docs/screenshot-win32-150.png
wine_reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f
