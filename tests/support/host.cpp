// The recording callbacks.
#include "support/host.h"

#include "driver/instance.h"

namespace kxtest {

Recorder& recorder() {
  static Recorder r;
  return r;
}

std::vector<std::string> Recorder::frameHex() const {
  std::vector<std::string> out;
  for (const SentFrame& f : frames) out.push_back(toHex(f.bytes));
  return out;
}

void InstanceDeleter::operator()(DriverInstance* i) const {
  kx::destroyInstance(i);
}

void KXDLL_CALL recordFrame(std::uint32_t context, unsigned char* frame, int length) {
  recorder().frames.push_back({context, Bytes(frame, frame + (length > 0 ? length : 0))});
}

void KXDLL_CALL recordValue(std::uint32_t context, const char* id, const char* value) {
  recorder().values.push_back({context, id ? id : "", value ? value : ""});
}

}  // namespace kxtest
