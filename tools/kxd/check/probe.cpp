// Quiet standard output, the process-wide table of recorders by context,
// and driver instances built in memory.
#include "check/probe.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <new>

#include "descriptor/store.h"
#include "driver/instance.h"
#include "platform/memory.h"

namespace kxd {

namespace {

constexpr std::size_t kDriverReadLimit = 65536;

std::map<std::uint32_t, std::vector<Effect>*>& recorders() {
  static std::map<std::uint32_t, std::vector<Effect>*> table;
  return table;
}

std::uint32_t nextContext() {
  static std::uint32_t next = 1;
  return next++;
}

}  // namespace

Recorder::Recorder() : context_(nextContext()) {
  recorders()[context_] = &effects_;
}

Recorder::~Recorder() {
  recorders().erase(context_);
}

std::vector<Effect> Recorder::take() {
  std::vector<Effect> out;
  out.swap(effects_);
  return out;
}

void KXDLL_CALL Recorder::sendFrame(std::uint32_t context, unsigned char* frame, int length) {
  auto it = recorders().find(context);
  if (it == recorders().end()) return;
  Effect e;
  e.frame.assign(frame, frame + std::max(length, 0));
  it->second->push_back(std::move(e));
}

void KXDLL_CALL Recorder::setElementValue(std::uint32_t context, const char* id,
                                          const char* value) {
  auto it = recorders().find(context);
  if (it == recorders().end()) return;
  Effect e;
  e.kind = Effect::Kind::set;
  e.id = id != nullptr ? id : "";
  e.value = value != nullptr ? value : "";
  it->second->push_back(std::move(e));
}

ProbeInstance::ProbeInstance(const Bytes& bytes) {
  std::size_t n = std::min(bytes.size(), kDriverReadLimit);
  DescriptorStore* store = kx::buildStore(bytes.data(), static_cast<std::int32_t>(n));
  if (store == nullptr) throw std::bad_alloc();
  instance_ = kx::createInstance(store, "", recorder_.context(), &Recorder::sendFrame,
                                 &Recorder::setElementValue);
  if (instance_ == nullptr) throw std::bad_alloc();
}

ProbeInstance::~ProbeInstance() {
  kx::destroyInstance(instance_);
}

std::string ProbeInstance::capabilities() {
  StdoutMuted quiet;
  return kxdll_getCapabilities(instance_);
}

}  // namespace kxd
