#!/usr/bin/env bash
# Installs what building and testing kxdll needs, from Debian's packages:
# the native tool chain, and for the Windows DLL the mingw-w64 cross
# compiler, LLVM's import library and MSVC-style linker tools, and wine
# (its 32-bit half comes from the i386 architecture); for the network
# services, Boost (Beast and Asio, header-only), cpp-httplib for their tests'
# client and, for the page's test, Chromium with Selenium; for kxd onvif,
# pugixml and OpenSSL's libcrypto, and for its tests the clients operators
# use: libonvif and its onvif-util (onvif-tools), curl, and node with npm's
# node-onvif and onvif (below), with iproute2 for onvif-util's own network;
# for the Debian packages (scripts/package.sh), help2man for kxd's manual
# pages, dpkg-dev and file for CPack's DEB generator, and lintian; for the
# package test (scripts/package-test.sh), debootstrap and systemd-nspawn.
# The -m32 builds take g++-12-multilib and the i386 kernel headers, not
# g++-multilib, whose /usr/include/asm Debian makes conflict with the ARM
# cross compilers below.
# The cross builds' kxd needs yaml-cpp for the target: Debian's source
# package, unpacked once into build-cross-deps/ and compiled by the cross
# build itself.
# A second run finds everything installed and returns at once.
set -euo pipefail

packages=(cmake g++ clang libclang-rt-14-dev googletest libgtest-dev libbenchmark-dev
          pkg-config binutils valgrind clang-format libyaml-cpp-dev libcli11-dev nlohmann-json3-dev
          libserialport-dev libpugixml-dev libssl-dev libonvif-dev libxml2-dev
          g++-mingw-w64-i686-win32 llvm lld wine wine32:i386 g++-12-multilib linux-libc-dev:i386 gcovr
          libboost-dev libcpp-httplib-dev chromium chromium-driver python3-selenium
          onvif-tools curl iproute2 help2man dpkg-dev file lintian
          debootstrap systemd-container)
# Node.js from Debian only where the machine has none (its own may be newer).
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)

# Installs those of the named packages that are not installed, adding the
# foreign architectures (i386, arm64, armhf) that "name:arch" asks for.
#   install_missing LABEL [APT-OPTION...] -- PACKAGE...
install_missing() {
  local label=$1 options=() missing=() arch p
  shift
  while [ "$1" != -- ]; do options+=("$1"); shift; done
  shift
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "setup: installing$label ${missing[*]}"
  local sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  for arch in $(printf '%s\n' "${missing[@]}" | sed -n 's/.*:\([a-z0-9]*\)$/\1/p' | sort -u); do
    [ "$arch" != "$(dpkg --print-architecture)" ] || continue
    dpkg --print-foreign-architectures | grep -qx "$arch" || "${sudo_cmd[@]}" dpkg --add-architecture "$arch"
  done
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${options[@]}" \
    "${missing[@]}" >/dev/null
}

install_missing "" -- "${packages[@]}"

# The ARM cross builds (presets arm64 and armhf): Debian's cross compilers,
# qemu-user to run what they build, and the libraries the library, kxd and
# the tests link, for each target from Debian's arm64 and armhf
# architectures (multiarch: beside the build machine's own). CLI11 and
# nlohmann-json are header-only and installed above; yaml-cpp is compiled
# from its sources (below), as its -dev package cannot be installed for two
# architectures at once.
arm_packages=(g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user)
for arch in arm64 armhf; do
  for p in libgtest-dev libgmock-dev libpugixml-dev libssl-dev libserialport-dev libboost-dev \
           libcpp-httplib-dev; do
    arm_packages+=("$p:$arch")
  done
done
install_missing ", for the ARM builds," --no-install-recommends -- "${arm_packages[@]}"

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

# The npm clients of kxd onvif's end-to-end tests, at the versions tested,
# in a folder of their own (never globally). A failed install is said here
# and by those tests, which then fail; it does not stop the rest.
node_dir=$(cd "$(dirname "$0")/.." && pwd)/build-e2e-node
node_wanted="node-onvif@0.1.7 onvif@0.8.3"
node_have=""
for p in $node_wanted; do
  v=$(node -p "require('$node_dir/node_modules/${p%@*}/package.json').version" 2>/dev/null || true)
  node_have+="${p%@*}@$v "
done
if [ "$node_have" != "$node_wanted " ]; then
  echo "setup: installing $node_wanted into $node_dir"
  mkdir -p "$node_dir"
  if ! timeout 300 npm install --no-save --no-package-lock --no-audit --no-fund \
      --prefix "$node_dir" $node_wanted >"$node_dir/npm-install.log" 2>&1; then
    echo "setup: npm install of $node_wanted failed ($node_dir/npm-install.log):" \
         "kxd onvif's node-onvif and onvif tests will fail" >&2
    tail -5 "$node_dir/npm-install.log" >&2
  fi
fi
