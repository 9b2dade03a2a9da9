// The table of the driver linked into this program, which the checks, the
// model table, the services and (on Linux) the host commands use, and
// descriptor directories in the form the driver's file calls take.
#include "instance/entry_points.h"

#include "driver/instance.h"
#include "format/files.h"

namespace kxd {

const EntryPoints& linkedInEntryPoints() {
  static const EntryPoints table = [] {
    EntryPoints t;
    t.name = "the driver linked into kxd";
    t.getModelList = &kxdll_getModelList;
    t.init = &kxdll_init;
    t.execute = &kxdll_execute;
    t.movePtz = &kxdll_movePtz;
    t.getCapabilities = &kxdll_getCapabilities;
    t.handleEvent = &kxdll_handleEvent;
    t.getIcon = &kxdll_getIcon;
    t.destroy = &kx::destroyInstance;
    t.linkedIn = true;
    return t;
  }();
  return table;
}

DriverDisagreement disagreement(const EntryPoints& driver, const std::string& what,
                                const std::string& ours, const std::string& theirs) {
  return DriverDisagreement("a fault of " + driver.name + ": " + what + " gives " + ours +
                            ", where " + linkedInEntryPoints().name + " gives " + theirs);
}

std::string driverPath(const std::string& directory) {
  try {
    return libraryPath(directory);
  } catch (const FileError& e) {
    throw HostError(e.what());
  }
}

}  // namespace kxd
