#!/usr/bin/env bash
# Builds the optimised benchmark preset, runs kxdll_bench and prints the
# ratio table of every benchmark against its hand-written floor, then
# kxd_simulate_bench: how many bytes a second of random bytes the simulated
# device splits and decodes, for every compiled sample (it must keep up
# with a line flooding it at 1 MB/s), then kxd_onvif_bench: the time from
# a ContinuousMove or Stop request to its frame on the line, on loopback,
# with and without a login, and the memory of 1 and 16 cameras.
# Usage: scripts/bench.sh [REPETITIONS] [-- extra kxdll_bench arguments]
# (default 5 repetitions, run in random order so that a busy spell of the
# machine spreads over all benchmarks; the fastest of each counts). The JSON report
# stays in build-bench/bench/report.json.
set -euo pipefail
cd "$(dirname "$0")/.."
repetitions=${1:-5}
[ $# -gt 0 ] && shift
[ "${1:-}" = "--" ] && shift
jobs=${KXDLL_JOBS:-8}
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$jobs" --target kxdll_bench >/dev/null
report=build-bench/bench/report.json
build-bench/bench/kxdll_bench --benchmark_format=json \
  --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
  "$@" >"$report"
echo "Machine: $(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
python3 bench/ratios.py --json "$report"
cmake --build --preset bench -j "$jobs" --target kxd_simulate_bench >/dev/null
echo
echo "kxd simulate, splitting random bytes (bytes_per_second per model):"
build-bench/tools/kxd/simulate/bench/kxd_simulate_bench
cmake --build --preset bench -j "$jobs" --target kxd_onvif_bench >/dev/null
echo
echo "kxd onvif, request to frame on loopback (median_us, p99_us) and memory of 1 and 16 cameras:"
build-bench/tools/kxd/onvif/bench/kxd_onvif_bench
