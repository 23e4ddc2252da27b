#!/usr/bin/env bash
# The serial lines of the Windows tests under Wine, as a CTest fixture:
#   lines.sh start <folder> <dualmaster-instrument> [port...]   (FIXTURES_SETUP)
#   lines.sh stop <folder>                            (FIXTURES_CLEANUP)
# start runs, each on a pseudo-terminal of its own, a loop-back line for the
# channel tests (COM7, and COM1 for the channel's rule that port numbers below
# 1 open COM1), the virtual instrument of the window's session (COM5), the
# CLI's own instrument (COM6), a silent instrument that a CLI run holds while
# it waits (COM8), two instruments of a station (COM10 and COM11), the
# instruments that the bad-input cases take one each (the ports given), and
# maps COM42 to nothing; then restarts Wine's server,
# which reads the mapping when it starts, and keeps it running. Their output
# and logs stay in <folder> (the tests read the instruments' logs there).
# stop also ends the servers of the tests' own desktops (run_under_wine.sh,
# at_dpi.sh), which keep running between their tests.
set -uo pipefail   # not -e: the Wine helpers of wine.sh may fail harmlessly
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
pushd "$root" >/dev/null
# shellcheck source=scripts/lib/wine.sh
source scripts/lib/wine.sh
popd >/dev/null

command=$1
folder=$2
pids=$folder/pids

stop_helpers() {
    if [[ -f $pids ]]; then
        while read -r pid; do kill "$pid" 2>/dev/null || true; done <"$pids"
        rm -f "$pids"
    fi
}

if [[ $command == stop ]]; then
    stop_helpers
    wine_stop
    for desktop in "$root"/build/wine-desktops/*/; do
        [[ -d $desktop ]] && WINEPREFIX=$desktop wine_stop
    done
    exit 0
fi

instrument=$3
bad_input_ports=("${@:4}")   # tests/win32/CMakeLists.txt names them to the cases
if [[ ! -x $instrument ]]; then
    echo "lines: no virtual instrument at $instrument: build it with" \
         "'cmake --preset default && cmake --build --preset default --target dualmaster-instrument'" >&2
    exit 1
fi
stop_helpers   # a run that was cut short
mkdir -p "$folder"
start_helper() {  # start_helper <name> <program> [arguments...]: output in <name>.out, log in <name>.log
    local name=$1
    shift
    setsid "$@" >"$folder/$name.out" 2>"$folder/$name.log" </dev/null &
    echo $! >>"$pids"
}
start_helper loopback python3 "$here/pty_echo.py"
start_helper instrument "$instrument" --no-link --setting-window 0
start_helper cli-instrument "$instrument" --no-link --setting-window 0
start_helper held-instrument "$instrument" --no-link --fault silent
start_helper station-instrument-10 "$instrument" --no-link --setting-window 0
start_helper station-instrument-11 "$instrument" --no-link --setting-window 0
for port in "${bad_input_ports[@]}"; do
    start_helper "bad-input-instrument-$port" "$instrument" --no-link --setting-window 0
done

declare -A com=([loopback]=7 [instrument]=5 [cli-instrument]=6 [held-instrument]=8
                [station-instrument-10]=10 [station-instrument-11]=11)
declare -A prefix=([loopback]='' [instrument]='pty: ' [cli-instrument]='pty: ' [held-instrument]='pty: '
                   [station-instrument-10]='pty: ' [station-instrument-11]='pty: ')
for port in "${bad_input_ports[@]}"; do
    com[bad-input-instrument-$port]=$port
    prefix[bad-input-instrument-$port]='pty: '
done
declare -A pty
for name in "${!com[@]}"; do
    pty[$name]=$(await_pty "$folder/$name.out" "${prefix[$name]}") ||
        { echo "lines: $name did not start:" >&2; cat "$folder/$name.log" >&2; exit 1; }
done
wine_prepare_prefix
wine_stop
for name in "${!com[@]}"; do
    map_com_port "${com[$name]}" "${pty[$name]}"
    echo "COM${com[$name]} -> ${pty[$name]} ($name)"
done
map_com_port 1 "${pty[loopback]}"
unmap_com_port 42 || true   # not mapped: as it should be
wine_reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f
wine_stop
wine_start
