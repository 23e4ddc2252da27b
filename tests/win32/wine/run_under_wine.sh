#!/usr/bin/env bash
# CTest's emulator for the Windows test programs (CMAKE_CROSSCOMPILING_EMULATOR
# of the mingw build): runs one under the project's private, headless Wine
# (scripts/lib/wine.sh), making the prefix on first use.
#
# A test that opens windows and asks CTest for a desktop (RESOURCE_GROUPS
# desktops:1, tests/win32/wine/desktops.json) runs in that desktop's prefix of
# its own: its own Wine server, so its own active window and focus, which no
# other test's windows can take. Without an allocation from CTest (ctest run
# without the resource file) such a test waits for the one shared desktop.
set -uo pipefail   # not -e: the Wine helpers of wine.sh may fail harmlessly
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
pushd "$root" >/dev/null
# shellcheck source=scripts/lib/wine.sh
source scripts/lib/wine.sh
popd >/dev/null

if [[ ${DM_WINE_DESKTOP:-} == own ]]; then
    desktop=shared
    if [[ ${CTEST_RESOURCE_GROUP_0_DESKTOPS:-} =~ id:([A-Za-z0-9]+) ]]; then
        desktop=${BASH_REMATCH[1]}
    fi
    export WINEPREFIX=$root/build/wine-desktops/$desktop
    wine_prepare_prefix
    # Its server, and Wine's services, with none of the test runner's pipes.
    wine_ensure_started
    if [[ $desktop == shared ]]; then
        exec flock --close "$WINEPREFIX.in-use" wine "$@"
    fi
    exec wine "$@"
fi

wine_prepare_prefix
exec wine "$@"
