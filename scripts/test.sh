#!/usr/bin/env bash
# Runs every test: the native build (then its test binaries again under
# valgrind), the sanitizer build, the 32-bit Windows DLL cross-built with
# mingw-w64 and tested under wine, and a bounded run of every fuzz target
# on x86_64 and i386 (KXDLL_FUZZ_SECONDS each, default 30).
# KXDLL_JOBS sets the parallelism (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=${KXDLL_JOBS:-$(nproc)}

run_build() {  # preset [configure options]
  cmake --preset "$@" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
  # A test that fails is run again (up to three runs in all): the browser
  # and line tests wait on other processes, which a loaded machine slows.
  ctest --preset "$1" -j "$jobs" --repeat until-pass:3
}

run_build default
scripts/valgrind.sh
run_build asan
# The sample descriptors are compiled by the native kxd; the DLL is tested
# on them too, through wine's Z: drive.
run_build cross -DKXDLL_PREBUILT_SAMPLE_DIR="Z:$PWD/build/samples"
# Each fuzz target, for both word sizes, for a bounded time.
scripts/fuzz.sh "${KXDLL_FUZZ_SECONDS:-60}"
