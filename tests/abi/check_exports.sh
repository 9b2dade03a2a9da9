#!/bin/sh
# Fails unless the shared library's defined dynamic symbols are exactly the
# list in the expected file (one symbol a line).
set -eu
lib=$1
expected=$2
actual=$(nm -D --defined-only "$lib" | awk '{print $3}' | sed 's/@.*//' | grep -v '^$' | sort -u)
want=$(grep -v '^#' "$expected" | grep -v '^$' | sort -u)
if [ "$actual" != "$want" ]; then
  echo "exported symbols differ from $expected" >&2
  echo "--- expected" >&2; echo "$want" >&2
  echo "--- actual" >&2; echo "$actual" >&2
  exit 1
fi
echo "exports ok: $(echo "$actual" | wc -l) symbols"
