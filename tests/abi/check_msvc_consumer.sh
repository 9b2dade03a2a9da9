#!/bin/sh
# Unpacks the Windows package and builds a host from it the way MSVC does:
# the header compiles for the MSVC ABI as C and as C++, a C++ host's
# undefined symbols are exactly the exports' decorated names (C names with
# the cdecl underscore, kx_encodePtz under its C++ decoration), it links
# against kxdll.lib with the MSVC-style linker, and it runs beside the
# packaged DLL.
# usage: check_msvc_consumer.sh CMAKE ZIP PACKAGE WORK SOURCE GENERATED EXPECTED CLANG LLD_LINK NM RUNNER...
set -eu
cmake=$1 zip=$2 package=$3 work=$4 source=$5 generated=$6 expected=$7 clang=$8 lld_link=$9
shift 9
nm=$1
shift
rm -rf "$work"
mkdir -p "$work"
(cd "$work" && "$cmake" -E tar xf "$zip")
pkg=$work/$package
for f in bin/kxdll.dll lib/kxdll.lib lib/kxdll.def README.md include/kxdll/kxdll.h; do
  [ -f "$pkg/$f" ] || { echo "the package lacks $f" >&2; exit 1; }
done

msvc=--target=i686-pc-windows-msvc
echo '#include <kxdll/kxdll.h>' |
  "$clang" $msvc -x c -std=c99 -Wall -Wextra -pedantic -Werror -fsyntax-only -I"$pkg/include" -
"$clang" $msvc -x c++ -std=c++17 -Wall -Wextra -Werror -c -I"$pkg/include" -I"$generated" \
  -o "$work/consumer.obj" "$source"

actual=$("$nm" -u "$work/consumer.obj" | awk '{ print $NF }' | sort)
want=$(grep -v '^$' "$expected" | sort)
if [ "$actual" != "$want" ]; then
  echo "the header's declarations do not give the DLL's export names" >&2
  echo "--- expected" >&2; echo "$want" >&2
  echo "--- actual" >&2; echo "$actual" >&2
  exit 1
fi

"$lld_link" /nologo /entry:consumerMain /subsystem:console /nodefaultlib \
  /out:"$pkg/bin/consumer.exe" "$work/consumer.obj" "$pkg/lib/kxdll.lib"
"$@" "$pkg/bin/consumer.exe"
echo "msvc consumer ok: $(echo "$actual" | tr '\n' ' ')"
