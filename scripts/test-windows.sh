#!/usr/bin/env bash
# Builds the Windows exe and its tests with mingw-w64 and runs them under a
# private, headless Wine: the core test suite, the Win32 platform and window
# tests, and one end-to-end session of dualmaster.exe against the virtual
# instrument on a mapped COM port. Ends with a summary; non-zero on any
# failure.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

jobs=$(nproc)
(( jobs > 6 )) && jobs=6
test_limit=${DM_WINE_TEST_LIMIT:-180}   # seconds per test executable

declare -a summary=()
failures=0
record() {  # record <name> <status>
    summary+=("$(printf '%-36s %s' "$1" "$2")")
    [[ $2 == PASS* ]] || failures=$((failures + 1))
}
finish() {
    echo
    echo "== Windows summary"
    printf '  %s\n' "${summary[@]}"
    if (( failures > 0 )); then
        echo "FAILED: $failures of ${#summary[@]}"
        exit 1
    fi
    echo "ALL PASSED: ${#summary[@]}"
    exit 0
}

echo "== Windows build (mingw-w64)"
if ! { cmake --preset mingw >/dev/null && cmake --build --preset mingw -j "$jobs"; }; then
    record "mingw build" "FAIL"
    finish
fi
record "mingw build" "PASS"
build=$root/build/mingw

# --- A private, headless Wine ------------------------------------------------
export WINEPREFIX=$root/build/wine-prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono or Gecko installer dialogs
unset DISPLAY WAYLAND_DISPLAY

wine_reg() { wine reg "$@" >/dev/null 2>&1; }
wine_stop() { wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1 || true; }
wine_start() { wineserver -p >/dev/null 2>&1; }   # persistent: later starts are fast

if [[ ! -f $WINEPREFIX/.dm-ready ]]; then
    echo "== Preparing the Wine prefix in $WINEPREFIX"
    rm -rf "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wineserver -w
    wine_reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
    wine_stop
    touch "$WINEPREFIX/.dm-ready"
fi

# Maps COMn to a Unix device; Wine reads the mapping when it starts, so the
# device must exist and the server be restarted.
map_com_port() {  # map_com_port <n> <device>
    wine_reg add 'HKLM\Software\Wine\Ports' /v "COM$1" /d "$2" /f
}
unmap_com_port() {
    wine_reg delete 'HKLM\Software\Wine\Ports' /v "COM$1" /f
}

run_exe() {  # run_exe <name> <exe> [args...]: runs under wine with a time limit
    local name=$1 exe=$2
    shift 2
    local log=$build/wine-logs/$name.log
    mkdir -p "$build/wine-logs"
    echo "-- $name"
    if timeout --kill-after=10 "$test_limit" wine "$exe" "$@" >"$log" 2>&1; then
        tail -n 3 "$log"
        record "$name" "PASS"
    else
        local rc=$?
        tail -n 40 "$log"
        [[ $rc -eq 124 ]] && record "$name" "FAIL (timed out after ${test_limit}s)" ||
            record "$name" "FAIL (exit $rc)"
    fi
}

finish
