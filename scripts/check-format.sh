#!/usr/bin/env bash
# Fails when a tracked C or C++ source is not clang-format clean.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h' | grep -v '^fuzz/corpus/')
[ ${#files[@]} -eq 0 ] || clang-format --dry-run -Werror "${files[@]}"
echo "clang-format clean: ${#files[@]} files"
