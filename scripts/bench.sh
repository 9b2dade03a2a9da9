#!/usr/bin/env bash
# Builds and runs the benchmarks of one build or of every shipped one, and
# prints the ratio tables. Per build: kxdll_bench RUNS times (each run a
# separate process, its repetitions in random order so that a busy spell
# of the machine spreads over all benchmarks), the instructions per call
# of the frame and panel benchmarks under callgrind (native builds), and
# kxdll_instance_bench (kxdll_init with an address and heap per instance
# of every shipped model) against the library of the last commit before
# frame plans, built from `git archive` inside the build tree with the
# same build type and compiler; then bench/ratios.py's table of the
# medians of the runs.
#
# Usage: scripts/bench.sh [--all | --build NAME ...] [--quick] [RUNS]
#                         [-- extra kxdll_bench arguments]
#   (no build named)  release, the whole benchmark set, then
#                     kxd_simulate_bench and kxd_onvif_bench, as before
#   --build NAME      release (x86-64, -O3, the bench preset),
#                     relwithdebinfo (x86-64, -O2: the default preset's
#                     build type), cross (the i686 DLL's mingw-w64 build,
#                     run under wine); may be given more than once
#   --all             all three, the frame, site and panel benchmarks
#                     only (listing and BM_Init are system calls), and the
#                     builds side by side (bench/builds.py); the cross
#                     build never runs the documents, whose copy to
#                     standard output measures wine's console
#   --quick           one short run of the goals' benchmarks, no
#                     instruction counts: checks that everything works
# RUNS defaults to 3 (1 with --quick); REPETITIONS=N repetitions a run
# (default 3), MIN_TIME=S seconds a benchmark (default Google Benchmark's
# own for one build, 0.05 with --all, 0.01 with --quick), BEFORE=REV the
# earlier library (default: the parent of the commit that added
# src/encoding/frame_plan.h). Reports stay in each build's bench/ folder:
# run-N.json, instructions.json, instances.json and report.json.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

builds=()
quick=0
all=0
runs=""
while [ $# -gt 0 ]; do
  case "$1" in
    --all) all=1; builds=(release relwithdebinfo cross) ;;
    --build)
      [ $# -ge 2 ] || { echo "bench.sh: --build takes release, relwithdebinfo or cross" >&2; exit 2; }
      case "$2" in
        release | relwithdebinfo | cross) builds+=("$2") ;;
        *) echo "bench.sh: unknown build '$2' (release, relwithdebinfo, cross)" >&2; exit 2 ;;
      esac
      shift ;;
    --quick) quick=1 ;;
    --) shift; break ;;
    [0-9]*) runs=$1 ;;
    *) echo "bench.sh: unknown argument '$1'; usage: scripts/bench.sh [--all | --build NAME ...] [--quick] [RUNS] [-- ARGS]" >&2; exit 2 ;;
  esac
  shift
