#!/usr/bin/env bash
# Runs every test: the native build (then its test binaries again under
# valgrind), its Debian packages installed in a throwaway root, the
# sanitizer builds (ASan + UBSan; ThreadSanitizer for the library's tests),
# the 32-bit Windows DLL cross-built with mingw-w64 and tested under wine,
# the arm64 and armhf builds tested under qemu-user, and a bounded run of
# every fuzz target on x86_64 and i386 (KXDLL_FUZZ_SECONDS each, default 60).
# KXDLL_JOBS sets the parallelism (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=${KXDLL_JOBS:-$(nproc)}

retried=()

# The tests labelled "waits" wait on other processes (a browser, a server, a
# line to a simulated device, signals), which a loaded machine slows: those
# alone get up to two more runs, and each one that needed another run is
# named. Every other test must pass on its first run.
run_tests() {  # preset build-dir
  ctest --preset "$1" -j "$jobs" -LE waits
  # A build without such tests (the cross build) has nothing more to run.
  ctest --preset "$1" -N -L waits | grep -q 'Total Tests: 0' && return 0
  ctest --preset "$1" -j "$jobs" -L waits && return 0
  local run failed
  for run in 2 3; do
    failed=$(cut -d: -f2 "$2/Testing/Temporary/LastTestsFailed.log" | tr '\n' ' ')
    echo "test.sh: run $run of 3 for $failed($1)"
    if ctest --preset "$1" -j "$jobs" --rerun-failed; then
      retried+=("$failed($1, passed on run $run)")
      return 0
    fi
  done
  return 1
}

run_build() {  # preset [configure options]
  cmake --preset "$@" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
  local dir=build-$1
  [ "$1" = default ] && dir=build
  run_tests "$1" "$dir"
}

run_build default
# The Debian packages on a fresh Debian 12 root booted with systemd:
# installed, served, reloaded, removed and purged (docs/deploy.md).
scripts/package-test.sh
scripts/valgrind.sh
run_build asan
run_build tsan
# The sample descriptors are compiled by the native kxd; the DLL is tested
# on them too, through wine's Z: drive.
run_build cross -DKXDLL_PREBUILT_SAMPLE_DIR="Z:$PWD/build/samples"
# The ARM boards' builds (armhf with its alignment check), every program under
# qemu-user, their descriptors compiled by their own kxd.
run_build arm64
run_build armhf
# Each fuzz target, for both word sizes, for a bounded time.
scripts/fuzz.sh "${KXDLL_FUZZ_SECONDS:-60}"
if [ ${#retried[@]} -gt 0 ]; then
  echo "test.sh: passed, but these tests needed another run:"
  printf '  %s\n' "${retried[@]}"
fi
