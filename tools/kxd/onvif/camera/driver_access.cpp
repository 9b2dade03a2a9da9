// The table is looked up, not held, while a frame goes out: a camera's frame
// target lives as long as the camera, whose call is the one sending it, so
// cameras on other threads never wait for each other's lines here.
#include "onvif/camera/driver_access.h"

#include <map>

namespace kxd::onvif {

namespace {

struct Targets {
  std::mutex mutex;
  std::uint32_t next = 1;
  std::map<std::uint32_t, const FrameTarget*> byContext;
};

Targets& targets() {
  static Targets t;
  return t;
}

}  // namespace

std::mutex& catalogueLock() {
  static std::mutex lock;
  return lock;
}

std::uint32_t addFrameTarget(const FrameTarget* target) {
  Targets& t = targets();
  std::lock_guard<std::mutex> lock(t.mutex);
  std::uint32_t context = t.next++;
  t.byContext[context] = target;
  return context;
}

void withdrawFrameTarget(std::uint32_t context) {
  Targets& t = targets();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.byContext.erase(context);
}

void KXDLL_CALL sendToTarget(std::uint32_t context, unsigned char* frame, int length) {
  if (frame == nullptr || length <= 0) return;
  const FrameTarget* target = nullptr;
  {
    Targets& t = targets();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto found = t.byContext.find(context);
    if (found != t.byContext.end()) target = found->second;
  }
  if (target != nullptr && *target) (*target)(frame, static_cast<std::size_t>(length));
}

void KXDLL_CALL ignoreElementValue(std::uint32_t, const char*, const char*) {}

}  // namespace kxd::onvif
