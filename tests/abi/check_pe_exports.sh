#!/bin/sh
# Fails unless the DLL's export table holds exactly the names in the
# expected file (one a line), and every export has a name.
set -eu
objdump=$1
dll=$2
expected=$3
table=$("$objdump" -p "$dll")
names=$(echo "$table" | awk '
  /^\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
  on && /^[ \t]+\[ *[0-9]+\]/ { print $NF; next }
  { on = 0 }' | sort)
addresses=$(echo "$table" | awk '
  /^Export Address Table -- Ordinal Base/ { on = 1; next }
  on && /^[ \t]+\[ *[0-9]+\]/ { n++; next }
  { on = 0 }
  END { print n + 0 }')
want=$(grep -v '^#' "$expected" | grep -v '^$' | sort)
if [ "$names" != "$want" ]; then
  echo "exports of $dll differ from $expected" >&2
  echo "--- expected" >&2; echo "$want" >&2
  echo "--- actual" >&2; echo "$names" >&2
  exit 1
fi
count=$(echo "$names" | grep -c .)
if [ "$addresses" -ne "$count" ]; then
  echo "$dll exports $addresses addresses but only $count names" >&2
  exit 1
fi
echo "exports ok: $count names"
