// The parameter text given at creation and the device address it sets.
#ifndef KXDLL_DRIVER_PARAMETERS_H
#define KXDLL_DRIVER_PARAMETERS_H

#include <cstdint>

#include "kxdll/kxdll.h"

namespace kx {

// Scans parameterText (null: none) for parameter elements and applies the
// ones the driver knows ("address").
void applyParameters(DriverInstance* instance, const char* parameterText);

// Replaces the instance's address mask with one for address.
void setDeviceAddress(DriverInstance* instance, std::int32_t address);

}  // namespace kx

#endif
