#!/usr/bin/env bash
# kxd.exe under wine against the native kxd, on every shipped sample source:
# the same descriptor bytes from compile (its paths written with a drive
# letter and backslashes), and the same output and exit code from the other
# commands, line endings aside.
# Usage: agrees_with_native.sh CASE KXD_EXE NATIVE_KXD SAMPLES WORK WINE...
# CASE: compile, check, models, decompile-dump, host or exit-codes.
set -euo pipefail
case_name=$1 kxd_exe=$2 native=$3 samples=$4 work=$5
shift 5
wine_command=("$@")
rm -rf "$work"
mkdir -p "$work"
failures=0

# A Linux path as wine's Z: drive names it, with backslashes.
dos() { printf 'Z:%s' "$1" | tr / '\\'; }

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# same LABEL ARGS...: native kxd and kxd.exe given the same arguments, from
# the samples' folder so that relative paths print alike; their standard
# output, standard error and exit codes must agree.
same() {
  local label=$1 native_rc=0 exe_rc=0
  shift
  (cd "$samples" && "$native" "$@") >"$work/native.out" 2>"$work/native.err" || native_rc=$?
  (cd "$samples" && "${wine_command[@]}" "$kxd_exe" "$@") >"$work/exe.raw" 2>"$work/exe.err.raw" ||
    exe_rc=$?
  tr -d '\r' <"$work/exe.raw" >"$work/exe.out"
  tr -d '\r' <"$work/exe.err.raw" >"$work/exe.err"
  [ "$native_rc" = "$exe_rc" ] || fail "$label: kxd exits $native_rc, kxd.exe $exe_rc"
  for stream in out err; do
    if ! cmp -s "$work/native.$stream" "$work/exe.$stream"; then
      fail "$label: standard ${stream/err/error} differs (- kxd, + kxd.exe)"
      diff -u "$work/native.$stream" "$work/exe.$stream" | head -20 >&2 || true
    fi
  done
  echo "$label: exit $exe_rc"
}

sources=("$samples"/*.yaml)
[ ${#sources[@]} -gt 0 ] && [ -f "${sources[0]}" ] || { echo "no samples in $samples" >&2; exit 1; }

case $case_name in
  compile)
    mkdir -p "$work/native" "$work/exe out"
    for src in "${sources[@]}"; do
      stem=$(basename "$src" .yaml)
      "$native" compile "$src" -o "$work/native/$stem.kxd"
      # Backslashes, a drive letter and a space on the way to the output.
      "${wine_command[@]}" "$kxd_exe" compile "$(dos "$src")" -o "$(dos "$work/exe out/$stem.kxd")" ||
        fail "$stem: kxd.exe compile exits $?"
      if cmp "$work/native/$stem.kxd" "$work/exe out/$stem.kxd"; then
        echo "$stem.kxd: $(wc -c <"$work/native/$stem.kxd") bytes, the same"
      else
        fail "$stem.kxd: kxd.exe wrote other bytes than kxd"
      fi
    done
    # A second compile replaces the file it wrote before.
    src=${sources[0]}
    stem=$(basename "$src" .yaml)
    printf 'stale' >"$work/exe out/$stem.kxd"
    "${wine_command[@]}" "$kxd_exe" compile "$(dos "$src")" -o "$(dos "$work/exe out/$stem.kxd")"
    cmp "$work/native/$stem.kxd" "$work/exe out/$stem.kxd" || fail "$stem.kxd: not replaced"
    leftovers=$(find "$work/exe out" -name '.*' | head -1)
    [ -z "$leftovers" ] || fail "a temporary file is left behind: $leftovers"
    ;;
  check)
    for src in "${sources[@]}"; do
      name=$(basename "$src")
      same "check --werror $name" check --werror "$name"
      same "check --werror --json $name" check --werror --json "$name"
    done
    ;;
  models)
    mkdir -p "$work/descriptors"
    for src in "${sources[@]}"; do
      "$native" compile "$src" -o "$work/descriptors/$(basename "$src" .yaml).kxd"
    done
    same "models" models "$work/descriptors"
    same "models --json" models --json "$work/descriptors"
    # The directory as a Windows user types it.
    (cd "$samples" && "$native" models "$work/descriptors") >"$work/native.out"
    "${wine_command[@]}" "$kxd_exe" models "$(dos "$work/descriptors")\\" | tr -d '\r' >"$work/exe.out"
    cmp -s "$work/native.out" "$work/exe.out" || fail "models with a backslash path lists otherwise"
    [ "$(wc -l <"$work/exe.out")" -eq ${#sources[@]} ] || fail "models lists $(wc -l <"$work/exe.out") models"
    ;;
  decompile-dump)
    mkdir -p "$work/descriptors"
    for src in "${sources[@]}"; do
      stem=$(basename "$src" .yaml)
      "$native" compile "$src" -o "$work/descriptors/$stem.kxd"
      same "decompile $stem.kxd" decompile "$work/descriptors/$stem.kxd"
      same "dump $stem.kxd" dump "$work/descriptors/$stem.kxd"
    done
    ;;
  host)
    # A first look at the host commands; their golden tests are kxd's own.
    mkdir -p "$work/descriptors"
    for src in "${sources[@]}"; do
      "$native" compile "$src" -o "$work/descriptors/$(basename "$src" .yaml).kxd"
    done
    while IFS= read -r model; do
      same "exec $model 104 0" exec "$work/descriptors" "$model" 104 0
      same "caps $model" caps "$work/descriptors" "$model"
      same "caps --json $model" caps --json "$work/descriptors" "$model"
    done < <("$native" models "$work/descriptors")
    ;;
  exit-codes)
    printf 'models: [unclosed\n' >"$work/bad.yaml"
    printf 'not a descriptor' >"$work/bad.kxd"
    same "compile, a missing source" compile "$work/missing.yaml" -o "$work/out.kxd"
    same "compile, a source that is no YAML" compile "$work/bad.yaml" -o "$work/out.kxd"
    same "dump, a file that is no descriptor" dump "$work/bad.kxd"
    same "decompile, a directory" decompile "$work"
    same "check, a source that is no YAML" check "$work/bad.yaml"
    same "models, a missing directory" models "$work/missing"
    same "an unknown command" frobnicate
    same "no command" 
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
[ "$failures" -eq 0 ] || { echo "$failures failed" >&2; exit 1; }