done
extra=("$@")
single=0
[ ${#builds[@]} -eq 0 ] && { builds=(release); single=1; }
[ "$single" -eq 1 ] && [ "$quick" -eq 0 ] && whole=1 || whole=0

# The frame, site and panel benchmarks.
frames='^BM_(Execute|MovePtz|EncodePtz|HandleEvent|GetCapabilities)'
repetitions=${REPETITIONS:-3}
jobs=${KXDLL_JOBS:-2}
if [ "$quick" -eq 1 ]; then
  runs=${runs:-1}
  repetitions=${REPETITIONS:-1}
  min_time=${MIN_TIME:-0.01}
  instances=(--instances=5 --rounds=1)
  # The benchmarks that the goals name, their floors and inlined floors.
  filter='^BM_Execute(Long)?(Floor|FloorInline)?/class:[0-3](/bytes:1024)?$|^BM_(MovePtzTemplate|MovePtzTable|MovePtzLong|EncodePtz|EncodePtzLong)(/bytes:1024|Floor|FloorInline)?$'
else
  runs=${runs:-3}
  min_time=${MIN_TIME:-$([ "$all" -eq 1 ] && echo 0.05 || echo "")}
  instances=(--instances=50 --rounds=5)
  filter=$([ "$whole" -eq 1 ] && echo "" || echo "$frames")
fi

# The library before frame plans: the parent of the commit that added them.
before=${BEFORE:-$(git log --diff-filter=A --format=%H --reverse -- src/encoding/frame_plan.h | head -1)^}
before=$(git rev-parse --verify "$before^{commit}")

machine="$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
echo "Machine: $machine"

build_quietly() { nice -n 10 cmake --build "$@" -j "$jobs" >/dev/null; }

# The compiled shipped descriptors, from the native release build's kxd.
cmake --preset bench >/dev/null
build_quietly --preset bench --target kxdll_samples
samples=$root/build-bench/samples

# Builds the earlier library in DIR/before-plans with the cmake options
# given, once per commit.
build_before() {
  local dir=$1; shift
  local at=$dir/before-plans
  if [ "$(cat "$at/commit" 2>/dev/null)" != "$before" ]; then
    rm -rf "$at"
    mkdir -p "$at/source"
    git archive "$before" | tar -x -C "$at/source"
    cmake -S "$at/source" -B "$at/build" -DKXDLL_BUILD_TESTS=OFF -DKXDLL_BUILD_TOOLS=OFF "$@" >/dev/null
    echo "$before" >"$at/commit"
  fi
  build_quietly "$at/build" --target kxdll
}

reports=()
for build in "${builds[@]}"; do
  case $build in
    release) preset=bench; dir=build-bench; label="x86-64 Release (-O3)" ;;
    relwithdebinfo) preset=bench-relwithdebinfo; dir=build-bench-relwithdebinfo; label="x86-64 RelWithDebInfo (-O2)" ;;
    cross) preset=bench-cross; dir=build-bench-cross; label="i686 DLL build under wine" ;;
  esac
  echo
  echo "== $label: preset $preset, $dir"
  cmake --preset "$preset" >/dev/null
  targets=(kxdll_bench kxdll_instance_bench kxdll)
  [ "$build" = cross ] && targets+=(kxdll_wine_prefix)
  build_quietly --preset "$preset" --target "${targets[@]}"
  type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$dir/CMakeCache.txt")
  out=$root/$dir/bench
  run=()
  if [ "$build" = cross ]; then
    run=(env "WINEPREFIX=$root/$dir/wineprefix" WINEARCH=win32 WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=" wine)
    build_before "$root/$dir" "-DCMAKE_TOOLCHAIN_FILE=$root/$dir/before-plans/source/cmake/toolchain-i686-w64-mingw32.cmake" "-DCMAKE_BUILD_TYPE=$type"
    bench=$out/kxdll_bench.exe
    libraries=("--library=now=$root/$dir/src/kxdll.dll" "--library=before=$root/$dir/before-plans/build/src/kxdll.dll")
    instance_bench=$out/kxdll_instance_bench.exe
  else
    build_before "$root/$dir" "-DCMAKE_BUILD_TYPE=$type"
    bench=$out/kxdll_bench
    libraries=("--library=now=$root/$dir/src/libkxdll.so" "--library=before=$root/$dir/before-plans/build/src/libkxdll.so")
    instance_bench=$out/kxdll_instance_bench
  fi
  args=(--samples="$samples" --benchmark_format=json --benchmark_repetitions="$repetitions"
        --benchmark_enable_random_interleaving=true)
  [ -n "$min_time" ] && args+=(--benchmark_min_time="$min_time")
  # Under wine a document's copy to standard output costs a fifth of a
  # second, which measures wine's console, not the driver.
  build_filter=$filter
  [ "$build" = cross ] && [ "$build_filter" = "$frames" ] && build_filter='^BM_(Execute|MovePtz|EncodePtz|HandleEvent)'
  [ "$build" = cross ] && [ -z "$build_filter" ] && build_filter='^BM_(Execute|MovePtz|EncodePtz|HandleEvent|GetModelList|Init)'
  [ -n "$build_filter" ] && args+=(--benchmark_filter="$build_filter")
  jsons=()
  for n in $(seq 1 "$runs"); do
    "${run[@]}" "$bench" "${args[@]}" "${extra[@]}" >"$out/run-$n.json"
    jsons+=(--json "$out/run-$n.json")
  done
  "${run[@]}" "$instance_bench" --samples="$samples" "${libraries[@]}" "${instances[@]}" >"$out/instances.json"
  counted=()
  if [ "$build" != cross ] && [ "$quick" -eq 0 ]; then
    python3 bench/instructions.py --bench "$bench" --jobs "$jobs" --samples "$samples" \
      -o "$out/instructions.json"
    counted=(--instructions "$out/instructions.json")
  fi
  # The reference of instance creation, when one has been recorded.
  baseline=()
  [ "$whole" -eq 1 ] && [ -f bench/baseline.json ] && baseline=(--baseline bench/baseline.json)
  python3 bench/ratios.py "${jsons[@]}" "${counted[@]}" "${baseline[@]}" \
    --instances "$out/instances.json" --machine "$label; $machine; before: $(git rev-parse --short "$before")" \
    --save "$out/report.json"
  reports+=(--build "$label=$out/report.json")
done

if [ ${#builds[@]} -gt 1 ]; then
  echo
  echo "== Every build side by side"
  echo
  python3 bench/builds.py "${reports[@]}"
fi

if [ "$whole" -eq 1 ]; then
  build_quietly --preset bench --target kxd_simulate_bench
  echo
  echo "kxd simulate, splitting random bytes (bytes_per_second per model):"
  build-bench/tools/kxd/simulate/bench/kxd_simulate_bench
  build_quietly --preset bench --target kxd_onvif_bench
  echo
  echo "kxd onvif, request to frame on loopback (median_us, p99_us) and memory of 1 and 16 cameras:"
  build-bench/tools/kxd/onvif/bench/kxd_onvif_bench
fi
