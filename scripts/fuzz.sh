#!/usr/bin/env bash
# Builds the fuzz targets for x86_64 and i386 and runs each for a bounded
# time from the seed corpus under fuzz/corpus/.
#   scripts/fuzz.sh [SECONDS]      (default 60 per target and word size)
# KXDLL_FUZZ_WORKERS=N runs N processes per target, sharing one corpus, and
# adds up the executions of all of them; KXDLL_FUZZ_TARGETS and
# KXDLL_FUZZ_PRESETS narrow the run ("descriptor params", "fuzz32").
# A target uses fuzz/TARGET.dict when there is one, else fuzz/kxd.dict.
# New inputs stay in the build tree; a crash fails the run and leaves its
# input beside the target.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${KXDLL_JOBS:-$(nproc)}
workers=${KXDLL_FUZZ_WORKERS:-1}
targets=${KXDLL_FUZZ_TARGETS:-descriptor params catalogue http_request}
presets=${KXDLL_FUZZ_PRESETS:-fuzz fuzz32}
# The catalogue target writes files for every input: memory-backed scratch
# where there is some, removed afterwards.
scratch_root=/tmp
[ -w /dev/shm ] && scratch_root=/dev/shm
scratch=$(mktemp -d "$scratch_root/kxdll-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
status=0
for preset in $presets; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" >/dev/null
  for target in $targets; do
    work="build-$preset/corpus/$target"
    mkdir -p "$work"
    seeds=()
    [ -d "fuzz/corpus/$target" ] && seeds=("fuzz/corpus/$target")
    # A target's own dictionary where it has one (fuzz/TARGET.dict).
    dict=kxd.dict
    [ -f "fuzz/$target.dict" ] && dict=$target.dict
    logs="build-$preset/corpus/$target.logs"
    rm -rf "$logs"
    mkdir -p "$logs"
    echo "fuzz: $target ($preset) for ${seconds}s, $workers process(es)"
    # Each process writes fuzz-N.log in the log directory; a crash leaves
    # its input beside the target.
    (cd "$logs" &&
     TMPDIR="$scratch" ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
     UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
     "../../fuzz/${target}_fuzz" -jobs="$workers" -workers="$workers" \
       -max_total_time="$seconds" -dict="../../../fuzz/$dict" -print_final_stats=1 \
       -artifact_prefix=../../fuzz/ "../$target" "${seeds[@]/#/../../../}" \
       >/dev/null 2>&1) || true
    executed=0
    for log in "$logs"/fuzz-*.log; do
      if ! grep -q '^Done [0-9]* runs' "$log" || grep -qE '^(==[0-9]+== ?ERROR|SUMMARY:)' "$log"; then
        echo "fuzz: $target ($preset) FAILED; see $log" >&2
        tail -n 40 "$log" >&2
        status=1
      fi
      n=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}')
      executed=$((executed + ${n:-0}))
    done
    echo "fuzz: $target ($preset) $executed executions"
  done
done
exit $status
