#!/usr/bin/env bash
# Runs the native test binaries under valgrind memcheck: any memory error or
# definitely lost block fails the run. Expects the default build in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
for test in build/tests/kxdll_*_tests; do
  [ -x "$test" ] || continue
  log="$test.valgrind.log"
  if valgrind --quiet --error-exitcode=97 --leak-check=full --errors-for-leak-kinds=definite \
       --suppressions=tests/valgrind.supp \
       --show-leak-kinds=definite "$test" --gtest_brief=1 >/dev/null 2>"$log"; then
    echo "valgrind: $(basename "$test") clean"
  else
    echo "valgrind: $(basename "$test") FAILED (see $log)" >&2
    tail -n 30 "$log" >&2
    status=1
  fi
done
exit $status
