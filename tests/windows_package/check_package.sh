#!/usr/bin/env bash
# The Windows package on its own: unpacked into a fresh directory, it holds
# exactly the files of contents.txt; a C host built from its header and
# import library alone runs beside its kxdll.dll; and its kxd.exe, run from
# there with nothing of the build tree in reach, lists, checks and drives
# the shipped descriptors and compiles their sources to the very bytes
# shipped.
# Usage: check_package.sh CMAKE ZIP PACKAGE CONTENTS HOST_SOURCE CC WORK WINE...
set -euo pipefail
cmake=$1 zip=$2 package=$3 contents=$4 host_source=$5 cc=$6 work=$7
shift 7
wine_command=("$@")
rm -rf "$work"
mkdir -p "$work/unpacked" "$work/elsewhere"
(cd "$work/unpacked" && "$cmake" -E tar xf "$zip")
pkg=$work/unpacked/$package
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# A Linux path as wine's Z: drive names it, with backslashes.
dos() { printf 'Z:%s' "$1" | tr / '\\'; }
# Runs a program of the package from a folder outside it, without the
# build tree's DLLs on wine's search path.
run() { (cd "$work/elsewhere" && env -u WINEPATH "${wine_command[@]}" "$@") | tr -d '\r'; }

actual=$(cd "$pkg" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
want=$(grep -v '^#' "$contents" | grep -v '^$' | LC_ALL=C sort)
if [ "$actual" != "$want" ]; then
  fail "the package's files differ from $contents (- expected, + packed)"
  diff <(echo "$want") <(echo "$actual") >&2 || true
fi

# The C host: the package's header and mingw import library, nothing else.
"$cc" -std=c99 -Wall -Wextra -Werror -I"$pkg/include" -o "$pkg/bin/package_host.exe" \
  "$host_source" -L"$pkg/lib" -lkxdll
host_out=$(run "$pkg/bin/package_host.exe" "$(dos "$pkg/descriptors")")
rm -f "$pkg/bin/package_host.exe"
models=$(grep -c '^model ' <<<"$host_out" || true)
shipped=$(ls "$pkg/descriptors"/*.kxd | wc -l)
[ "$models" -eq "$shipped" ] || fail "the host lists $models models for $shipped descriptors"
for line in 'model Pelco-D' 'execute 0' 'frame 7: FF 01 00 07 00 05 0D' 'frame 7: FF 01 00 02 1F 00 22' \
  'frame 7: FF 01 00 00 00 00 01' 'caps names the serial line: yes'; do
  grep -qxF "$line" <<<"$host_out" || fail "the host's output lacks '$line'"
done
# The document's copy on standard output, between its markers.
grep -q '^>><caps>.*</caps><<$' <<<"$host_out" || fail "no copy of the document on standard output"

# kxd.exe from the package.
kxd=$pkg/bin/kxd.exe
descriptors=$(dos "$pkg/descriptors")
[ "$(run "$kxd" models "$descriptors" | wc -l)" -eq "$shipped" ] || fail "kxd.exe models lists otherwise"
run "$kxd" check --werror "$descriptors" >"$work/check.out" || fail "kxd.exe check --werror finds something"
for src in "$pkg"/descriptors/*.yaml; do
  stem=$(basename "$src" .yaml)
  run "$kxd" compile "$(dos "$src")" -o "$(dos "$work/$stem.kxd")" >/dev/null ||
    fail "kxd.exe compile $stem.yaml fails"
  cmp -s "$work/$stem.kxd" "$pkg/descriptors/$stem.kxd" || fail "$stem.yaml compiles to other bytes"
done
frame=$(run "$kxd" exec "$descriptors" Pelco-D --address 1 102 5)
[ "$frame" = "FF 01 00 07 00 05 0D" ] || fail "kxd.exe exec gives '$frame'"

[ "$failures" -eq 0 ] || { echo "$failures failed" >&2; exit 1; }
echo "package ok: $shipped descriptors, the host and kxd.exe run from the package alone"
