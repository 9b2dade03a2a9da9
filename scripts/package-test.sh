#!/usr/bin/env bash
# Builds the Debian packages (scripts/package.sh) and tries them on a fresh
# Debian 12: a throwaway root made with debootstrap, booted with
# systemd-nspawn, where they are installed with apt-get, configured and
# driven as docs/deploy.md says, then removed and purged
# (tests/package/package_test.py). Needs root, the native build's
# kxd_onvif_client (the libonvif client) and Debian's archive.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/package.sh
client=build/tools/kxd/onvif/tests/e2e/kxd_onvif_client
[ -x "$client" ] || cmake --build build --target kxd_onvif_client -j "${KXDLL_JOBS:-$(nproc)}"
exec python3 tests/package/package_test.py --packages build-packages --root build-package-root \
  --client "$client" "$@"
