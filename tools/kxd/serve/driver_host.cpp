// Calls into the driver, one at a time for the whole process. Instances
// (with the model names they point to) are kept in a process-wide list
// that is never freed, as the driver never frees an instance either.
#include "serve/driver_host.h"

#include <kxdll/kxdll.h>

#include <memory>
#include <mutex>

#include "format/address_range.h"
#include "format/interface_text.h"
#include "format/stdout_muted.h"
#include "instance/model_instance.h"
#include "serve/hex.h"

namespace kxd::serve {

namespace {

struct Process {
  std::mutex mutex;
  DriverHost* active = nullptr;  // the host whose call runs now
  std::string catalogueDirectory;
  std::vector<std::unique_ptr<ModelInstance>> instances;
};

Process& process() {
  static Process* p = new Process();  // reachable until exit, like the instances
  return *p;
}

void KXDLL_CALL onSendFrame(uint32_t, unsigned char* frame, int length) {
  if (DriverHost* host = process().active) host->frameSent(frame, length);
}

void KXDLL_CALL onElementValue(uint32_t, const char* element, const char* value) {
  if (DriverHost* host = process().active) host->valueSet(element, value);
}

}  // namespace

DriverHost::DriverHost(std::string directory, FrameHandler onFrame, ValueHandler onValue)
    : directory_(std::move(directory)),
      onFrame_(std::move(onFrame)),
      onValue_(std::move(onValue)) {}

std::vector<std::string> DriverHost::scanLocked() {
  listed_.clear();
  try {
    listed_ = listModels(linkedInEntryPoints(), directory_);
  } catch (const HostError&) {
    // A directory that went away lists no models, as the driver lists it.
  }
  process().catalogueDirectory = directory_;
  scanned_ = true;
  std::vector<std::string> names;
  for (const ListedModel& m : listed_) names.push_back(m.name);
  return names;
}

std::vector<std::string> DriverHost::models(bool rescan) {
  std::lock_guard<std::mutex> lock(process().mutex);
  if (rescan) ++generation_;
  if (rescan || !scanned_) return scanLocked();
  std::vector<std::string> names;
  for (const ListedModel& m : listed_) names.push_back(m.name);
  return names;
}

const DriverHost::Slot* DriverHost::slotLocked(int id) const {
  if (id < 0 || static_cast<std::size_t>(id) >= slots_.size()) return nullptr;
  return &slots_[static_cast<std::size_t>(id)];
}

DriverHost::Slot* DriverHost::slotLocked(int id) {
  return const_cast<Slot*>(static_cast<const DriverHost*>(this)->slotLocked(id));
}

void DriverHost::noteAddressLocked(Slot& slot, std::optional<int> address) {
  slot.info.address = address;
  std::optional<std::string> problem;
  if (address) problem = addressProblem(slot.driver->store, slot.info.model, *address);
  slot.info.addressProblem = problem ? *problem : std::string();
}

std::optional<InstanceInfo> DriverHost::instance(int id) const {
  std::lock_guard<std::mutex> lock(process().mutex);
  const Slot* slot = slotLocked(id);
  if (!slot) return std::nullopt;
  return slot->info;
}

std::optional<InstanceInfo> DriverHost::create(const std::string& model, std::optional<int> address,
                                               CreateError* error, bool* reused, std::string* why) {
  std::lock_guard<std::mutex> lock(process().mutex);
  *error = CreateError::None;
  *reused = false;
  std::string ignored;
  if (why == nullptr) why = &ignored;
  // kxdll_init finds models in the catalogue of the last scan, which may be
  // another directory's.
  if (!scanned_ || process().catalogueDirectory != directory_) scanLocked();
  ListedModel chosen;
  try {
    chosen = chooseModel(listed_, directory_, model);
  } catch (const HostError& e) {
    *error = CreateError::UnknownModel;
    *why = e.what();
    return std::nullopt;
  }
  for (Slot& slot : slots_) {
    if (slot.info.model == chosen.name && slot.generation == generation_) {
      if (address) {
        std::string text = std::to_string(*address);
        kxdll_handleEvent(slot.driver, "address", text.c_str());
        noteAddressLocked(slot, address);
      }
      *reused = true;
      return slot.info;
    }
  }
  if (slots_.size() >= kInstanceLimit) {
    *error = CreateError::Limit;
    *why = "instance limit reached (driver instances are never freed)";
    return std::nullopt;
  }
  Process& p = process();
  std::unique_ptr<ModelInstance> made;
  try {
    made = ModelInstance::create(
        linkedInEntryPoints(), directory_, chosen, parameterText("", address),
        {static_cast<uint32_t>(p.instances.size()), onSendFrame, onElementValue});
  } catch (const HostError& e) {
    *error = CreateError::InitFailed;
    *why = e.what();
    return std::nullopt;
  }
  DriverInstance* driver = made->instance();
  p.instances.push_back(std::move(made));
  Slot slot{driver, InstanceInfo{}, generation_};
  slot.info.id = static_cast<int>(slots_.size());
  slot.info.model = chosen.name;
  {
    kxd::StdoutMuted muted;  // the driver copies the document to standard output
    slot.info.document = kxdll_getCapabilities(driver);
  }
  const InterfaceStrings line = interfaceStrings(driver->store);
  slot.info.interfaceType = line.type;
  slot.info.interfaceSettings = line.settings;
  slot.info.traits = readInstanceTraits(driver);
  noteAddressLocked(slot, address);
  slots_.push_back(slot);
  return slot.info;
}

template <typename Work>
CallRecord DriverHost::call(int id, const std::string& cause, Work work) {
  CallRecord record;
  std::lock_guard<std::mutex> lock(process().mutex);
  const Slot* slot = slotLocked(id);
  if (!slot) {
    record.result = -1;
    return record;
  }
  record_ = &record;
  current_ = slot;
  cause_ = &cause;
  process().active = this;
  record.result = work(slot->driver);
  process().active = nullptr;
  record_ = nullptr;
  current_ = nullptr;
  cause_ = nullptr;
  return record;
}

CallRecord DriverHost::execute(int id, int code, int argument) {
  return execute(id, code, argument,
                 "execute " + std::to_string(code) + " " + std::to_string(argument));
}

CallRecord DriverHost::execute(int id, int code, int argument, const std::string& cause) {
  return call(id, cause, [&](DriverInstance* d) { return kxdll_execute(d, code, argument); });
}

CallRecord DriverHost::move(int id, int pan, int tilt, int zoom, const std::string& cause) {
  return call(id, cause, [&](DriverInstance* d) { return kxdll_movePtz(d, pan, tilt, zoom); });
}

CallRecord DriverHost::event(int id, const std::string& element, const std::string& value) {
  std::string cause = "event " + element + " " + value;
  return call(id, cause, [&](DriverInstance* d) {
    return kxdll_handleEvent(d, element.c_str(), value.c_str());
  });
}

CallRecord DriverHost::setAddress(int id, int address, std::string* refused) {
  refused->clear();
  std::string text = std::to_string(address);
  std::string cause = "address " + text;
  // The work runs under the driver's lock, so the check and the change are one step.
  return call(id, cause, [&](DriverInstance* d) {
    Slot* slot = slotLocked(id);
    std::optional<std::string> problem = addressProblem(d->store, slot->info.model, address);
    if (problem) {
      *refused = *problem;
      return -1;
    }
    int result = kxdll_handleEvent(d, "address", text.c_str());
    noteAddressLocked(*slot, address);
    return result;
  });
}

std::optional<std::string> DriverHost::icon(int id, int index) const {
  std::lock_guard<std::mutex> lock(process().mutex);
  const Slot* slot = slotLocked(id);
  if (!slot) return std::nullopt;
  int size = 0;
  const unsigned char* bytes = kxdll_getIcon(slot->driver, index, &size);
  if (bytes == nullptr || size < 0) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
}

void DriverHost::frameSent(unsigned char* frame, int length) {
  if (record_ == nullptr || current_ == nullptr || length < 0) return;
  SentFrame sent{current_->info.id, frame, length, *cause_, current_->info.interfaceSettings};
  FrameOutcome outcome = onFrame_ ? onFrame_(sent) : FrameOutcome{};
  record_->frames.push_back(
      {hexBytes(frame, static_cast<std::size_t>(length)), outcome.line, outcome.written});
}

void DriverHost::valueSet(const char* element, const char* value) {
  if (record_ == nullptr || current_ == nullptr) return;
  std::string e = element ? element : "";
  std::string v = value ? value : "";
  record_->values.emplace_back(e, v);
  if (onValue_) onValue_(current_->info.id, e, v, *cause_);
}

}  // namespace kxd::serve
