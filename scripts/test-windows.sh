#!/usr/bin/env bash
# Builds the Windows exe and its tests with mingw-w64 and runs them under a
# private, headless Wine: the core test suite, the Win32 platform and window
# tests, one end-to-end session of dualmaster.exe against the virtual
# instrument on a mapped COM port, dualmaster-cli.exe's read/write round
# trip against a second instrument, the table of bad inputs, its ports named
# by number, a window refused while the CLI holds a port, and the CLI as a
# station on two ports at once. Ends with a summary; non-zero on any failure.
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
# The desktop's DPI, which Wine reads from the user's LogPixels when its
# server starts: 96 is 100 %, 144 is 150 %, 192 is 200 %.
set_desktop_dpi() {  # set_desktop_dpi <dpi>
    wine_reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f
}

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
cli_instrument_com=6   # its own instrument: the window's session changes the other's values
held_com=8             # a silent instrument, which a CLI run holds while it waits
missing_com=42         # mapped to nothing
station_coms=(10 11)   # a station's two ports, each with its own instrument
python3 tests/win32/pty_echo.py >"$logs/loopback.out" 2>&1 </dev/null &
helpers+=($!)
"$instrument" --no-link --setting-window 0 >"$logs/instrument.out" 2>"$logs/instrument.log" </dev/null &
helpers+=($!)
"$instrument" --no-link --setting-window 0 >"$logs/cli-instrument.out" 2>"$logs/cli-instrument.log" </dev/null &
helpers+=($!)
"$instrument" --no-link --fault silent >"$logs/held-instrument.out" 2>"$logs/held-instrument.log" </dev/null &
helpers+=($!)
loopback_pty=$(await_pty "$logs/loopback.out" '') || loopback_pty=
instrument_pty=$(await_pty "$logs/instrument.out" 'pty: ') || instrument_pty=
cli_instrument_pty=$(await_pty "$logs/cli-instrument.out" 'pty: ') || cli_instrument_pty=
held_pty=$(await_pty "$logs/held-instrument.out" 'pty: ') || held_pty=
declare -A station_ptys=()
for com in "${station_coms[@]}"; do
    "$instrument" --no-link --setting-window 0 >"$logs/station-$com.out" 2>"$logs/station-$com.log" </dev/null &
    helpers+=($!)
done
for com in "${station_coms[@]}"; do
    station_ptys[$com]=$(await_pty "$logs/station-$com.out" 'pty: ') ||
        { record "pseudo-terminals" "FAIL (station COM$com)"; finish; }
done
if [[ -z $loopback_pty || -z $instrument_pty || -z $cli_instrument_pty || -z $held_pty ]]; then
    record "pseudo-terminals" "FAIL (loop-back '$loopback_pty', instrument '$instrument_pty', CLI instrument '$cli_instrument_pty', held '$held_pty')"
    finish
fi
wine_stop
map_com_port "$loopback_com" "$loopback_pty"
map_com_port "$instrument_com" "$instrument_pty"
map_com_port "$cli_instrument_com" "$cli_instrument_pty"
map_com_port "$held_com" "$held_pty"
for com in "${station_coms[@]}"; do map_com_port "$com" "${station_ptys[$com]}"; done
unmap_com_port "$missing_com"
# COM1 as well, for the channel's rule that port numbers below 1 open COM1;
# given back to Wine's own mapping before the session.
map_com_port 1 "$loopback_pty"
set_desktop_dpi 96   # also after a run that was cut short at another DPI
wine_stop
wine_start
echo "== COM$loopback_com and COM1 -> $loopback_pty (loop-back), COM$instrument_com -> $instrument_pty (instrument), COM$cli_instrument_com -> $cli_instrument_pty (CLI's instrument), COM$held_com -> $held_pty (silent)"

# --- Test executables: the core suites and the Win32 platform and window ----
echo "== Tests under Wine"
export DM_TEST_LOOPBACK_PORT=$loopback_com
export DM_TEST_LOOPBACK_AS_COM1=1
while IFS= read -r exe; do
    run_exe "$(basename "$exe" .exe)" "$exe"
done < <(find "$build/tests" -name '*_tests.exe' | sort)

# --- The window on screens of 150 % and 200 %: the same suite, which checks
# every length of the layout scaled to the desktop's DPI (less its slowest
# case, the texts of 40,000 characters, which no DPI changes) ---------------
for dpi in 144 192; do
    wine_stop
    set_desktop_dpi "$dpi"
    wine_stop
    wine_start
    DM_EXPECTED_DPI=$dpi run_exe "win32_window_tests ($dpi dpi)" \
        "$build/tests/win32/win32_window_tests.exe" --gtest_filter='-*ThirtyThousand*'
done
wine_stop
set_desktop_dpi 96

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

# --- dualmaster-cli.exe: read, write and read back, and a bad value ---------
echo "== dualmaster-cli.exe on COM$cli_instrument_com"
cli_exe=$build/cli/win32/dualmaster-cli.exe
run_cli() {  # run_cli <name> <expected exit code> <output file> [args...]
    local name=$1 expected=$2 output=$3
    shift 3
    echo "-- $name"
    timeout --kill-after=10 "$test_limit" wine "$cli_exe" "$@" >"$output" 2>"$output.err"
    local rc=$?
    if [[ $rc -eq $expected ]]; then
        record "$name" "PASS"
        return 0
    fi
    cat "$output" "$output.err"
    record "$name" "FAIL (exit $rc, expected $expected)"
    return 1
}
# The JSON is UTF-8 with LF line ends on both platforms: compared as a value.
same_json() {  # same_json <file> <expected JSON>
    python3 -c 'import json,sys; sys.exit(json.load(open(sys.argv[1])) != json.loads(sys.argv[2]))' "$1" "$2"
}
profile_of() {  # profile_of <com1.baud> <timeout>: the instrument's values with those two changed
    printf '{"version":"V1.00","com1.baud":%s,"com1.parity":"none","com2.baud":19200,"com2.parity":"even","com3.baud":38400,"com3.parity":"odd","com4.baud":115200,"com4.parity":"none","timeout":%s,"poll_interval":200}' "$1" "$2"
}
if run_cli "cli read" 0 "$logs/cli-read.json" read "COM$cli_instrument_com" --json; then
    same_json "$logs/cli-read.json" "$(profile_of 9600 1000)" &&
        record "cli read (profile)" "PASS" ||
        { cat "$logs/cli-read.json"; record "cli read (profile)" "FAIL"; }
