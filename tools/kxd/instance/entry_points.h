// The driver's C entry points that the host commands call, as one table: on
// Linux the driver linked into kxd, on Windows those of the kxdll.dll beside
// kxd.exe, so that kxd.exe tries the very DLL that ships.
#ifndef KXD_INSTANCE_ENTRY_POINTS_H
#define KXD_INSTANCE_ENTRY_POINTS_H

#include <cstdint>
#include <string>

#include "instance/exit_codes.h"
#include "kxdll/kxdll.h"

namespace kxd {

// The driver refused to make an instance, its directory cannot be listed or
// handed to it, the model is not in it, or kxdll.dll cannot be loaded:
// exit code 2.
class HostError : public InputError {
 public:
  using InputError::InputError;
};

// The table's driver and the linked-in one gave different results, frames,
// element values or texts for one call: a fault of the table's driver (a
// kxdll.dll that is not the one kxd.exe was built with, or a broken one).
// Exit code 1.
class DriverDisagreement : public FailedCall {
 public:
  using FailedCall::FailedCall;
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

// "a fault of DRIVER: WHAT gives OURS, where the driver linked into kxd
// gives THEIRS".
DriverDisagreement disagreement(const EntryPoints& driver, const std::string& what,
                                const std::string& ours, const std::string& theirs);

// A descriptor directory, given in UTF-8, in the form the driver's file
// calls take (libraryPath): the same text on Linux; in the ANSI code page
// on Windows, or the short name where a character has no ANSI form. Throws
// HostError when there is none.
std::string driverPath(const std::string& directory);

}  // namespace kxd

#endif
