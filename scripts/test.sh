#!/usr/bin/env bash
# Runs every test: the native build, the sanitizer build, then the 32-bit
# Windows DLL cross-built with mingw-w64 and tested under wine.
# KXDLL_JOBS sets the parallelism (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=${KXDLL_JOBS:-$(nproc)}

run_build() {  # preset
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
  ctest --preset "$1" -j "$jobs"
}

run_build default
run_build asan
run_build cross
