// The parametrised commands' planned path, out of line (see
// driver/planned_send.h).
#include "driver/planned_send.h"

namespace kx {

int sendPlannedParametrised(DriverInstance* instance, std::int32_t parametrised,
                            std::int32_t argument) {
  const FramePlans& plans = *instance->store->plans;
  const ParametrisedPlan& p = plans.parametrised[parametrised];
  const InstanceFrames* f = instance->frames;
  return planned::sendTemplate(
      instance, p.tmpl, f ? f->parametrisedAt[parametrised] : 0,
      f ? f->parametrisedFold[parametrised] : 0,
      [&](const std::uint8_t* tmpl, std::uint8_t fold, std::uint8_t* frame, bool close) {
        buildParametrised(plans, p, tmpl, fold, argument, frame, close);
      });
}

}  // namespace kx
