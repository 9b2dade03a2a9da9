#!/usr/bin/env bash
# kxd.exe's frames come from the kxdll.dll beside it, and from no other: a
# copy of kxd.exe in a folder of its own refuses every host command with
# exit code 2, naming the file it looked for, while there is no kxdll.dll
# there (even with one in the current folder and on PATH) or one that
# lacks an entry point, and the commands that need no driver work all the
# same; a DLL that sends another frame than the driver is named, with exit
# code 1; with the real DLL beside it, it sends the frame.
# Usage: dll_beside.sh KXD_EXE KXDLL_DLL PARTIAL_DLL WRONG_DLL DIR WORK WINE...
#   DIR  the descriptor directory, Z:/... as kxd.exe is to be given it
set -euo pipefail
kxd_exe=$1 dll=$2 partial=$3 wrong=$4 dir=$5 work=$6
shift 6
wine=("$@")
rm -rf "$work"
mkdir -p "$work/alone" "$work/on path"
cp "$kxd_exe" "$work/alone/kxd.exe"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The path of the DLL beside the copy, as kxd.exe names it.
beside=$(printf 'Z:%s' "$work/alone/kxdll.dll" | tr / '\\')

# expect LABEL CODE TEXT ARGS...: the copy, run from WORK, exits CODE and
# prints TEXT on standard error (or, for exit code 0, standard output).
expect() {
  local label=$1 code=$2 text=$3 rc=0
  shift 3
  (cd "$work" && "${wine[@]}" "$work/alone/kxd.exe" "$@") >"$work/out.raw" 2>"$work/err.raw" ||
    rc=$?
  tr -d '\r' <"$work/out.raw" >"$work/out"
  tr -d '\r' <"$work/err.raw" >"$work/err"
  local stream=err
  [ "$code" != 0 ] || stream=out
  [ "$rc" = "$code" ] || fail "$label: exit $rc, not $code: $(cat "$work/err")"
  grep -qF -- "$text" "$work/$stream" || fail "$label: no '$text' in: $(cat "$work/$stream")"
  echo "$label: exit $rc"
}

# No kxdll.dll beside kxd.exe; the real one in the current folder and on
# PATH, where a search would find it.
cp "$dll" "$work/kxdll.dll"
cp "$dll" "$work/on path/kxdll.dll"
export WINEPATH
WINEPATH=$(printf 'Z:%s' "$work/on path" | tr / '\\')
missing="kxd: cannot load $beside: "
expect "exec, no DLL beside" 2 "$missing" exec "$dir" Pelco-D 70 5 --address 1
expect "ptz, no DLL beside" 2 "$missing" ptz "$dir" Pelco-D 0 0 0
expect "caps, no DLL beside" 2 "$missing" caps "$dir" VISCA
expect "event, no DLL beside" 2 "$missing" event "$dir" VISCA address 3
expect "icon, no DLL beside" 2 "$missing" icon "$dir" Pelco-D 1000
expect "session, no DLL beside" 2 "$missing" session "$dir" Pelco-D </dev/null
# Commands that need no driver of their own.
expect "models, no DLL beside" 0 "Pelco-D" models "$dir"
expect "models --table, no DLL beside" 0 "| Pelco-D |" models --table "$dir"
expect "dump, no DLL beside" 0 "Pelco-D" dump "$dir/pelco-d.kxd"

cp "$partial" "$work/alone/kxdll.dll"
expect "exec, a DLL without kxdll_init" 2 "kxd: $beside has no export kxdll_init" \
  exec "$dir" Pelco-D 70 5 --address 1

# One model, whose frame the wrong DLL gets wrong.
mkdir -p "$work/one model"
cp "${dir#Z:}/pelco-d.kxd" "$work/one model/"
cp "$wrong" "$work/alone/kxdll.dll"
expect "exec, a DLL that sends another frame" 1 \
  "kxd: a fault of $beside: kxdll_execute(70, 5) gives result 0, FF 01 00 07 00 05 0E, where the driver linked into kxd gives result 0, FF 01 00 07 00 05 0D" \
  exec "Z:$work/one model" Pelco-D 70 5 --address 1

cp "$dll" "$work/alone/kxdll.dll"
expect "exec, the DLL beside" 0 "FF 01 00 07 00 05 0D" exec "$dir" Pelco-D 70 5 --address 1

[ "$failures" -eq 0 ] || { echo "$failures failed" >&2; exit 1; }
