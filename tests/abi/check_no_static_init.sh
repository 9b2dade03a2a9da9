#!/bin/sh
# Loading the library must run no work of the driver's own: the core may
# hold no static constructors or destructors (C++ dynamic initialisation).
set -eu
core=$1
found=$(nm -C "$core" 2>/dev/null | grep -E '_GLOBAL__sub_I|__cxa_atexit|_GLOBAL__sub_D' || true)
if [ -n "$found" ]; then
  echo "static initialisation in the core:" >&2
  echo "$found" >&2
  exit 1
fi
echo "no static initialisation in $(basename "$core")"