fi
run_cli "cli write" 0 "$logs/cli-write.out" write "COM$cli_instrument_com" com1.baud=57600 timeout=300 &&
    { grep -qF 'values now 57600,none,19200,even,38400,odd,115200,none,300,200' "$logs/cli-instrument.log" &&
        record "cli write (instrument log)" "PASS" || record "cli write (instrument log)" "FAIL"; }
if run_cli "cli read back" 0 "$logs/cli-read-back.json" read "$cli_instrument_com" --json; then
    same_json "$logs/cli-read-back.json" "$(profile_of 57600 300)" &&
        record "cli read back (profile)" "PASS" ||
        { cat "$logs/cli-read-back.json"; record "cli read back (profile)" "FAIL"; }
fi
commands_before=$(grep -c 'received "' "$logs/cli-instrument.log")
if run_cli "cli bad profile" 1 "$logs/cli-bad.out" write "COM$cli_instrument_com" com2.parity=mark; then
    [[ $(grep -c 'received "' "$logs/cli-instrument.log") -eq $commands_before ]] &&
        record "cli bad profile (nothing sent)" "PASS" ||
        record "cli bad profile (nothing sent)" "FAIL"
fi

# The bad-input table of tests/cli_cases: every case refused with exit code
# 1 and its message (and failure object), and nothing sent to the instrument.
run_exe "cli bad inputs" "$build/tests/win32/cli_bad_input_driver.exe" \
    "$(winepath -w "$cli_exe" 2>/dev/null)" "$cli_instrument_com" \
    "$(winepath -w "$logs/cli-instrument.log" 2>/dev/null)"

# --- A port is its number; one dualmaster program per instrument ----------
# A number no device has is missing (exit 2), never another port.
if run_cli "cli missing port" 2 "$logs/cli-missing.out" read "COM$missing_com"; then
    grep -qF "COM$missing_com" "$logs/cli-missing.out.err" &&
        record "cli missing port (named)" "PASS" ||
        { cat "$logs/cli-missing.out.err"; record "cli missing port (named)" "FAIL"; }
fi
await_line() {  # await_line <file> <text> <seconds>: waits until the file holds the text
    for _ in $(seq $(( $3 * 10 ))); do
        grep -qF -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}
# The CLI waits for the silent instrument, holding the port's claim from its
# first probe on; the window connecting to the same port meanwhile is refused
# with its open-failure message.
echo "-- dualmaster-cli.exe holds COM$held_com while it waits"
wine "$cli_exe" read "COM$held_com" --wait 300 >"$logs/cli-hold.out" 2>"$logs/cli-hold.out.err" &
cli_holder=$!
if await_line "$logs/held-instrument.log" 'received "+++@@@AAA=setting' 60; then
    run_exe "window refused while the CLI holds the port" \
        "$build/tests/win32/dualmaster_e2e_driver.exe" \
        "$(winepath -w "$build/frontends/win32/dualmaster.exe" 2>/dev/null)" "$held_com" --expect-refused
else
    cat "$logs/held-instrument.log" "$logs/cli-hold.out.err"
    record "window refused while the CLI holds the port" "FAIL (the CLI never probed)"
fi
kill "$cli_holder" 2>/dev/null
wait "$cli_holder" 2>/dev/null

# --- dualmaster-cli.exe as a station: both ports at once, one process -------
# --count 2 ends it by itself: each port takes one instrument.
echo "== dualmaster-cli.exe provision on COM${station_coms[0]} and COM${station_coms[1]} at once"
station_profile=$logs/station.json
station_report=$logs/station.jsonl
printf '{"com1.baud": 57600, "timeout": 300}\n' >"$station_profile"
rm -f "$station_report"
if run_cli "cli station" 0 "$logs/cli-station.out" provision "$(winepath -w "$station_profile" 2>/dev/null)" \
    --port "COM${station_coms[0]}" --port "COM${station_coms[1]}" --count 2 \
    --report "$(winepath -w "$station_report" 2>/dev/null)"; then
    station_ok=1
    for com in "${station_coms[@]}"; do
        grep -qF 'values now 57600,none,19200,even,38400,odd,115200,none,300,200' "$logs/station-$com.log" ||
            { echo "COM$com's instrument was not configured"; cat "$logs/station-$com.log"; station_ok=0; }
    done
    # One whole JSON line for each port, each configured.
    python3 -c 'import json,sys
lines=[json.loads(line) for line in open(sys.argv[1])]
sys.exit(sorted((l["port"], l["result"]) for l in lines) != [("COM"+c, "ok") for c in sorted(sys.argv[2:])])' \
        "$station_report" "${station_coms[@]}" ||
        { echo "the report:"; cat "$station_report"; station_ok=0; }
    (( station_ok )) && record "cli station (both configured, report)" "PASS" ||
        record "cli station (both configured, report)" "FAIL"
fi

finish
