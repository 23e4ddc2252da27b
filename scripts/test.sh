#!/usr/bin/env bash
# Installs what the tests need, builds every target and runs every test:
# the Linux suite (with every benchmark run briefly), the lint
# (scripts/lint.sh: clang-format's check, clang-tidy over the sources changed
# against main), the threaded suites again under ThreadSanitizer, the whole
# Linux suite again under AddressSanitizer and UndefinedBehaviorSanitizer,
# the fuzz targets for a short budget, the Windows build under Wine, and the
# release packages (made and installed). Ends with a table of each stage's
# wall time, and the configure, build and test steps inside it.
#
# What each stage builds and runs is a workflow preset of CMakePresets.json
# (cmake --workflow --preset <name>) where it is only CMake's; the stages
# below only order them. Builds go through ccache when it is installed
# (cmake/DmBuildSpeed.cmake).
set -euo pipefail
cd "$(dirname "$0")/.."

# One stage a line: its name, then the command. A stage added here is run
# and timed like the others.
stages=(
  "dependencies|scripts/install-deps.sh build qt gui windows package lint fuzz database web"
  "Linux|cmake --workflow --preset default"
  "lint|scripts/lint.sh"
  "ThreadSanitizer|cmake --workflow --preset tsan"
  "AddressSanitizer + UBSan|cmake --workflow --preset asan"
  "fuzz build|cmake --workflow --preset fuzz"
  "fuzz runs (20 s a target)|fuzz/run-fuzzers.sh 20"
  "web page|cmake --workflow --preset web"
  "Windows under Wine|scripts/test-windows.sh"
  "release packages|scripts/test-packages.sh"
)

rows=()
# Runs one stage, its output passed through, and notes when each workflow
# step starts, for the table's configure, build and test columns.
run_stage() {  # run_stage <name> <command>
    local name=$1 command=$2 start=$EPOCHREALTIME step_start= step= line status=1
    local -A took=()
    echo "== $name"
    # The status on a line of its own, also after output that ends without
    # a line end; a stage that never says it has failed.
    exec {out}< <(bash -c "$command" 2>&1; code=$?; printf '\nstage-status %d\n' "$code")
    while IFS= read -r line <&"$out"; do
        if [[ $line =~ ^stage-status\ ([0-9]+)$ ]]; then
            status=${BASH_REMATCH[1]}
            continue
        fi
        printf '%s\n' "$line"
        if [[ $line =~ ^Executing\ workflow\ step\ [0-9]+\ of\ [0-9]+:\ ([a-z]+)\ preset ]]; then
            [[ -n $step ]] && took[$step]=$(seconds_since "$step_start")
            step=${BASH_REMATCH[1]} step_start=$EPOCHREALTIME
        fi
    done
    exec {out}<&-
    [[ -n $step ]] && took[$step]=$(seconds_since "$step_start")
    rows+=("$(printf '%-26s %9s %7s %7s %8s  %s' "$name" "${took[configure]:--}" \
        "${took[build]:--}" "${took[test]:--}" "$(seconds_since "$start")" \
        "$( ((status == 0)) && echo ok || echo "FAILED ($status)")")")
    return "$status"
}
seconds_since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f", b - a }'; }

print_table() {
    echo
    echo "== Stage times (wall seconds, $(nproc) cores)"
    printf '%-26s %9s %7s %7s %8s\n' stage configure build test total
    printf '%s\n' "${rows[@]}"
    echo "total: $(seconds_since "$command_start") s"
}
command_start=$EPOCHREALTIME
trap print_table EXIT

for stage in "${stages[@]}"; do
    run_stage "${stage%%|*}" "${stage#*|}"
done
