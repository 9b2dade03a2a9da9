#!/usr/bin/env bash
# Installs what building and testing kxdll needs, from Debian's packages:
# the native tool chain, and for the Windows DLL the mingw-w64 cross
# compiler, LLVM's import library and MSVC-style linker tools, and wine
# (its 32-bit half comes from the i386 architecture); for the network
# services, Boost (Beast and Asio, header-only), cpp-httplib for their tests'
# client and, for the page's test, Chromium with Selenium; for kxd onvif,
# pugixml and OpenSSL's libcrypto, and libonvif (a client) for its tests.
# The cross build's kxd.exe needs yaml-cpp for the target: Debian's source
# package, unpacked once into build-cross-deps/ and compiled by the cross
# build itself.
# A second run finds everything installed and returns at once.
set -euo pipefail

packages=(cmake g++ clang libclang-rt-14-dev googletest libgtest-dev libbenchmark-dev
          pkg-config binutils valgrind clang-format libyaml-cpp-dev libcli11-dev nlohmann-json3-dev
          libserialport-dev libpugixml-dev libssl-dev libonvif-dev libxml2-dev
          g++-mingw-w64-i686-win32 llvm lld wine wine32:i386 g++-multilib gcovr
          libboost-dev libcpp-httplib-dev chromium chromium-driver python3-selenium)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
  fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# yaml-cpp's sources, from the same archive and suites as the binary packages.
yaml_cpp_dir=$(cd "$(dirname "$0")/.." && pwd)/build-cross-deps
if ! compgen -G "$yaml_cpp_dir/yaml-cpp-*/CMakeLists.txt" >/dev/null; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  src_list=/etc/apt/sources.list.d/debian-src.sources
  if ! apt-cache showsrc yaml-cpp >/dev/null 2>&1; then
    if [ ! -f "$src_list" ]; then
      echo "setup: adding Debian's source archive ($src_list)"
      sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
        "${sudo_cmd[@]}" tee "$src_list" >/dev/null
    fi
    "${sudo_cmd[@]}" apt-get update -qq
  fi
  command -v dpkg-source >/dev/null ||
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq dpkg-dev >/dev/null
  mkdir -p "$yaml_cpp_dir"
  echo "setup: fetching yaml-cpp's Debian sources into $yaml_cpp_dir"
  (cd "$yaml_cpp_dir" && apt-get source -qq yaml-cpp >/dev/null)
fi
