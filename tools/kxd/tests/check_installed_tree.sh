#!/bin/sh
# Installs the build tree into a scratch prefix, moves it (an installed
# tree is relocatable) and checks that what it holds works as a system:
# the installed kxd finds the installed descriptors without DIR, every
# command kxd --help lists has its manual page, and the unit, the sample
# configuration and the documents are where the packages put them. The
# packages' own Debian files stay out of a plain install.
# usage: check_installed_tree.sh BUILD WORK MAN(yes|no) [EMULATOR]
# EMULATOR: what runs the build's programs in a cross build (its words,
# each quoted for the shell).
set -eu
build=$1
work=$2
man=$3
emulator=${4:-}
# kxd, the built or the installed one, under the emulator where there is one.
run() {
  eval "$emulator" '"$@"'
}
fail() {
  echo "check_installed_tree: $*" >&2
  exit 1
}
rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$work/staged" >/dev/null
mv "$work/staged" "$work/prefix"
p=$work/prefix
kxd=$p/bin/kxd

# The installed descriptors are the built ones, found from kxd's folder.
expected=$(run "$build/tools/kxd/kxd" models "$build/samples")
actual=$(unset KXD_DESCRIPTORS && run "$kxd" models) || fail "kxd models without DIR failed"
[ "$actual" = "$expected" ] || fail "kxd models lists '$actual', the build's samples are '$expected'"
frame=$(unset KXD_DESCRIPTORS && run "$kxd" exec pelco-d 32 --address 1) ||
  fail "kxd exec pelco-d 32 without DIR failed"
[ "$frame" = "FF 01 00 00 00 00 01" ] || fail "kxd exec pelco-d 32 --address 1 sent '$frame'"
for f in "$build"/samples/*.kxd; do
  cmp -s "$f" "$p/share/kxdll/descriptors/${f##*/}" || fail "${f##*/} is not installed as built"
  stem=${f##*/}
  [ -f "$p/share/kxdll/descriptors/${stem%.kxd}.yaml" ] || fail "${stem%.kxd}.yaml is not installed"
done
[ -n "$(ls "$p/share/kxdll/descriptors/icons/"*.png)" ] || fail "no icons installed"

# kxd(1), and kxd-NAME(1) for every command of kxd --help.
if [ "$man" = yes ]; then
  commands=$(run "$kxd" --help | sed -n '/^Subcommands:/,/^$/s/^  \([a-z0-9-]*\) .*/\1/p')
  [ -n "$commands" ] || fail "kxd --help lists no commands"
  # shellcheck disable=SC2086 # one command a word
  for page in kxd $(printf 'kxd-%s\n' $commands); do
    file=$p/share/man/man1/$page.1.gz
    [ -f "$file" ] || fail "no manual page $page(1)"
    upper=$(echo "$page" | tr '[:lower:]' '[:upper:]')
    gzip -dc "$file" | grep -q "^\.TH \"\?$upper\"\? \"\?1\"\?" || fail "$page.1.gz is not $page(1)"
  done
  count=$(find "$p/share/man/man1" -type f | wc -l)
  [ "$count" -eq $(($(echo "$commands" | wc -l) + 1)) ] || fail "man1 holds pages of no command"
fi

for f in lib/systemd/system/kxd-onvif.service etc/kxd/onvif.yaml share/doc/kxd/README.md \
  share/doc/kxd/LICENSE share/doc/kxd/deploy.md share/doc/kxd/onvif.md; do
  [ -f "$p/$f" ] || fail "$f is not installed"
done
for f in copyright changelog.Debian.gz; do
  [ ! -e "$p/share/doc/kxd/$f" ] || fail "a plain install holds the package's $f"
done
[ ! -e "$p/share/doc/libkxdll0" ] || fail "a plain install holds libkxdll0's Debian files"
echo "installed tree ok"
