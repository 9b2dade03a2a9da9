// The element walk: one pass over the records in file order that numbers
// the button commands and elements, gives every element its id, and turns
// aux text records into labels or aux pieces. A unit (one element or one aux
// piece) is appended whole or not at all; after the first unit that does
// not fit nothing more is appended, so hosts that count elements see no
// holes, but the walk still runs to the end to register every radio button.
#include <cstdint>

#include "descriptor/command_classes.h"
#include "descriptor/store.h"
#include "panel/capabilities.h"
#include "panel/element.h"
#include "panel/radio_groups.h"

namespace kx {
namespace {

constexpr std::uint32_t kLabelLimit = 63;
// Shorter element payloads carry an icon name; longer ones image bytes.
constexpr std::uint32_t kIconNamePayloadLimit = 16;

// The text of a payload: up to its first zero byte or its end.
ByteView textOf(ByteView bytes, std::uint32_t limit = 0xFFFFFFFFu) {
  return bytes.sub(0, bytes.textLength(limit));
}

struct Walk {
  Walk(TextWriter& writer, DriverInstance* owner) : out(writer), instance(owner) {}

  TextWriter& out;
  DriverInstance* instance;
  std::int32_t lastCommand = -1;
  std::int32_t run = 0;
  std::int32_t commandCount = 0;
  std::int32_t parameterCommand = 0;
  bool hasPendingText = false;
  ByteView pendingText;
  std::int32_t elementNumber = 1000;
  bool closed = false;  // a unit did not fit: nothing more is appended

  // The number of the current run's first record: the first number of a
  // "%d:%d" id and the number that a press of the button carries.
  std::int32_t firstCommand() const { return lastCommand - commandCount + 1; }

  void finishUnit(std::size_t start, bool fitted) {
    if (fitted) return;
    out.cutTo(start);
    closed = true;
  }

  void writeAux(ByteView text) {
    if (closed) return;
    std::size_t start = out.length();
    bool ok = out.append("<aux>") && out.append(text) && out.append("</aux> ");
    finishUnit(start, ok);
  }

  bool writeId(const PanelElement& e) {
    if (e.image()) {
      return out.append("type='image' id='") && out.appendNumber(elementNumber) && out.append("' ");
    }
    if (!out.append(e.softKey() ? "type='softkey' " : "type='button' ")) return false;
    if (parameterCommand != 0)
      return out.append("id='ind-") && out.appendNumber(parameterCommand) && out.append("' ");
    return out.append("id='") && out.appendNumber(firstCommand()) && out.append(":") &&
           out.appendNumber(commandCount) && out.append("' ");
  }

  // label: the pending aux text that becomes the element's label, or null.
  bool writeElement(const PanelElement& e, const ByteView* label) {
    bool ok = out.append("<element pos='") && out.appendNumber(e.positionFirst) &&
              out.append(",") && out.appendNumber(e.positionSecond) && out.append("' ") &&
              writeId(e);
    if (e.kind >= 23 && e.kind <= 31) {
      ok = ok && out.append("checked='0' ");
    } else if (e.kind == 17) {
      ok = ok && out.append("indexed='1' ");
    }
    if (e.tilesCode() != 0)
      ok = ok && out.append("tiles='") && out.appendNumber(1 << e.tilesCode()) && out.append("' ");
    if (e.softKey()) {
      ok = ok && out.append("label='") && out.append(textOf(e.bytes, kLabelLimit)) &&
           out.append("' ");
    } else {
      if (e.payloadLength < kIconNamePayloadLimit)
        ok = ok && out.append("icon='") && out.append(textOf(e.bytes)) && out.append("' ");
      if (label != nullptr)
        ok = ok && out.append("label='") && out.append(*label) && out.append("'");
    }
    return ok && out.append("></element>");
  }

  void element(const DescriptorRecord& record) {
    PanelElement e;
    if (readElement(record, e)) {
      if (std::uint32_t group = e.radioGroup()) {
        // Before any button record there is no run: such a button keeps -1.
        addRadioEntry(instance, lastCommand < 0 ? lastCommand : firstCommand(), group);
      }
      // A soft key drops the pending text; any other element takes it as label.
      const ByteView* label = hasPendingText && !e.softKey() ? &pendingText : nullptr;
      if (!closed) {
        std::size_t start = out.length();
        finishUnit(start, writeElement(e, label));
      }
      hasPendingText = false;
    }
    parameterCommand = 0;
    ++elementNumber;
  }

  void record(const DescriptorRecord& r) {
    const int tag = r.tag();
    if (tag == kButtonCommandTag) {
      parameterCommand = 0;
      ++lastCommand;
      ++run;
    } else if (run != 0) {
      commandCount = run;
      run = 0;
    }
    if (commandClassOf(tag) == CommandClass::kParametrised) parameterCommand = tag;
    if (tag == kAuxTextTag) {
      if (hasPendingText) writeAux(pendingText);
      pendingText = textOf(r.payload());
      hasPendingText = true;
    }
    if (tag == kElementTag) element(r);
  }
};

}  // namespace

void writeElementWalk(TextWriter& out, DriverInstance* instance) {
  const DescriptorStore* store = instance != nullptr ? instance->store : nullptr;
  Walk walk(out, instance);
  for (DescriptorRecord r = firstRecord(store); r; r = nextRecord(store, r)) walk.record(r);
  if (walk.hasPendingText) walk.writeAux(walk.pendingText);
}

}  // namespace kx
