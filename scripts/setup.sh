#!/usr/bin/env bash
# Installs what building and testing kxdll needs, from Debian's packages.
# A second run finds everything installed and returns at once.
set -euo pipefail

packages=(cmake g++ clang libclang-rt-14-dev googletest libgtest-dev libbenchmark-dev
          pkg-config binutils valgrind clang-format libyaml-cpp-dev libcli11-dev nlohmann-json3-dev)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi
