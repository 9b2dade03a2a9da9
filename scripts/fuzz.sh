#!/usr/bin/env bash
# Builds the fuzz targets for x86_64 and i386 and runs each for a bounded
# time from the seed corpus under fuzz/corpus/. Usage: scripts/fuzz.sh [SECONDS]
# (default 60 per target and word size). New inputs stay in the build tree;
# a crash fails the run and leaves its input beside the target.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${KXDLL_JOBS:-$(nproc)}
status=0
for preset in fuzz fuzz32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" >/dev/null
  for target in descriptor params catalogue; do
    work="build-$preset/corpus/$target"
    mkdir -p "$work"
    seeds=()
    [ -d "fuzz/corpus/$target" ] && seeds=("fuzz/corpus/$target")
    echo "fuzz: $target ($preset) for ${seconds}s"
    if ! (cd "build-$preset/fuzz" &&
          ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
          "./${target}_fuzz" -max_total_time="$seconds" -dict=../../fuzz/kxd.dict \
            -print_final_stats=1 "../corpus/$target" "${seeds[@]/#/../../}" \
            >"../corpus/$target.log" 2>&1); then
      echo "fuzz: $target ($preset) FAILED; see build-$preset/corpus/$target.log" >&2
      tail -n 40 "build-$preset/corpus/$target.log" >&2
      status=1
    fi
    grep -E 'stat::number_of_executed_units|DONE' "build-$preset/corpus/$target.log" | tail -n 2 || true
  done
done
exit $status
