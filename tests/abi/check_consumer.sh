#!/bin/sh
# Installs the build tree into a scratch prefix, then builds and runs a tiny
# consumer against it, once through find_package and once through pkg-config.
set -eu
build=$1
consumer=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake -S "$consumer" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
"$work/cmake-build/consumer"
pcdir=$(dirname "$(find "$work/prefix" -name kxdll.pc | head -n1)")
flags=$(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs kxdll)
libdir=$(dirname "$(find "$work/prefix" -name 'libkxdll.so*' | head -n1)")
# shellcheck disable=SC2086
cc -o "$work/pc-consumer" "$consumer/consumer.c" $flags
LD_LIBRARY_PATH="$libdir" "$work/pc-consumer"
echo "installed consumer ok"
