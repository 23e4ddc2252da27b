#!/usr/bin/env bash
# Runs a Windows test program under Wine on a desktop of another DPI
# (96 is 100 %, 144 is 150 %, 192 is 200 %), and gives the desktop its 96 back
# afterwards. Wine reads the DPI when its server starts, so the server is
# restarted on both sides: CTest runs this test alone (RUN_SERIAL).
#   at_dpi.sh <dpi> <program.exe> [arguments...]
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
pushd "$root" >/dev/null
# shellcheck source=scripts/lib/wine.sh
source scripts/lib/wine.sh
popd >/dev/null
dpi=$1
shift

with_desktop_dpi() {  # with_desktop_dpi <dpi>
    wine_stop
    wine_reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f
    wine_stop
    wine_start
}
with_desktop_dpi "$dpi"
DM_EXPECTED_DPI=$dpi wine "$@"
status=$?
with_desktop_dpi 96
exit "$status"
