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
    echo "windows: $(( ${#summary[@]} - failures )) passed, $failures failed"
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
source scripts/lib/wine.sh
wine_prepare_prefix

run_exe() {  # run_exe <name> <exe> [args...]: runs under wine with a time limit
    local name=$1 exe=$2
    shift 2
    local log=$build/wine-logs/${name//[^A-Za-z0-9_.-]/_}.log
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

# --- The lines: a loop-back for the channel tests, the virtual instrument for
# the session. Both exist before Wine's server starts, which maps them.
instrument=$root/build/default/tools/virtual_instrument/dualmaster-instrument
if [[ ! -x $instrument ]]; then
    echo "== Building the virtual instrument (default preset)"
    cmake --preset default >/dev/null &&
        cmake --build --preset default -j "$jobs" --target dualmaster-instrument >/dev/null
fi
[[ -x $instrument ]] && record "virtual instrument (Linux)" "PASS" ||
    { record "virtual instrument (Linux)" "FAIL (not built)"; finish; }

logs=$build/wine-logs
mkdir -p "$logs"
helpers=()
cleanup() {
    for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null; done
    wine_stop
}
trap cleanup EXIT

loopback_com=7
instrument_com=5
python3 tests/win32/pty_echo.py >"$logs/loopback.out" 2>&1 </dev/null &
helpers+=($!)
"$instrument" --no-link --setting-window 0 >"$logs/instrument.out" 2>"$logs/instrument.log" </dev/null &
helpers+=($!)
loopback_pty=$(await_pty "$logs/loopback.out" '') || loopback_pty=
instrument_pty=$(await_pty "$logs/instrument.out" 'pty: ') || instrument_pty=
if [[ -z $loopback_pty || -z $instrument_pty ]]; then
    record "pseudo-terminals" "FAIL (loop-back '$loopback_pty', instrument '$instrument_pty')"
    finish
fi
wine_stop
map_com_port "$loopback_com" "$loopback_pty"
map_com_port "$instrument_com" "$instrument_pty"
# COM1 as well, for the channel's rule that port numbers below 1 open COM1;
# given back to Wine's own mapping before the session.
map_com_port 1 "$loopback_pty"
wine_stop
wine_start
echo "== COM$loopback_com and COM1 -> $loopback_pty (loop-back), COM$instrument_com -> $instrument_pty (instrument)"

# --- Test executables: the core suites and the Win32 platform and window ----
echo "== Tests under Wine"
export DM_TEST_LOOPBACK_PORT=$loopback_com
export DM_TEST_LOOPBACK_AS_COM1=1
while IFS= read -r exe; do
    run_exe "$(basename "$exe" .exe)" "$exe"
done < <(find "$build/tests" -name '*_tests.exe' | sort)

# --- One session of dualmaster.exe against the instrument -------------------
wine_stop
unmap_com_port 1
wine_stop
wine_start
echo "== End-to-end session: dualmaster.exe on COM$instrument_com"
run_exe "e2e session (window)" "$build/tests/win32/dualmaster_e2e_driver.exe" \
    "$(winepath -w "$build/frontends/win32/dualmaster.exe" 2>/dev/null)" "$instrument_com"
if e2e_log_complete "$logs/instrument.log"; then
    record "e2e session (instrument log)" "PASS"
else
    cat "$logs/instrument.log"
    record "e2e session (instrument log)" "FAIL"
fi

finish
