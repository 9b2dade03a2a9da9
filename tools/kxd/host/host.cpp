// The host's calls into the driver's entry points, each collecting what the
// callbacks recorded during the call.
#include "host/host.h"

#include "driver/instance.h"
#include "driver/leading_number.h"
#include "format/address_range.h"
#include "format/directory.h"
#include "host/explain.h"
#include "host/names.h"
#include "host/output.h"
#include "host/value_sent.h"

namespace kxd {

namespace {

std::string warningFor(const DescriptorStore* store, int code, int argument) {
  const std::optional<ValueMismatch> m = valueMismatch(store, code, argument);
  return m ? m->message : "";
}

}  // namespace

std::string parameterText(const std::string& params, const std::optional<int>& address) {
  std::string text = params;
  if (address) text += "<parameter name='address'>" + std::to_string(*address) + "</parameter>";
  return text;
}

void requireDescriptorDirectory(const std::string& dir) {
  if (std::optional<std::string> problem = descriptorDirectoryProblem(dir))
    throw HostError(utf8OrLatin1(*problem));
}

std::vector<std::string> Host::models(const std::string& directory) {
  const std::string dir = tidyPath(directory);
  requireDescriptorDirectory(dir);
  std::vector<std::string> names;
  for (const char** n = kxdll_getModelList(dir.c_str()); *n != nullptr; ++n) names.push_back(*n);
  return names;
}

Host::Host(const std::string& directory, const std::string& model, const std::string& parameters) {
  const std::string dir = tidyPath(directory);
  // The catalogue that kxdll_init reads is the one the last listing built.
  const std::vector<std::string> listed = models(dir);
  const std::optional<std::string> found = findModelName(listed, model);
  model_ = found ? *found : model;
  instance_ = kxdll_init(recorder_.context(), model_.c_str(), parameters.c_str(),
                         &Recorder::sendFrame, &Recorder::setElementValue, dir.c_str());
  if (instance_ != nullptr) return;
  std::string names;
  for (const std::string& n : listed) names += (names.empty() ? "" : "', '") + terminalText(n);
  throw HostError("model '" + utf8OrLatin1(model) + "' is not in " + utf8OrLatin1(dir) +
                  (listed.empty() ? ", which lists no models" : ", which lists '" + names + "'"));
}

Host::~Host() {
  kx::destroyInstance(instance_);
}

CallResult Host::execute(int code, int argument, bool explain) {
  CallResult r;
  r.result = kxdll_execute(instance_, code, argument);
  r.effects = recorder_.take();
  if (explain || r.result != 0) {
    Explanation e = explainCommand(instance_, code, argument, r.result);
    if (explain) r.explanation = std::move(e.lines);
    r.cause = e.cause;
  }
  if (r.result == 0) r.warning = warningFor(instance_->store, code, argument);
  return r;
}

CallResult Host::move(int pan, int tilt, int zoom, bool explain) {
  CallResult r;
  r.result = kxdll_movePtz(instance_, pan, tilt, zoom);
  r.effects = recorder_.take();
  if (explain || r.result != 0) {
    Explanation e = explainMove(instance_, pan, tilt, zoom, r.result);
    if (explain) r.explanation = std::move(e.lines);
    r.cause = e.cause;
  }
  return r;
}

std::string Host::capabilities() {
  StdoutMuted quiet;
  return kxdll_getCapabilities(instance_);
}

CallResult Host::event(const std::string& id, const std::string& value) {
  CallResult r;
  r.result = kxdll_handleEvent(instance_, id.c_str(), value.c_str());
  r.effects = recorder_.take();
  if (r.result != 0) r.cause = explainEvent(instance_, id, value, r.result).cause;
  // A number button runs its code with the value as the argument.
  if (r.result == 0 && id.rfind("ind-", 0) == 0)
    r.warning = warningFor(instance_->store, kx::readLeadingNumber(id.c_str() + 4),
                           kx::readLeadingNumber(value.c_str()));
  return r;
}

CallResult Host::address(int address) {
  return event("address", std::to_string(address));
}

std::optional<Bytes> Host::icon(int index) {
  int size = 0;
  const unsigned char* bytes = kxdll_getIcon(instance_, index, &size);
  if (bytes == nullptr) return std::nullopt;
  return Bytes(bytes, bytes + size);
}

std::optional<std::string> Host::addressProblem(std::int64_t address) const {
  return kxd::addressProblem(instance_->store, model_, address);
}

}  // namespace kxd
