// The driver's C entry points that the host commands call, as one table: on
// Linux the driver linked into kxd, on Windows those of the kxdll.dll beside
// kxd.exe, so that kxd.exe tries the very DLL that ships.
#ifndef KXD_HOST_ENTRY_POINTS_H
#define KXD_HOST_ENTRY_POINTS_H

#include <cstdint>
#include <stdexcept>
#include <string>

#include "kxdll/kxdll.h"

namespace kxd {

// The driver refused to make an instance, its directory cannot be listed or
// handed to it, or kxdll.dll cannot be loaded: exit code 2.
class HostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct EntryPoints {
  // In messages: "the driver linked into kxd", or the DLL's path.
  std::string name;
  const char**(KXDLL_CALL* getModelList)(const char* directory) = nullptr;
  DriverInstance*(KXDLL_CALL* init)(std::uint32_t context, const char* modelName,
                                    const char* parameterText, SendFrameCallback sendFrame,
                                    ElementValueCallback setElementValue,
                                    const char* descriptorDirectory) = nullptr;
  int(KXDLL_CALL* execute)(DriverInstance* instance, int code, int argument) = nullptr;
  int(KXDLL_CALL* movePtz)(DriverInstance* instance, int pan, int tilt, int zoom) = nullptr;
  const char*(KXDLL_CALL* getCapabilities)(DriverInstance* instance) = nullptr;
  int(KXDLL_CALL* handleEvent)(DriverInstance* instance, const char* elementId,
                               const char* value) = nullptr;
  const unsigned char*(KXDLL_CALL* getIcon)(DriverInstance* instance, int index,
                                            int* size) = nullptr;
  // Frees an instance of this table; null where there is no such export
  // (the DLL's instances live until the process ends).
  void (*destroy)(DriverInstance* instance) = nullptr;
  // The table's instances are the linked-in driver's: their fields (the
  // store, the address mask) can be read by the tool.
  bool linkedIn = false;
};

// The driver linked into this program.
const EntryPoints& linkedInEntryPoints();

// The table the host commands drive. On Windows the first call loads
// kxdll.dll from kxd.exe's own folder (never the current folder or PATH)
// and throws HostError naming the path and what is missing when it cannot.
const EntryPoints& hostEntryPoints();

// A descriptor directory, given in UTF-8, in the form the driver's file
// calls take (libraryPath): the same text on Linux; in the ANSI code page
// on Windows, or the short name where a character has no ANSI form. Throws
// HostError when there is none.
std::string driverPath(const std::string& directory);

}  // namespace kxd

#endif
