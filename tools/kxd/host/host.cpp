// The host's calls into the driver's entry points, each collecting what the
// callbacks recorded during the call.
#include "host/host.h"

#include "driver/instance.h"
#include "host/explain.h"

namespace kxd {

std::string parameterText(const std::string& params, const std::optional<int>& address) {
  std::string text = params;
  if (address) text += "<parameter name='address'>" + std::to_string(*address) + "</parameter>";
  return text;
}

std::vector<std::string> Host::models(const std::string& dir) {
  std::vector<std::string> names;
  for (const char** n = kxdll_getModelList(dir.c_str()); *n != nullptr; ++n) names.push_back(*n);
  return names;
}

Host::Host(const std::string& dir, const std::string& model, const std::string& parameters)
    : model_(model) {
  // The catalogue that kxdll_init reads is the one the last listing built.
  std::vector<std::string> listed = models(dir);
  instance_ = kxdll_init(recorder_.context(), model_.c_str(), parameters.c_str(),
                         &Recorder::sendFrame, &Recorder::setElementValue, dir.c_str());
  if (instance_ != nullptr) return;
  std::string names;
  for (const std::string& n : listed) names += (names.empty() ? "" : "', '") + n;
  throw HostError("model '" + model + "' is not in " + dir +
                  (listed.empty() ? ", which lists no models" : ", which lists '" + names + "'"));
}

Host::~Host() {
  kx::destroyInstance(instance_);
}

CallResult Host::execute(int code, int argument, bool explain) {
  CallResult r;
  r.result = kxdll_execute(instance_, code, argument);
  r.effects = recorder_.take();
  if (explain) r.explanation = explainCommand(instance_, code, argument, r.result);
  return r;
}

CallResult Host::move(int pan, int tilt, int zoom, bool explain) {
  CallResult r;
  r.result = kxdll_movePtz(instance_, pan, tilt, zoom);
  r.effects = recorder_.take();
  if (explain) r.explanation = explainMove(instance_, pan, tilt, zoom, r.result);
  return r;
}

std::string Host::capabilities() {
  QuietStdout quiet;
  return kxdll_getCapabilities(instance_);
}

CallResult Host::event(const std::string& id, const std::string& value) {
  CallResult r;
  r.result = kxdll_handleEvent(instance_, id.c_str(), value.c_str());
  r.effects = recorder_.take();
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

}  // namespace kxd
