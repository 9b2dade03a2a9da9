// Parameter text scanning and the device address.
#include "driver/parameters.h"

namespace kx {

void applyParameters(DriverInstance* /*instance*/, const char* /*parameterText*/) {}

void setDeviceAddress(DriverInstance* /*instance*/, std::int32_t /*address*/) {}

}  // namespace kx
