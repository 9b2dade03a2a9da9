// What the model table says of one model, read without sending from the
// driver's own view of its descriptor: the interface record, the address
// field's range, the preset count, and what the encoders make of moves and
// of the host guide's command codes.
#ifndef KXD_MODELS_MODEL_FACTS_H
#define KXD_MODELS_MODEL_FACTS_H

#include <optional>
#include <string>
#include <vector>

#include "descriptor/command_classes.h"
#include "format/interface_text.h"

struct DriverInstance;

namespace kxd {

// A closed range of numbers, both ends counted.
struct NumberRange {
  int first = 0;
  int last = 0;
};

// How many distinct frames the host speeds 1 to 100 make in each direction
// (negative: left, down, wide, near, close; positive: right, up, tele, far,
// open). A speed whose frame is the stop frame is no step.
struct SpeedSteps {
  int negative = 0;
  int positive = 0;
};

struct AxisFacts {
  const char* axis;  // "pan", "tilt", "zoom"
  SpeedSteps steps;
};

// The name the table gives a command class: "numbered", "speed", "fixed",
// "value" (the parametrised codes).
const char* commandClassName(kx::CommandClass commandClass);

struct CodeFacts {
  int code;
  kx::CommandClass kind;
  const char* meaning;              // the host guide's name of the action: "go to preset"
  std::optional<SpeedSteps> steps;  // speed codes only
};

struct ModelFacts {
  std::string model;  // descriptor text: single bytes
  std::string file;   // the descriptor file's name, without its directory
  // The interface record's type ("serial") and settings ("2400,8N1"), in
  // its own bytes; both empty without an interface record.
  InterfaceStrings interface;
  std::optional<NumberRange> addresses;  // none when frames carry no address
  std::optional<NumberRange> presets;    // none when the document's range is 1-0
  // The axes a move carries, pan, tilt, zoom in that order.
  std::vector<AxisFacts> axes;
  // One frame carries two or more axes at once; false when a frame moves
  // only the fastest axis, and with fewer than two axes.
  bool combinesAxes = false;
  // The host guide's codes that make a frame, in code order.
  std::vector<CodeFacts> codes;
};

// For an instance of model made from descriptor file file. Sends nothing.
ModelFacts readModelFacts(const DriverInstance* instance, const std::string& model,
                          const std::string& file);

}  // namespace kxd

#endif
