#!/usr/bin/env bash
# Makes the Debian packages libkxdll0, libkxdll-dev and kxd of a preset's
# build (default: the native one), then runs lintian on each and fails on
# any error. CPack's DEB generator makes them from the install rules
# (packaging/debian-packages.cmake), so a cross preset makes its target's
# packages the same way. The packages for this machine's architecture go
# into build-packages/, another's into build-packages/ARCH/, each run's in
# place of the last; the build is build-packages/build-PRESET.
#   scripts/package.sh [PRESET]
# KXDLL_JOBS sets the parallelism (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
scripts/setup.sh

build=build-packages/build-$preset
# Dated by the last commit, so that a rebuild gives the same packages.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
export SOURCE_DATE_EPOCH
# The preset's test instruments (armhf's alignment check) stay out of what ships.
cmake --preset "$preset" -B "$build" -DCMAKE_INSTALL_PREFIX=/usr -DKXDLL_DEBIAN_BUILD_FLAGS=ON \
  -DKXDLL_BUILD_TESTS=OFF -DKXDLL_BUILD_BENCH=OFF -DKXDLL_ALIGNMENT_CHECK=OFF >/dev/null
cmake --build "$build" -j "${KXDLL_JOBS:-$(nproc)}"

# dpkg-shlibdeps looks for the target's libraries, a cross build's too.
arch=$(sed -n 's/^KXDLL_DEB_ARCHITECTURE:INTERNAL=//p' "$build/CMakeCache.txt")
if [ -z "$arch" ]; then
  echo "package: preset $preset makes no Debian packages (packaging/debian-packages.cmake)" >&2
  exit 2
fi
rm -rf "$build/packages"
(cd "$build" && DEB_HOST_ARCH=$arch cpack -G DEB >/dev/null)
out="build-packages"
[ "$arch" = "$(dpkg --print-architecture)" ] || out="build-packages/$arch"
mkdir -p "$out"
rm -f "$out"/*.deb
debs=()
for deb in "$build"/packages/*.deb; do
  cp "$deb" "$out/"
  debs+=("$out/${deb##*/}")
done
echo "package: made ${debs[*]}"
# A sanitizer's runtime is a test build's, never a package's.
for deb in "${debs[@]}"; do
  if dpkg-deb -f "$deb" Depends | grep -Eq 'lib(ub|a|t|l)san'; then
    echo "package: $deb depends on a sanitizer runtime: $(dpkg-deb -f "$deb" Depends)" >&2
    exit 1
  fi
done

# Errors fail; warnings and notes are printed (docs/debian-packages.md says why
# each one stays).
status=0
for deb in "${debs[@]}"; do
  if ! report=$(lintian --pedantic --display-info --fail-on error "$deb" 2>&1); then
    echo "package: lintian finds errors in $deb" >&2
    status=1
  fi
  grep -v '^running with root privileges' <<<"$report" || true
done
exit $status
