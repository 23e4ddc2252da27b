#!/usr/bin/env bash
# Takes docs/screenshot.png: the window on a virtual display (Xvfb), connected
# to the virtual instrument, its parameters read. A stand-in user
# (dualmaster-screenshot, the program with a driver that is not shipped)
# chooses the instrument's port, connects, reads, and saves the window as the
# program draws it; there is no window manager on the virtual display, so the
# picture shows the window's inside without a title bar.
#
#   scripts/screenshot.sh                 docs/screenshot.png, at 100 %
#   scripts/screenshot.sh --scale 150     docs/screenshot-qt-150.png: the window
#                                         under Qt's own scaling (QT_SCALE_FACTOR
#                                         1.5), the picture in device pixels
set -euo pipefail
cd "$(dirname "$0")/.."

output=docs/screenshot.png
factor=1
if [[ ${1:-} == --scale ]]; then
  percent=${2:?"usage: $0 [--scale PERCENT]"}
  [[ $percent =~ ^[1-9][0-9]{2}$ ]] || { echo "screenshot: the scale is a percentage, 100 to 999" >&2; exit 2; }
  output=docs/screenshot-qt-$percent.png
  factor=$((percent / 100)).$(printf '%02d' $((percent % 100)))
elif [[ $# -gt 0 ]]; then
  echo "usage: $0 [--scale PERCENT]" >&2
  exit 2
fi

scripts/install-deps.sh build qt gui
build=build/default
[[ -f $build/build.ninja ]] || cmake --preset default >/dev/null
jobs=$(nproc)
(( jobs > 6 )) && jobs=6
cmake --build --preset default --target dualmaster-screenshot dualmaster-instrument \
  -j "$jobs" >/dev/null

helpers=()
scratch=$(mktemp -d)
cleanup() {
  for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${helpers[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

# A display and a port folder of its own: a running tool or instrument of the
# user's is neither seen nor disturbed.
exec {displayfd}<> <(:)
# Room for the window at twice its size.
Xvfb -displayfd "$displayfd" -screen 0 1280x960x24 -nolisten tcp >/dev/null 2>&1 &
helpers+=($!)
read -r -t 10 -u "$displayfd" number || { echo "screenshot: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$number" QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$scratch/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

exec {instrument_out}<> <(:)
"$build/tools/virtual_instrument/dualmaster-instrument" --setting-window 0 \
  >&"$instrument_out" 2>"$scratch/instrument.log" &
helpers+=($!)
port=""
while read -r -t 10 -u "$instrument_out" line; do
  [[ $line == link:* ]] && port=${line##*(COM} && port=${port%)}
  [[ $line == ready ]] && break
done
[[ -n $port ]] || { echo "screenshot: the virtual instrument did not start" >&2; exit 1; }

DM_SCREENSHOT_PORT=$port QT_SCALE_FACTOR=$factor timeout 60 \
  "$build/frontends/qt/window/dualmaster-screenshot" "$output"
echo "screenshot: $output"
