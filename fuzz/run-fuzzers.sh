#!/usr/bin/env bash
# Runs every fuzz target of the fuzz build at once, each for a fixed time, on
# its seeds and what earlier runs found. The seeds are copied into the build
# folder, so the repository is never written. Any finding (a crash, a broken
# property, a hang, a leak) fails the run; its input is kept under findings/.
#   fuzz/run-fuzzers.sh [seconds per target (20)] [build folder (build/fuzz)]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
build=${2:-build/fuzz}
targets_file=$build/fuzz/targets.txt
[[ -f $targets_file ]] || { echo "run-fuzzers: no $targets_file; build the fuzz preset first" >&2; exit 2; }
work=$build/fuzz/runs
mapfile -t targets < "$targets_file"

# The last "name: N" of libFuzzer's status lines, and a figure of its final stats.
last_figure() { grep -o "$1: [0-9]*" "$2" | tail -n 1 | cut -d' ' -f2 || true; }
final_stat() { sed -n "s/^stat::$1: *//p" "$2"; }

pids=()
for target in "${targets[@]}"; do
  corpus=$work/$target/corpus
  findings=$work/$target/findings
  mkdir -p "$corpus" "$findings"
  for seed in fuzz/corpus/"$target"/*; do
    [[ -e $corpus/${seed##*/} ]] || cp "$seed" "$corpus"/
  done
  # A hang of one input is a finding; the harnesses report their own waits
  # well before this limit.
  "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=120 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" \
    >"$work/$target/log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  log=$work/$target/log
  status=0
  wait "${pids[$i]}" || status=$?
  executions=$(final_stat number_of_executed_units "$log")
  rate=$(final_stat average_exec_per_sec "$log")
  coverage=$(last_figure cov "$log")
  features=$(last_figure ft "$log")
  corpus_size=$(last_figure corp "$log")
  found=$(find "$work/$target/findings" -type f | wc -l)
  printf '%-20s %10s runs %8s/s  cov %5s  ft %6s  corpus %5s  findings %s\n' \
    "$target" "${executions:-?}" "${rate:-?}" "${coverage:-?}" "${features:-?}" "${corpus_size:-?}" "$found"
  if [[ $status -ne 0 || $found -ne 0 ]]; then
    failed=1
    echo "run-fuzzers: $target found something (exit $status); its log: $log" >&2
    grep -E 'ERROR|property broken|SUMMARY|Test unit written' "$log" | head -n 20 >&2 || true
  fi
done
exit "$failed"
