#!/usr/bin/env bash
# The long robustness runs that CI only samples: every cut of the release,
# every member write failed or killed, on a larger release too; ten times
# the planted-entry runs, their shards side by side; the unit
# tests under ASan and UBSan; and fuzzing the installer's reader and
# zv-release's list and verify for as long as asked (an hour each by
# default). Prints the figures of the run at the end and keeps them in
# BUILD/robustness-figures.txt.
# Usage: scripts/robustness.sh [FUZZ_SECONDS]    (build dir: $ZV_BUILD_DIR or build/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-${ZV_FUZZ_SECONDS:-3600}}
"$root/scripts/setup.sh"
cd "$root"
if [ -n "${ZV_BUILD_DIR:-}" ]; then
  build=$ZV_BUILD_DIR
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
else
  build=$root/build
  cmake --preset default >/dev/null
fi
cmake --build "$build"
logs=$build/robustness-logs
mkdir -p "$logs"
figures=$build/robustness-figures.txt
: >"$figures"
started=$(date +%s)

echo "== Full sweeps (damaged releases, write faults, breaks, end of input, children, valgrind)"
sweeps_started=$(date +%s)
ZV_ROBUSTNESS_FULL=1 "$build/tests/robustness/robustness_tests" --gtest_filter='-Planted/*' >"$logs/sweeps.log" 2>&1 || {
  grep -a -E '^\[  FAILED|Failure' "$logs/sweeps.log" | head -40
  echo "full sweeps FAILED; see $logs/sweeps.log"
  exit 1
}
grep -a '^\[figure\]' "$logs/sweeps.log" | sed 's/^\[figure\] //' | tee -a "$figures"
grep -a -E '^skipped' "$logs/sweeps.log" || true
echo "sweeps: $(grep -a -c '^\[       OK \]' "$logs/sweeps.log") tests in $(( $(date +%s) - sweeps_started )) s" | tee -a "$figures"

echo "== Planted entries: the sweep's shards in full, side by side"
planted_started=$(date +%s)
ZV_ROBUSTNESS_FULL=1 ctest --test-dir "$build" -R '^robustness\.Planted/' -j "$(nproc)" -V >"$logs/planted.log" 2>&1 || {
  grep -a -E 'seed [0-9]+|Failure|Which is' "$logs/planted.log" | head -40
  echo "planted-entry sweep FAILED; see $logs/planted.log"
  exit 1
}
sed -n 's/^[0-9]*: \[figure\] //p' "$logs/planted.log" |
  awk -F': ' '/^planted-entry runs/ {runs += $2} /\(exit 0\)/ {done += $2} /\(exit 200\)/ {refused += $2} /planted/ && !/runs/ {planted += $2}
    END {print "planted-entry runs: " runs " (" done " complete, " refused " exit 200), " planted " entries planted"}' |
  tee -a "$figures"
echo "planted-entry sweep: $(( $(date +%s) - planted_started )) s" | tee -a "$figures"

echo "== Unit tests under ASan and UBSan"
ctest --test-dir "$build" -R '^robustness\.sanitized' -E fuzz --output-on-failure >"$logs/sanitized.log" || {
  tail -40 "$logs/sanitized.log"
  echo "sanitized unit tests FAILED; see $logs/sanitized.log"
  exit 1
}
grep -E 'tests passed' "$logs/sanitized.log"
for tests in core_tests posix_tests; do
  [ -x "$build/sanitized/$tests" ] || continue
  echo "$tests under ASan and UBSan: $("$build/sanitized/$tests" --gtest_list_tests | grep -c '^  ') tests passed"
done | tee -a "$figures"

echo "== Fuzzing the release reader for $seconds s"
corpus=$build/sanitized/fuzz-corpus
"$root/tests/robustness/fuzz/fuzz.sh" "$build/sanitized" "$seconds" "$logs" >"$logs/fuzz.log" 2>&1 || {
  tail -40 "$logs/fuzz.log"
  echo "fuzzing FAILED; the input is in $logs/"
  exit 1
}
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/fuzz.log")
rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$logs/fuzz.log")

echo "== Fuzzing zv-release's list and verify for $seconds s"
"$root/tests/robustness/fuzz/fuzz.sh" "$build/sanitized" "$seconds" "$logs" fuzz_zv_release \
  >"$logs/fuzz-zv-release.log" 2>&1 || {
  tail -40 "$logs/fuzz-zv-release.log"
  echo "fuzzing zv-release FAILED; the input is in $logs/"
  exit 1
}
release_runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/fuzz-zv-release.log")
release_rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$logs/fuzz-zv-release.log")
{
  echo "fuzz executions: $runs in $seconds s ($rate per second)"
  echo "fuzz corpus: $(ls "$corpus" | wc -l) inputs"
  echo "zv-release fuzz executions: $release_runs in $seconds s ($release_rate per second)"
  echo "zv-release fuzz corpus: $(ls "$build/sanitized/fuzz_zv_release-corpus" | wc -l) inputs"
  echo "whole run: $(( $(date +%s) - started )) s"
} | tee -a "$figures"
echo "figures kept in $figures"
