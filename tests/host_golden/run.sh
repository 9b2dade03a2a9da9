#!/usr/bin/env bash
# The host commands' golden outputs: every case of cases.txt, one kxd
# command line, run on the compiled sample descriptors, must print what
# expected/NAME.txt holds (standard output, standard error, exit code). The
# same files serve the native kxd and kxd.exe under wine, whose carriage
# returns are dropped.
#
# Usage: run.sh [--update] KXD DIR [EMULATOR...]
#   KXD       the kxd to run
#   DIR       the descriptor directory, absolute and written as KXD is to be
#             given it (Z:/... for kxd.exe); the expected files read DIR in
#             its place
#   EMULATOR  what runs KXD, with its environment (wine for kxd.exe)
#
# After a deliberate change to what the host commands print, write the
# files again from the native kxd and read the diff before committing it:
# the files are the golden truth, and a frame that changed must be checked
# against the protocol by hand.
#   tests/host_golden/run.sh --update build/tools/kxd/kxd "$PWD/build/samples"
set -euo pipefail

update=false
if [ "${1:-}" = --update ]; then
  update=true
  shift
fi
[ $# -ge 2 ] || { sed -n '8,13p' "$0" >&2; exit 2; }
kxd=$1 dir=$2
shift 2
# The cases run in a folder of their own.
[[ $kxd != */* ]] || kxd=$(cd "$(dirname "$kxd")" && pwd)/$(basename "$kxd")
emulator=("$@")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
declare -A named=()

# run LINE NAME WORDS...: the case's output in the expected files' form,
# after the case's command line.
run() {
  local line=$1 name=$2 input=/dev/null rc=0
  shift 2
  line=${line#*"$name"}
  printf '$ kxd %s\n' "${line#"${line%%[! ]*}"}"
  local args=()
  while [ $# -gt 0 ]; do
    case $1 in
      DIR) args+=("$dir") ;;
      '<') input=$here/scripts/$2; shift ;;
      *) args+=("$1") ;;
    esac
    shift
  done
  # From an empty folder, so that no path in the output depends on where
  # the test runs.
  (cd "$work" && "${emulator[@]}" "$kxd" "${args[@]}") <"$input" >"$work/out" 2>"$work/err" ||
    rc=$?
  local out err
  out=$(tr -d '\r' <"$work/out"; echo .)
  err=$(tr -d '\r' <"$work/err"; echo .)
  out=${out%.} err=${err%.}
  printf '%s' "${out//"$dir"/DIR}"
  [ -z "$err" ] || printf -- '--- standard error\n%s' "${err//"$dir"/DIR}"
  printf -- '--- exit %s\n' "$rc"
}

while IFS= read -r line; do
  case $line in '' | '#'*) continue ;; esac
  # Words as a shell would split them, quotes and all, but nothing run.
  mapfile -d '' words < <(printf '%s\n' "$line" | xargs printf '%s\0')
  name=${words[0]}
  named[$name]=1
  expected=$here/expected/$name.txt
  run "$line" "${words[@]}" >"$work/got"
  if $update; then
    cp "$work/got" "$expected"
  elif [ ! -f "$expected" ]; then
    echo "FAIL $name: no expected/$name.txt" >&2
    failures=$((failures + 1))
  elif cmp -s "$expected" "$work/got"; then
    echo "ok $name"
  else
    echo "FAIL $name (- expected, + got):" >&2
    diff -u "$expected" "$work/got" | tail -n +3 >&2 || true
    failures=$((failures + 1))
  fi
done <"$here/cases.txt"

for file in "$here"/expected/*.txt; do
  name=$(basename "$file" .txt)
  if [ -z "${named[$name]:-}" ]; then
    echo "FAIL expected/$name.txt: no case of that name in cases.txt" >&2
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || { echo "$failures of the cases failed" >&2; exit 1; }
