// The sample host: instances of compiled samples and the calls of a table.
#include "sample_device.h"

#include <gtest/gtest.h>

#include <regex>

namespace kxtest {

Call execute(int code, int argument) {
  return {Call::Kind::execute, code, argument, 0, nullptr, nullptr};
}

Call move(int pan, int tilt, int zoom) {
  return {Call::Kind::move, pan, tilt, zoom, nullptr, nullptr};
}

Call press(const char* label, const char* value) {
  return {Call::Kind::event, 0, 0, 0, label, value};
}

Call release(const char* label) {
  return {Call::Kind::event, 0, 0, 0, label, "release"};
}

std::string describe(const Call& call) {
  switch (call.kind) {
    case Call::Kind::execute:
      return "execute(" + std::to_string(call.a) + ", " + std::to_string(call.b) + ")";
    case Call::Kind::move:
      return "move(" + std::to_string(call.a) + ", " + std::to_string(call.b) + ", " +
             std::to_string(call.c) + ")";
    case Call::Kind::event: break;
  }
  return std::string("event '") + call.label + "' = '" + call.value + "'";
}

std::vector<PanelElement> parseElements(const std::string& document) {
  static const std::regex elementPattern("<element ([^>]*)>");
  static const std::regex attributePattern("([a-z]+)='([^']*)'");
  std::vector<PanelElement> out;
  for (std::sregex_iterator e(document.begin(), document.end(), elementPattern), end; e != end;
       ++e) {
    PanelElement element;
    const std::string attributes = (*e)[1];
    for (std::sregex_iterator a(attributes.begin(), attributes.end(), attributePattern); a != end;
         ++a) {
      const std::string name = (*a)[1];
      const std::string value = (*a)[2];
      if (name == "type") element.type = value;
      if (name == "id") element.id = value;
      if (name == "label") element.label = value;
      if (name == "checked") element.radio = true;
    }
    out.push_back(element);
  }
  return out;
}

bool sampleListed(const std::string& model) {
  for (const char** name = kxdll_getModelList(KXDLL_SAMPLE_DIR); *name != nullptr; ++name)
    if (model == *name) return true;
  return false;
}

SampleDevice::SampleDevice(const char* model, int address) {
  EXPECT_TRUE(sampleListed(model)) << model << " is not in " << KXDLL_SAMPLE_DIR;
  const std::string parameters =
      address == kNoAddress
          ? std::string()
          : "<p><parameter name='address'>" + std::to_string(address) + "</parameter></p>";
  instance_.reset(kxdll_init(address == kNoAddress ? 0 : static_cast<std::uint32_t>(address), model,
                             parameters.c_str(), recordFrame, recordValue, KXDLL_SAMPLE_DIR));
  if (instance_) document_ = kxdll_getCapabilities(instance_.get());
  EXPECT_TRUE(instance_) << model;
}

std::string SampleDevice::idOf(const std::string& label) const {
  for (const PanelElement& e : elements())
    if (e.label == label) return e.id;
  ADD_FAILURE() << "no element labelled '" << label << "' in " << document_;
  return "";
}

std::vector<std::string> SampleDevice::run(const Call& call, int* result) const {
  recorder().clear();
  int r = -2;
  switch (call.kind) {
    case Call::Kind::execute: r = kxdll_execute(instance(), call.a, call.b); break;
    case Call::Kind::move: r = kxdll_movePtz(instance(), call.a, call.b, call.c); break;
    case Call::Kind::event:
      r = kxdll_handleEvent(instance(), idOf(call.label).c_str(), call.value);
      break;
  }
  if (result != nullptr) *result = r;
  return recorder().frameHex();
}

}  // namespace kxtest
