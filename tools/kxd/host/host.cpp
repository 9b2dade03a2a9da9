// The host's calls into a table of the driver's entry points, each
// collecting what the callbacks recorded during the call, and each made on
// the linked-in reference instance too where the table is another driver.
#include "host/host.h"

#include <algorithm>
#include <initializer_list>

#include "check/checks.h"
#include "driver/instance.h"
#include "driver/leading_number.h"
#include "format/bytes.h"
#include "host/explain.h"
#include "host/output.h"
#include "host/value_sent.h"

namespace kxd {

namespace {

std::string warningFor(const DescriptorStore* store, int code, int argument) {
  const std::optional<ValueMismatch> m = valueMismatch(store, code, argument);
  return m ? m->message : "";
}

// "kxdll_execute(50, 0)".
std::string callName(const char* entryPoint, std::initializer_list<int> arguments) {
  std::string s = std::string(entryPoint) + "(";
  for (int a : arguments) s += (s.back() == '(' ? "" : ", ") + std::to_string(a);
  return s + ")";
}

bool sameEffects(const std::vector<Effect>& a, const std::vector<Effect>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Effect& x, const Effect& y) {
    return x.kind == y.kind && x.frame == y.frame && x.id == y.id && x.value == y.value;
  });
}

// "result 0, FF 01 00 07 00 05 0D, set pre-1 = 1", or "result -1, nothing".
std::string effectsText(int result, const std::vector<Effect>& effects) {
  std::string s = "result " + std::to_string(result);
  for (const Effect& e : effects)
    s += ", " + (e.kind == Effect::Kind::frame
                     ? formatHex(e.frame)
                     : "set " + terminalText(e.id) + " = " + terminalText(e.value));
  return effects.empty() ? s + ", nothing" : s;
}

std::optional<Bytes> iconOf(const EntryPoints& driver, DriverInstance* instance, int index) {
  int size = 0;
  const unsigned char* bytes = driver.getIcon(instance, index, &size);
  if (bytes == nullptr) return std::nullopt;
  return Bytes(bytes, bytes + size);
}

std::string iconText(const std::optional<Bytes>& bytes) {
  if (!bytes) return "no element";
  return bytesCount(bytes->size()) + (bytes->empty() ? "" : " (" + formatHex(*bytes) + ")");
}

}  // namespace

std::vector<std::string> Host::models(const std::string& directory, const EntryPoints& driver) {
  std::vector<std::string> names;
  for (const ListedModel& m : listModels(driver, directory)) names.push_back(m.name);
  return names;
}

Host::Host(const std::string& directory, const std::string& model, const std::string& parameters)
    : Host(hostEntryPoints(), directory, model, parameters) {}

Host::Host(const EntryPoints& driver, const std::string& directory, const std::string& model,
           const std::string& parameters)
    : driver_(driver) {
  const InstanceCallbacks callbacks{recorder_.context(), &Recorder::sendFrame,
                                    &Recorder::setElementValue};
  if (driver_.linkedIn) {
    opened_ = ModelInstance::open(driver_, directory, model, parameters, callbacks);
    reference_ = opened_.get();
    instance_ = opened_->instance();
    return;
  }
  // The catalogue that kxdll_init reads is the one the last listing built:
  // each driver has its own, and listModels lists through both.
  const ListedModel chosen = chooseModel(listModels(driver_, directory), directory, model);
  const EntryPoints& own = linkedInEntryPoints();
  const InstanceCallbacks referenceCallbacks{referenceRecorder_.context(), &Recorder::sendFrame,
                                             &Recorder::setElementValue};
  try {
    opened_ = ModelInstance::create(driver_, directory, chosen, parameters, callbacks);
  } catch (const NoInstance&) {
    // A fault of the table's driver when the linked-in one makes one.
    ModelInstance::create(own, directory, chosen, parameters, referenceCallbacks);
    disagree("kxdll_init", "none", "one");
  }
  try {
    own_ = ModelInstance::create(own, directory, chosen, parameters, referenceCallbacks);
  } catch (const NoInstance&) {
    disagree("kxdll_init", "an instance", "none");
  }
  reference_ = own_.get();
  instance_ = opened_->instance();
}

