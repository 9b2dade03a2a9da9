#!/bin/sh
# Fails unless the DLLs that a PE image imports are exactly those of the
# expected file (one a line, letter case ignored, as Windows ignores it).
set -eu
objdump=$1
image=$2
expected=$3
actual=$("$objdump" -p "$image" | awk '/^[ \t]*DLL Name:/ { print $3 }' | tr 'A-Z' 'a-z' | sort -u)
want=$(grep -v '^#' "$expected" | grep -v '^$' | tr 'A-Z' 'a-z' | sort -u)
if [ "$actual" != "$want" ]; then
  echo "imports of $image differ from $expected" >&2
  echo "--- expected" >&2; echo "$want" >&2
  echo "--- actual" >&2; echo "$actual" >&2
  exit 1
fi
echo "imports ok: $(echo "$actual" | tr '\n' ' ')"
