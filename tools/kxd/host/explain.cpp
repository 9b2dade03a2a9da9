// The explanations. Each rule is the driver's, asked through the core's
// record searches; frame lengths come from the core's encoders.
#include "host/explain.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "check/checks.h"
#include "descriptor/address_field.h"
#include "descriptor/axis_field.h"
#include "descriptor/command_classes.h"
#include "descriptor/store.h"
#include "descriptor/value_field.h"
#include "driver/leading_number.h"
#include "encoding/command.h"
#include "encoding/ptz.h"
#include "encoding/settings.h"
#include "format/address_range.h"
#include "format/tags.h"

namespace kxd {

namespace {

// The steps of an explanation; a step that keeps the frame from going is
// also the cause, the first such step of a call.
struct Lines {
  std::vector<std::string> lines;
  std::string cause;

  void push_back(std::string line) { lines.push_back(std::move(line)); }
  void stop(std::string line) {
    if (cause.empty()) cause = line;
    lines.push_back(std::move(line));
  }
};

std::string offsetOf(const kx::DescriptorRecord& r) {
  char s[24];
  std::snprintf(s, sizeof s, "0x%04X", r.offset);
  return s;
}

std::string tagText(int tag) {
  return "tag " + std::to_string(tag) + " (" + tagName(tag) + ")";
}

std::string recordText(const kx::DescriptorRecord& r) {
  return tagText(r.tag()) + " at " + offsetOf(r) + ", " + bytesCount(r.payloadLength);
}

std::string checksumText(const DescriptorStore* store) {
  const kx::ChecksumRule rule = kx::checksumRuleOf(store->settings);
  if (rule.checksumClass == kx::kChecksumNone) return "no checksum (settings)";
  if (!rule.known())
    return "checksum class " + std::to_string(rule.checksumClass) +
           " is invalid: the frame keeps the checksum byte it has";
  return std::string(rule.checksumClass == kx::kChecksumXor ? "xor" : "sum") +
         " checksum from byte " + std::to_string(rule.first) + " into the last byte";
}

std::string speedOf(const kx::DescriptorRecord& r) {
  return std::to_string(static_cast<std::int8_t>(r.payload().at(0)));
}

// A speed record search: what the driver's nearest-record rule found.
std::string nearestText(const DescriptorStore* store, int tag, int speed,
                        const kx::DescriptorRecord& r) {
  if (r) {
    const std::string s = speedOf(r);
    if (s == std::to_string(speed)) return "speed " + s + ": " + recordText(r);
    return "no record of speed " + std::to_string(speed) + "; the nearest of the same sign is " +
           "speed " + s + ": " + recordText(r);
  }
  const int count = kx::countRecords(store, tag);
  if (count == 0) return "no record of " + tagText(tag) + " at all";
  if (speed == 0)
    return "no record of speed 0 among the " + std::to_string(count) + " of " + tagText(tag) +
           " (speed 0 finds only a speed-0 record)";
  return "no record of speed " + std::to_string(speed) + " or of its sign among the " +
         std::to_string(count) + " of " + tagText(tag);
}

void explainParametrised(const DescriptorStore* store, int code, int value, Lines& out) {
  const int templateTag = kx::templateTagOf(code);
  const kx::DescriptorRecord tmpl = kx::findRecord(store, templateTag, 0);
  const kx::DescriptorRecord field = kx::findRecord(store, code, 0);
  const std::string command = "parametrised command " + std::to_string(code);
  if (!tmpl || !field) {
    const std::string t = "template (tag " + std::to_string(templateTag) + ")";
    const std::string f = "value field (tag " + std::to_string(code) + ")";
    out.stop(command + " is not served: the descriptor has " +
             (!tmpl && !field ? "neither " + t + " nor " + f : "no " + (!tmpl ? t : f)));
    return;
  }
  out.push_back(command + ": template " + recordText(tmpl) + "; value field " + recordText(field));
  const kx::ValueFieldLayout f = kx::readValueField(field);
  if (!f.hasMask) {
    out.push_back("the value field is shorter than 2 bytes: no value is written");
  } else {
    std::string v = "value " + std::to_string(value);
    if (f.oneBased)
      v += ", one-based: " + std::to_string(static_cast<long long>(value) - 1) + " written";
    if (kx::bcdFlag(store)) v += ", in BCD";
    out.push_back(v + ", through mask " + hex(f.mask) + " at frame bit " +
                  std::to_string(f.valueBit));
  }
  if (tmpl.payloadLength > static_cast<std::uint32_t>(kx::kCommandFrameCapacity))
    out.push_back("the template is cut to its first 128 bytes");
  out.push_back(checksumText(store));
}

void explainRecordChoice(const DescriptorStore* store, int code, int argument, Lines& out) {
  const std::string command = "command " + std::to_string(code);
  const kx::CommandClass commandClass = kx::commandClassOf(code);
  if (commandClass == kx::CommandClass::kNumbered) {
    const kx::DescriptorRecord r = kx::findRecord(store, code, argument);
    const int count = kx::countRecords(store, code);
    if (r) {
      out.push_back(command + " is numbered: argument " + std::to_string(argument) +
                    (argument < 0 ? " (negative: the first record)" : "") + " picks record " +
                    std::to_string(argument < 0 ? 0 : argument) + " of " + recordText(r) +
                    ", sent as it stands");
      if (r.payloadLength > static_cast<std::uint32_t>(kx::kCommandFrameCapacity))
        out.push_back("the record's frame is cut to its first 128 bytes");
      return;
    }
    const std::string none = command + " is numbered: " + tagText(code) + " has " +
                             std::to_string(count) + (count == 1 ? " record" : " records") +
                             ", none for argument " + std::to_string(argument);
    const int after = kx::parametrisedAfterRecords(code);
    if (after < 0) {
      out.stop(none);
      return;
    }
    out.push_back(none);
    out.push_back("beyond its records command " + std::to_string(code) +
                  " runs parametrised command " + std::to_string(after) + " with " +
                  std::to_string(argument) + " as its value");
    const bool causeBefore = !out.cause.empty();
    explainParametrised(store, after, argument, out);
    // The numbered command is what the host asked for: its records come first.
    if (!causeBefore && !out.cause.empty()) out.cause = none + "; beyond them " + out.cause;
    return;
  }
  switch (commandClass) {
    case kx::CommandClass::kSpeed: {
      const kx::DescriptorRecord r = kx::findNearestRecord(store, code, argument);
      const std::string found =
          command + " is a speed command: " + nearestText(store, code, argument, r);
      if (r)
        out.push_back(found);
      else
        out.stop(found);
      if (r && r.payloadLength - 1 > static_cast<std::uint32_t>(kx::kCommandFrameCapacity))
        out.push_back("the record's frame is cut to its first 128 bytes");
      return;
    }
    case kx::CommandClass::kFixed: {
      const kx::DescriptorRecord r = kx::findRecord(store, code, 0);
      if (!r) {
        out.stop(command + " is a fixed command, but there is no record of " + tagText(code));
        return;
      }
      out.push_back(command + " is a fixed command: " + recordText(r) +
                    ", sent as it stands; the argument plays no part");
      if (r.payloadLength > static_cast<std::uint32_t>(kx::kCommandFrameCapacity))
        out.push_back("the record's frame is cut to its first 128 bytes");
      return;
    }
    case kx::CommandClass::kParametrised: explainParametrised(store, code, argument, out); return;
    default:
      out.stop(command +
               " is not served: the driver serves codes 3, 16 to 47, 64 to 79 and 101 to 104");
  }
}

void explainAddress(const DriverInstance* instance, Lines& out) {
  if (instance->addressMaskLength < 0) {
    const std::optional<std::string> range = addressRangeText(instance->store);
    out.stop("the instance refuses to send: the last address set is " +
             (range ? "outside the model's range " + *range : std::string("not one it carries")) +
             ", or its mask found no memory");
  } else if (instance->addressMask != nullptr) {
    out.push_back("address mask " +
                  hex(kx::ByteView(instance->addressMask,
                                   static_cast<std::uint32_t>(instance->addressMaskLength))) +
                  " ORed over the frame's first bytes, then the checksum computed again (" +
                  checksumText(instance->store) + ")");
  } else {
    out.push_back(kx::readAddressField(instance->store).present
                      ? "no address mask (no address set, or the address field's span is not "
                        "negative): the frame goes out as encoded"
                      : "no address field (tag 64): the frame goes out as encoded");
  }
}

std::string resultText(int result) {
  return result == 0 ? "result 0: one frame sent" : "result -1: nothing sent";
}

Explanation finished(Lines& out, int result) {
  out.push_back(resultText(result));
  Explanation e;
  e.lines = std::move(out.lines);
  // A call that sent nothing for a reason no rule here names.
  if (result != 0) e.cause = out.cause.empty() ? "nothing sent" : out.cause;
  return e;
}

void explainAxis(const DescriptorStore* store, int tag, int speed, std::int32_t length,
                 Lines& out) {
  static const char* const names[] = {"pan", "tilt", "zoom"};
  const char* name = names[tag - kx::kPanFieldTag];
  const std::string axis = std::string(name) + " " + std::to_string(speed);
  const kx::DescriptorRecord record = kx::findRecord(store, tag, 0);
  if (!record) {
    out.push_back(axis + ": no " + name + " field (tag " + std::to_string(tag) +
                  "): the speed is dropped");
    return;
  }
  kx::AxisField f;
  if (!kx::readAxisField(record, f)) {
    out.push_back(axis + ": the field record is too short for its layout: the axis is left out");
    return;
  }
  if (f.inputMin == f.inputMax) {
    out.push_back(axis + ": the field's input range is empty (" + std::to_string(f.inputMin) +
                  " to " + std::to_string(f.inputMax) + "): the axis is left out");
    return;
  }
  static const char* const signs[] = {"negative", "stop", "positive"};
  const int d = kx::directionOf(speed);
  const kx::ByteView direction = f.directions[d];
  Bytes scratch(static_cast<std::size_t>(length));
  if (kx::insertByteString(scratch.data(), length, direction, f.directionBit) != 0) {
    out.push_back(axis + ": the " + signs[d] + " direction bytes (" + hex(direction) +
                  ") at frame bit " + std::to_string(f.directionBit) +
                  " do not fit the frame: the axis is left out");
    return;
  }
  // The number as the driver scales and clamps it.
  const std::int32_t scaled = kx::scaleMagnitude(kx::speedMagnitude(speed), f);
  const std::string number = f.mask.empty()
                                 ? std::string("no number (the mask is empty)")
                                 : "number " + std::to_string(scaled) +
                                       (kx::bcdFlag(store) ? " (in BCD)" : "") + " through mask " +
                                       hex(f.mask) + " at frame bit " + std::to_string(f.valueBit);
  out.push_back(axis + ": " + number + "; " + signs[d] + " direction bytes " +
                (direction.empty() ? std::string("none") : hex(direction)) + " at frame bit " +
                std::to_string(f.directionBit));
}

void explainTableMove(const DescriptorStore* store, int pan, int tilt, int zoom, Lines& out) {
  if (!kx::findRecord(store, kx::kFrameTemplateTag, 0) &&
      kx::countRecords(store, kx::kPanSpeedTag) == 0 &&
      kx::countRecords(store, kx::kTiltSpeedTag) == 0 &&
      kx::countRecords(store, kx::kZoomSpeedTag) == 0) {
    out.stop(
        "the model has no moves: no frame template (tag 4) and no speed records (tags 16 to "
        "18)");
    return;
  }
  const long long p = std::llabs(pan), t = std::llabs(tilt), z = std::llabs(zoom);
  kx::DescriptorRecord r;
  if (z >= p && z >= t) {
    r = kx::findNearestRecord(store, kx::kZoomSpeedTag, zoom);
    const std::string asked =
        "zoom's magnitude is the largest (zoom wins ties), so zoom is asked first: " +
        nearestText(store, kx::kZoomSpeedTag, zoom, r);
    // A zoom alone that finds no record: the pan asked next is no answer.
    if (!r && p == 0 && t == 0 && z != 0)
      out.stop(asked + (kx::findRecord(store, kx::kFrameTemplateTag, 0)
                            ? " (the frame template has no zoom field either)"
                            : ""));
    else
      out.push_back(asked);
  }
  if (!r) {
    const bool panAsked = p >= t;
    const int tag = panAsked ? kx::kPanSpeedTag : kx::kTiltSpeedTag;
    const int speed = panAsked ? pan : tilt;
    r = kx::findNearestRecord(store, tag, speed);
    std::string why = panAsked ? "pan is asked (|pan| >= |tilt|, pan wins ties)"
                               : "tilt is asked (|tilt| > |pan|)";
    if (!panAsked && kx::countRecords(store, tag) == 0)
      why += ", but there are no tilt speed records";
    const bool templateStop =
        kx::findRecord(store, kx::kFrameTemplateTag, 0) && pan == 0 && tilt == 0 && zoom == 0;
    if (r || templateStop)
      out.push_back(why + ": " + nearestText(store, tag, speed, r));
    else
      out.stop(why + ": " + nearestText(store, tag, speed, r));
  }
  if (!r) {
    if (kx::findRecord(store, kx::kFrameTemplateTag, 0) && pan == 0 && tilt == 0 && zoom == 0)
      out.push_back(
          "no stop record: the driver builds the stop from the frame template, every "
          "axis at speed 0");
    return;
  }
  if (r.payloadLength <= 1) {
    out.stop("the record holds no frame after its speed byte");
    return;
  }
  if (r.payloadLength - 1 > static_cast<std::uint32_t>(kx::kPtzFrameCapacity))
    out.push_back("the record's frame is cut to its first 64 bytes");
  out.push_back("sent as the record holds it: no checksum is computed");
}

void explainCommandSteps(const DriverInstance* instance, int code, int argument, int result,
                         Lines& out) {
  const DescriptorStore* store = instance->store;
  explainRecordChoice(store, code, argument, out);
  Bytes frame(kx::kCommandFrameCapacity);
  if (kx::encodeCommand(store, code, argument, frame.data(), kx::kCommandFrameCapacity) == 0)
    out.stop("the frame is empty: the driver sends no empty frame");
  if (result == 0 || instance->addressMaskLength < 0) explainAddress(instance, out);
}

bool startsWithDigit(const std::string& s) {
  return !s.empty() && s[0] >= '0' && s[0] <= '9';
}

}  // namespace

Explanation explainCommand(const DriverInstance* instance, int code, int argument, int result) {
  Lines out;
  explainCommandSteps(instance, code, argument, result, out);
  return finished(out, result);
}

Explanation explainMove(const DriverInstance* instance, int pan, int tilt, int zoom, int result) {
  Lines out;
  const DescriptorStore* store = instance->store;
  const kx::DescriptorRecord tmpl = kx::findRecord(store, kx::kFrameTemplateTag, 0);
  const bool zoomField = static_cast<bool>(kx::findRecord(store, kx::kZoomFieldTag, 0));
  if (tmpl && (zoomField || pan != 0 || tilt != 0)) {
    out.push_back(std::string("template mode (") +
                  (zoomField ? "the frame template has a zoom field" : "pan or tilt is not 0") +
                  "): frame template, " + recordText(tmpl));
    const std::int32_t n = static_cast<std::int32_t>(tmpl.payloadLength);
    if (n > kx::kPtzFrameCapacity) {
      out.stop("the template is longer than the 64-byte move frame: the driver refuses the move");
    } else {
      explainAxis(store, kx::kPanFieldTag, pan, n, out);
      explainAxis(store, kx::kTiltFieldTag, tilt, n, out);
      explainAxis(store, kx::kZoomFieldTag, zoom, n, out);
      if (n == 0) out.stop("the template is empty: the driver sends no empty frame");
      out.push_back(checksumText(store));
    }
  } else {
    out.push_back(std::string("table mode (") +
                  (tmpl ? "the frame template has no zoom field, and pan and tilt are 0"
                        : "no frame template") +
                  "): one axis moves, from its speed records");
    explainTableMove(store, pan, tilt, zoom, out);
  }
  if (result == 0 || instance->addressMaskLength < 0) explainAddress(instance, out);
  return finished(out, result);
}

Explanation explainEvent(const DriverInstance* instance, const std::string& id,
                         const std::string& value, int result) {
  Lines out;
  if (startsWithDigit(id)) {
    // Button ids are "N:C": the first command number and how many commands.
    const std::int32_t number = kx::readLeadingNumber(id.c_str());
    const std::size_t colon = id.find_first_not_of("0123456789");
    const std::int32_t count = colon != std::string::npos && id[colon] == ':'
                                   ? kx::readLeadingNumber(id.c_str() + colon + 1)
                                   : 0;
    const std::string button = "button " + id;
    if (value != "release") {
      out.push_back(button + ": a press runs command 104 with " + std::to_string(number));
      explainCommandSteps(instance, 104, number, result, out);
    } else if (count != 2) {
      out.push_back(button + ": a release of a one-command button sends nothing");
    } else if (number == INT32_MAX) {
      out.stop(button + ": no command number follows " + std::to_string(number));
    } else {
      out.push_back(button + ": a release runs command 104 with " + std::to_string(number + 1));
      explainCommandSteps(instance, 104, number + 1, result, out);
    }
  } else if (id.rfind("ind-", 0) == 0) {
    const std::int32_t code = kx::readLeadingNumber(id.c_str() + 4);
    const std::int32_t argument = kx::readLeadingNumber(value.c_str());
    out.push_back("number button " + id + ": runs command " + std::to_string(code) + " with " +
                  std::to_string(argument));
    explainCommandSteps(instance, code, argument, result, out);
  } else if (id == "address") {
    out.push_back("the address event sets address " +
                  std::to_string(kx::readLeadingNumber(value.c_str())) + " and sends nothing");
  } else {
    out.stop("'" + id +
             "' is not an element id: ids are N:C (buttons), ind-CODE (number buttons) and "
             "address");
  }
  return finished(out, result);
}

}  // namespace kxd
