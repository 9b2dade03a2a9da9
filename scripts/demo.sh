#!/usr/bin/env bash
# The main job: builds the library and runs the demo host over the samples.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" >/dev/null
build/tools/kxdemo/kxdemo build/samples
