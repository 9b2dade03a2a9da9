#!/usr/bin/env bash
# kxd.exe writing to a console: script(1) gives it a terminal, which wine
# makes a Windows console, so that its output goes through the console's
# text calls and comes back as UTF-8. The characters must be those that
# the native kxd prints; the console's own layout (line wrapping, cursor
# moves in place of spaces) is left out of the comparison.
# Usage: console_text.sh KXD_EXE NATIVE_KXD SAMPLES WORK SCRIPT WINE...
set -euo pipefail
kxd_exe=$1 native=$2 samples=$3 work=$4 script_command=$5
shift 5
wine_command=(env LC_ALL=C.UTF-8 "$@")
rm -rf "$work"
mkdir -p "$work"
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The characters alone: no terminal control sequences, no white space.
characters() { sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' | tr -d ' \t\r\n'; }

# on_console LABEL ARGS...: kxd.exe on a console and the native kxd with
# standard output and standard error together give the same characters
# and the same exit code.
on_console() {
  local label=$1 native_rc=0 exe_rc=0 line
  shift
  (cd "$work" && "$native" "$@") >"$work/native.out" 2>&1 || native_rc=$?
  line=$(printf '%q ' "${wine_command[@]}" "$kxd_exe" "$@")
  (cd "$work" && "$script_command" -qec "$line" /dev/null) </dev/null >"$work/console.raw" ||
    exe_rc=$?
  [ "$native_rc" = "$exe_rc" ] || fail "$label: kxd exits $native_rc, kxd.exe $exe_rc"
  characters <"$work/native.out" >"$work/native.chars"
  characters <"$work/console.raw" >"$work/console.chars"
  if ! cmp -s "$work/native.chars" "$work/console.chars"; then
    fail "$label: the console shows other characters"
    echo "  kxd:     $(head -c 300 "$work/native.chars")" >&2
    echo "  kxd.exe: $(head -c 300 "$work/console.chars")" >&2
  fi
  echo "$label: exit $exe_rc"
}

# A model name and a label beyond ASCII, in a folder and a file named
# outside wine's ANSI code page.
folder="$work/камеры"
mkdir -p "$folder" "$work/descriptors"
cp -r "$samples/icons" "$folder/"
sed -e 's/name: "Pelco-D\\0"/name: "Kaméra µ-Süd\\0"/' -e 's/text: "Zero pan"/text: "Zéro ½ pan"/' \
  "$samples/pelco-d.yaml" >"$folder/Ωmega.yaml"
grep -q 'Kaméra µ-Süd' "$folder/Ωmega.yaml" || fail "the fixture's model name is not in it"
"$native" compile "$folder/Ωmega.yaml" -o "$folder/Ωmega.kxd"
cp "$folder/Ωmega.kxd" "$work/descriptors/kamera.kxd"

on_console "check" check --werror "камеры/Ωmega.yaml"
on_console "decompile" decompile "камеры/Ωmega.kxd"
on_console "models" models descriptors
on_console "caps" caps descriptors "Kaméra µ-Süd"
on_console "an error on standard error" exec descriptors Nope 104 0
on_console "a missing file" dump "камеры/Ωmega-missing.kxd"
[ "$failures" -eq 0 ] || { echo "$failures failed" >&2; exit 1; }
