// Drives a shipped sample descriptor through the public entry points, as a
// host does: the model list of the compiled samples directory, kxdll_init
// with an address parameter, and calls whose frames are recorded.
#ifndef KXTEST_SAMPLE_DEVICE_H
#define KXTEST_SAMPLE_DEVICE_H

#include <string>
#include <vector>

#include "support/host.h"

namespace kxtest {

// No "address" parameter at all.
constexpr int kNoAddress = -1;

// One thing a host does: a command, a move, or a panel event on the
// element with the given label.
struct Call {
  enum class Kind { execute, move, event };
  Kind kind;
  int a, b, c;
  const char* label;
  const char* value;
};

Call execute(int code, int argument = 0);
Call move(int pan, int tilt, int zoom);
Call press(const char* label, const char* value = "1");
Call release(const char* label);
std::string describe(const Call& call);

// One element of a capability document, with the attributes it carries.
struct PanelElement {
  std::string type;
  std::string id;
  std::string label;
  bool radio = false;  // has checked='0'
};
std::vector<PanelElement> parseElements(const std::string& document);

class SampleDevice {
 public:
  // Lists the samples directory, then creates an instance of model at the
  // address (or without one) and builds its document once, which registers
  // its radio buttons.
  SampleDevice(const char* model, int address);

  DriverInstance* instance() const { return instance_.get(); }
  const std::string& document() const { return document_; }
  std::vector<PanelElement> elements() const { return parseElements(document_); }
  // The id of the element labelled so; fails the test when there is none.
  std::string idOf(const std::string& label) const;

  // Runs the call and returns the frames it sent, as hex; the entry point's
  // result goes to *result. The recorder keeps the call's element values.
  std::vector<std::string> run(const Call& call, int* result = nullptr) const;

 private:
  InstancePtr instance_;
  std::string document_;
};

// Whether model is in the samples directory's model list.
bool sampleListed(const std::string& model);

}  // namespace kxtest

#endif