Host::~Host() = default;

void Host::disagree(const std::string& what, const std::string& ours,
                    const std::string& theirs) const {
  throw disagreement(driver_, what, ours, theirs);
}

template <typename Call>
CallResult Host::call(const std::string& what, Call call) {
  CallResult r;
  r.result = call(driver_, instance_);
  r.effects = recorder_.take();
  if (twoDrivers()) {
    const int result = call(linkedInEntryPoints(), reference());
    const std::vector<Effect> effects = referenceRecorder_.take();
    if (result != r.result || !sameEffects(effects, r.effects))
      disagree(what, effectsText(r.result, r.effects), effectsText(result, effects));
  }
  return r;
}

CallResult Host::execute(int code, int argument, bool explain) {
  CallResult r =
      call(callName("kxdll_execute", {code, argument}),
           [&](const EntryPoints& d, DriverInstance* i) { return d.execute(i, code, argument); });
  if (explain || r.result != 0) {
    Explanation e = explainCommand(reference(), code, argument, r.result);
    if (explain) r.explanation = std::move(e.lines);
    r.cause = e.cause;
  }
  if (r.result == 0) r.warning = warningFor(reference()->store, code, argument);
  return r;
}

CallResult Host::move(int pan, int tilt, int zoom, bool explain) {
  CallResult r =
      call(callName("kxdll_movePtz", {pan, tilt, zoom}),
           [&](const EntryPoints& d, DriverInstance* i) { return d.movePtz(i, pan, tilt, zoom); });
  if (explain || r.result != 0) {
    Explanation e = explainMove(reference(), pan, tilt, zoom, r.result);
    if (explain) r.explanation = std::move(e.lines);
    r.cause = e.cause;
  }
  return r;
}

std::string Host::capabilities() {
  std::string document, own;
  {
    // The driver's copy goes to the C runtime's standard output, which
    // kxdll.dll shares with kxd.exe.
    StdoutMuted quiet;
    document = driver_.getCapabilities(instance_);
    if (twoDrivers()) own = linkedInEntryPoints().getCapabilities(reference());
  }
  if (twoDrivers() && own != document) {
    const auto parts = std::mismatch(document.begin(), document.end(), own.begin(), own.end());
    disagree("kxdll_getCapabilities",
             "a document of " + std::to_string(document.size()) + " characters",
             "one of " + std::to_string(own.size()) + " that parts from it at character " +
                 std::to_string(parts.first - document.begin() + 1));
  }
  return document;
}

CallResult Host::event(const std::string& id, const std::string& value) {
  CallResult r =
      call("kxdll_handleEvent(\"" + utf8OrLatin1(id) + "\", \"" + utf8OrLatin1(value) + "\")",
           [&](const EntryPoints& d, DriverInstance* i) {
             return d.handleEvent(i, id.c_str(), value.c_str());
           });
  if (r.result != 0) r.cause = explainEvent(reference(), id, value, r.result).cause;
  // A number button runs its code with the value as the argument.
  if (r.result == 0 && id.rfind("ind-", 0) == 0)
    r.warning = warningFor(reference()->store, kx::readLeadingNumber(id.c_str() + 4),
                           kx::readLeadingNumber(value.c_str()));
  return r;
}

CallResult Host::address(int address) {
  return event("address", std::to_string(address));
}

std::optional<Bytes> Host::icon(int index) {
  std::optional<Bytes> bytes = iconOf(driver_, instance_, index);
  if (twoDrivers()) {
    const std::optional<Bytes> own = iconOf(linkedInEntryPoints(), reference(), index);
    if (own != bytes) disagree(callName("kxdll_getIcon", {index}), iconText(bytes), iconText(own));
  }
  return bytes;
}

std::optional<std::string> Host::addressProblem(std::int64_t address) const {
  return reference_->addressProblem(address);
}

}  // namespace kxd
