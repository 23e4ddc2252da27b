#!/usr/bin/env bash
# The README's run command: installs what the tool needs, builds it if needed
# and starts the window.
# - No serial device attached (no /dev/ttyUSB*, /dev/ttyACM*): the virtual
#   instrument runs beside the window, always in its setting mode, and is
#   listed as a port, so that connect, read and write work at once. It stops
#   when the window closes. DM_INSTRUMENT=0 never starts it; DM_INSTRUMENT=1
#   always does.
# - No display ($DISPLAY and $WAYLAND_DISPLAY empty): the window runs on a
#   virtual X display (Xvfb); one line says which, and how to take a picture
#   of it. Ctrl+C ends the run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build qt gui

build=build/default
[[ -f $build/build.ninja ]] || cmake --preset default >/dev/null
cmake --build --preset default --target dualmaster dualmaster-instrument -j "$(nproc)" >/dev/null

program=$build/frontends/qt/window/dualmaster
instrument=$build/tools/virtual_instrument/dualmaster-instrument
helpers=()
cleanup() {
  for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${helpers[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  exec {displayfd}<> <(:)
  Xvfb -displayfd "$displayfd" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  helpers+=($!)
  read -r -t 10 -u "$displayfd" number || { echo "run: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$number"
  echo "run: no display here, so the window runs on the virtual display $DISPLAY;" \
    "look at it with: DISPLAY=$DISPLAY import -window root shot.png (Ctrl+C ends the run)"
fi

attached() { compgen -G '/dev/ttyUSB*' >/dev/null || compgen -G '/dev/ttyACM*' >/dev/null; }
start_instrument=false
case ${DM_INSTRUMENT:-auto} in
  1) start_instrument=true ;;
  0) ;;
  *) attached || start_instrument=true ;;
esac
if $start_instrument; then
  exec {instrument_out}<> <(:)
  # --setting-window 0: it accepts the connection whenever asked, not only in
  # the first seconds after power-up as the real one does.
  "$instrument" --setting-window 0 >&"$instrument_out" 2>/dev/null &
  helpers+=($!)
  port=""
  while read -r -t 10 -u "$instrument_out" line; do
    [[ $line == link:* ]] && port=${line##*(} && port=${port%)}
    [[ $line == ready ]] && break
  done
  [[ -n $port ]] || { echo "run: the virtual instrument did not start" >&2; exit 1; }
  echo "run: no serial device attached; the virtual instrument is $port in the port list"
fi

"$program"
