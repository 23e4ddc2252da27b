#!/usr/bin/env bash
# Runs a Windows test program under Wine on a desktop of another DPI
# (96 is 100 %, 144 is 150 %, 192 is 200 %). Wine reads the DPI when its
# server starts, so each DPI has a prefix of its own (build/wine-desktops/dpi-N),
# whose server starts at that DPI: the test runs beside the others.
#   at_dpi.sh <dpi> <program.exe> [arguments...]
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
pushd "$root" >/dev/null
# shellcheck source=scripts/lib/wine.sh
source scripts/lib/wine.sh
popd >/dev/null
dpi=$1
shift

export WINEPREFIX=$root/build/wine-desktops/dpi-$dpi
wine_prepare_prefix
# Its DPI set once, under a lock of its own; the Wine server started for it
# is stopped before the lock is let go.
exec {held}>>"$WINEPREFIX.dpi-lock"
flock "$held"
if [[ ! -f $WINEPREFIX/.dm-dpi ]]; then
    wine_reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f
    wine_stop
    touch "$WINEPREFIX/.dm-dpi"
fi
exec {held}>&-
# Its server, and Wine's services, with none of the test runner's pipes.
wine_ensure_started
DM_EXPECTED_DPI=$dpi exec wine "$@"
