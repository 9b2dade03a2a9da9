// The shared library's entry routine. It does no work of the driver's own:
// loading and unloading succeed at once, and no state is set up.
#ifdef _WIN32
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
  return TRUE;
}
#endif
// ELF builds need no entry routine; the core has no static constructors.
