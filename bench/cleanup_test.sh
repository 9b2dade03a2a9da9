#!/bin/sh
# The benchmark leaves nothing in the temporary folder: after a run that
# ends, and after one interrupted (SIGINT) or terminated (SIGTERM) while its
# largest descriptor directory is in use.
set -u
bench=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export TMPDIR="$tmp"
fail=0

left() { ls "$tmp" | grep -c '^kxdll-bench-' ; }

"$bench" --benchmark_filter='BM_GetModelList/10$' --benchmark_min_time=0.01 >/dev/null 2>&1
status=$?
if [ "$status" -ne 0 ] || [ "$(left)" -ne 0 ]; then
  echo "after a whole run: exit $status, $(left) scratch folders left" >&2
  fail=1
fi

for sig in INT TERM; do
  "$bench" --benchmark_filter='BM_GetModelList/10000' --benchmark_min_time=30 >/dev/null 2>&1 &
  pid=$!
  # Wait until the run has made its directory of 10,000 files.
  n=0
  while [ "$n" -lt 200 ] && [ "$(find "$tmp" -name '*.kxd' 2>/dev/null | head -n 2000 | wc -l)" -lt 2000 ]; do
    sleep 0.1
    n=$((n + 1))
  done
  kill -"$sig" "$pid"
  wait "$pid"
  status=$?
  if [ "$(left)" -ne 0 ]; then
    echo "after SIG$sig (exit $status): $(left) scratch folders left" >&2
    fail=1
  fi
done
[ "$fail" -eq 0 ] && echo "no scratch folder left behind"
exit "$fail"
