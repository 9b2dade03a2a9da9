// A host as MSVC builds it: compiled for the MSVC ABI against the packaged
// header, linked by an MSVC-style linker against the packaged kxdll.lib,
// with no C runtime (none is at hand), so the process's entry is here.
#include <kxdll/kxdll.h>

typedef void (*AnyFunction)();

// Every export, referenced by its name in the header: each reference is an
// undefined symbol of this object that only kxdll.lib can resolve.
#define KX_EXPORT(name) reinterpret_cast<AnyFunction>(&name),
extern const AnyFunction kxExports[] = {
#include "msvc_exports.inc"
};

extern "C" int __cdecl consumerMain() {
  const char** models = kxdll_getModelList("C:\\no-such-kxdll-directory");
  if (models == nullptr || models[0] != nullptr) return 3;
  return 0;
}
