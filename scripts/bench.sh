#!/usr/bin/env bash
# Builds the optimised benchmark preset, runs kxdll_bench RUNS times (each
# run a separate process, its repetitions in random order so that a busy
# spell of the machine spreads over all benchmarks), counts the
# instructions per call of the frame and panel benchmarks under callgrind,
# and prints the ratio table of every benchmark against its hand-written
# floor from the median of the runs, with the instruction counts beside.
# Then kxd_simulate_bench (bytes a second of random bytes that the
# simulated device splits and decodes, per compiled sample) and
# kxd_onvif_bench (request to frame on loopback, memory of 1 and 16
# cameras).
# Usage: scripts/bench.sh [RUNS] [-- extra kxdll_bench arguments]
# (default 3 runs; REPETITIONS=N repetitions a run, default 3, the fastest
# of a run counts). Reports stay in build-bench/bench/: run-N.json,
# instructions.json, and report.json (medians, runs, counts, machine).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
[ $# -gt 0 ] && shift
[ "${1:-}" = "--" ] && shift
repetitions=${REPETITIONS:-3}
jobs=${KXDLL_JOBS:-2}
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$jobs" --target kxdll_bench >/dev/null
out=build-bench/bench
bench=$out/kxdll_bench
machine="$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
reports=()
for run in $(seq 1 "$runs"); do
  "$bench" --benchmark_format=json --benchmark_repetitions="$repetitions" \
    --benchmark_enable_random_interleaving=true "$@" >"$out/run-$run.json"
  reports+=(--json "$out/run-$run.json")
done
python3 bench/instructions.py --bench "$bench" --jobs "$jobs" -o "$out/instructions.json"
echo "Machine: $machine"
# The reference of instance creation, when one has been recorded.
baseline=()
[ -f bench/baseline.json ] && baseline=(--baseline bench/baseline.json)
python3 bench/ratios.py "${reports[@]}" --instructions "$out/instructions.json" \
  "${baseline[@]}" --machine "$machine" --save "$out/report.json"
cmake --build --preset bench -j "$jobs" --target kxd_simulate_bench >/dev/null
echo
echo "kxd simulate, splitting random bytes (bytes_per_second per model):"
build-bench/tools/kxd/simulate/bench/kxd_simulate_bench
cmake --build --preset bench -j "$jobs" --target kxd_onvif_bench >/dev/null
echo
echo "kxd onvif, request to frame on loopback (median_us, p99_us) and memory of 1 and 16 cameras:"
build-bench/tools/kxd/onvif/bench/kxd_onvif_bench
