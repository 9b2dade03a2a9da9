#!/usr/bin/env bash
# kxd.exe under wine against the native kxd, on every shipped sample source:
# the same descriptor bytes from compile (its paths written with a drive
# letter and backslashes), and the same output and exit code from the other
# commands, line endings aside; also on files named outside the ANSI code
# page and on descriptor texts beyond ASCII.
# Usage: agrees_with_native.sh CASE KXD_EXE NATIVE_KXD SAMPLES WORK WINE...
# CASE: compile, check, models, decompile-dump, host, exit-codes,
# unicode-paths or unicode-texts.
set -euo pipefail
case_name=$1 kxd_exe=$2 native=$3 samples=$4 work=$5
shift 5
# wine reads the arguments and the file names it is given in the locale's
# character set: UTF-8, as the native kxd takes them.
wine_command=(env LC_ALL=C.UTF-8 "$@")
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
  unicode-paths)
    # Cyrillic, katakana and Greek: outside Windows-1252, wine's ANSI code
    # page, so only the wide calls reach these files.
    folder="$work/камеры カメラ"
    mkdir -p "$folder"
    cp -r "$samples/icons" "$folder/"
    cp "$samples/pelco-d.yaml" "$folder/Ωmega.yaml"
    "$native" compile "$folder/Ωmega.yaml" -o "$work/native.kxd"
    "${wine_command[@]}" "$kxd_exe" compile "$(dos "$folder/Ωmega.yaml")" \
      -o "$(dos "$folder/Ωmega.kxd")" || fail "kxd.exe compile exits $?"
    cmp "$work/native.kxd" "$folder/Ωmega.kxd" || fail "Ωmega.kxd: kxd.exe wrote other bytes than kxd"
    # Made by kxd.exe in a folder that was not there.
    "${wine_command[@]}" "$kxd_exe" compile "$(dos "$folder/Ωmega.yaml")" \
      -o "$(dos "$folder/выход/Ωmega.kxd")" || fail "kxd.exe compile into a new folder exits $?"
    cmp "$work/native.kxd" "$folder/выход/Ωmega.kxd" || fail "выход/Ωmega.kxd: not written"
    rm -r "$folder/выход"
    same "check Ωmega.yaml" check --werror "$folder/Ωmega.yaml"
    same "check --json Ωmega.yaml" check --werror --json "$folder/Ωmega.yaml"
    same "check Ωmega.kxd" check --werror "$folder/Ωmega.kxd"
    same "check the folder" check --werror "$folder"
    same "decompile Ωmega.kxd" decompile "$folder/Ωmega.kxd"
    same "dump Ωmega.kxd" dump "$folder/Ωmega.kxd"
    same "decompile, a missing file" decompile "$folder/Ωmega-missing.kxd"
    # The driver's own listing of a folder outside the code page: two
    # descriptors of one model, of which it loads the first.
    mkdir -p "$work/ΩΩ"
    cp "$work/native.kxd" "$work/ΩΩ/a.kxd"
    cp "$work/native.kxd" "$work/ΩΩ/b.kxd"
    same "check, a duplicate model in a folder outside the code page" check "$work/ΩΩ"
    # The host commands hand kxdll.dll such a folder by its short name.
    same "models, a folder outside the code page" models "$work/ΩΩ"
    same "exec, a folder outside the code page" exec "$work/ΩΩ" "$(cd "$samples" && "$native" models "$work/ΩΩ" | head -1)" 104 0
    ;;
  unicode-texts)
    # A model name and a label beyond ASCII (descriptor texts are Latin-1),
    # shown as UTF-8 by both.
    mkdir -p "$work/source" "$work/descriptors"
    cp -r "$samples/icons" "$work/source/"
    sed -e 's/name: "Pelco-D\\0"/name: "Kaméra µ-Süd\\0"/' -e 's/text: "Zero pan"/text: "Zéro ½ pan"/' \
      "$samples/pelco-d.yaml" >"$work/source/kamera.yaml"
    grep -q 'Kaméra µ-Süd' "$work/source/kamera.yaml" || fail "the fixture's model name is not in it"
    grep -q 'Zéro ½ pan' "$work/source/kamera.yaml" || fail "the fixture's label is not in it"
    "$native" compile "$work/source/kamera.yaml" -o "$work/descriptors/kamera.kxd"
    same "check kamera.yaml" check --werror "$work/source/kamera.yaml"
    same "check --json kamera.yaml" check --werror --json "$work/source/kamera.yaml"
    same "decompile kamera.kxd" decompile "$work/descriptors/kamera.kxd"
    same "dump kamera.kxd" dump "$work/descriptors/kamera.kxd"
    same "models" models "$work/descriptors"
    same "models --json" models --json "$work/descriptors"
    same "models --table" models --table "$work/descriptors"
    same "exec by its name" exec "$work/descriptors" "Kaméra µ-Süd" 104 0
    same "caps" caps "$work/descriptors" "Kaméra µ-Süd"
    same "caps --json" caps --json "$work/descriptors" "Kaméra µ-Süd"
    same "a model not there, which names the one there" exec "$work/descriptors" Nope 104 0
    grep -q "Kaméra µ-Süd" "$work/exe.err" || fail "kxd.exe does not name the model there"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
[ "$failures" -eq 0 ] || { echo "$failures failed" >&2; exit 1; }
