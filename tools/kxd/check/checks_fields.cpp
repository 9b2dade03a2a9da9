// Checks of the records that place bits into frames (settings, value,
// address and axis fields), with bit placement asked of the driver's own
// code (setFrameBit, insertByteString).
#include "check/checks.h"
#include "descriptor/address_field.h"
#include "descriptor/axis_field.h"
#include "descriptor/command_classes.h"
#include "descriptor/settings_record.h"
#include "descriptor/value_field.h"
#include "encoding/address_field.h"
#include "encoding/command.h"
#include "encoding/ptz.h"
#include "encoding/settings.h"
#include "platform/memory.h"

namespace kxd {

namespace {

const char* const kAxisNames[] = {"pan", "tilt", "zoom"};

// Whether the checksum that the settings ask for overwrites the last byte.
bool checksumOverwritesLastByte(const DescriptorStore* store) {
  const kx::ChecksumRule rule = kx::checksumRuleOf(store->settings);
  return rule.known() && rule.form != kx::kChecksumKept;
}

// The frame length that command code's template gives: cut to the command
// buffer as the driver cuts it; -1 without a template.
std::int32_t templateLength(const DescriptorStore* store, int code) {
  kx::DescriptorRecord t = kx::findRecord(store, kx::templateTagOf(code), 0);
  if (!t) return -1;
  std::int32_t n = static_cast<std::int32_t>(t.payloadLength);
  return n < kx::kCommandFrameCapacity ? n : kx::kCommandFrameCapacity;
}

// True when some set mask bit among the first 32 lands on frame bits 0 to
// 7, the checksum byte.
bool reachesLastByte(kx::ByteView mask, std::uint32_t valueBit) {
  MaskReach inOneByte = reachOf(mask, valueBit, 1);
  const int placed = inOneByte.setBits < 32 ? inOneByte.setBits : 32;
  return placed > static_cast<int>(inOneByte.dropped.size());
}

int bitLength(std::uint32_t v) {
  int n = 0;
  while (v != 0) {
    ++n;
    v >>= 1;
  }
  return n;
}

int popCount(const Bytes& b) {
  int n = 0;
  for (std::uint8_t c : b) n += __builtin_popcount(c);
  return n;
}

void checkDirection(const Subject& s, const SubjectRecord& r, const kx::AxisField& a,
                    std::int32_t length, Findings& out) {
  const char* axis = kAxisNames[r.tag() - kx::kPanFieldTag];
  struct Direction {
    const char* name;
    const char* moves;
    kx::ByteView bytes;
  };
  const Direction directions[] = {{"negative", "with a negative speed", a.directions[0]},
                                  {"stop", "with speed 0", a.directions[1]},
                                  {"positive", "with a positive speed", a.directions[2]}};
  for (const Direction& d : directions) {
    Bytes frame(static_cast<std::size_t>(length));
    const std::string what = std::string(axis) + " field's " + d.name + " direction bytes (" +
                             (d.bytes.empty() ? std::string("none") : hex(d.bytes)) + ")";
    if (kx::insertByteString(frame.data(), length, d.bytes, a.directionBit) != 0) {
      out.error(s.at(r, {"directionBit", "directionByte"}), "direction-bytes",
                what + " at frame bit " + std::to_string(a.directionBit) + " do not fit the " +
                    std::to_string(length) + "-byte frame template: the driver leaves the " + axis +
                    " axis out of every move " + d.moves);
      continue;
    }
    // The same bytes in a frame with room to spare: any bit missing from the
    // real frame fell before its first byte.
    Bytes roomy(static_cast<std::size_t>(length) + d.bytes.size() + 2);
    kx::insertByteString(roomy.data(), static_cast<std::int32_t>(roomy.size()), d.bytes,
                         a.directionBit);
    if (popCount(roomy) > popCount(frame))
      out.warning(s.at(r, {"directionBit", "directionByte"}), "direction-bits-dropped",
                  what + " at frame bit " + std::to_string(a.directionBit) +
                      " reach before the frame template's first byte: their highest bits are "
                      "dropped");
  }
}

void checkAxisNumber(const Subject& s, const SubjectRecord& r, const kx::AxisField& a,
                     std::int32_t length, Findings& out) {
  const char* axis = kAxisNames[r.tag() - kx::kPanFieldTag];
  // Clamping keeps every number between outputMin and outputMax, or at
  // outputMin for a reversed output range.
  const std::uint32_t highest =
      static_cast<std::uint32_t>(a.outputMax >= a.outputMin ? a.outputMax : a.outputMin);
  const std::uint32_t pattern =
      kx::bcdFlag(s.store()) ? kx::bcdEncode(static_cast<std::int32_t>(highest)) : highest;
  const int needed = bitLength(pattern);
  MaskReach reach = reachOf(a.mask, a.valueBit, length, needed);
  if (!reach.dropped.empty())
    out.error(s.at(r, {"bit", "byte"}), "axis-outside-template",
              std::string(axis) + " field: number " + bitList(reach.dropped) +
                  " fall before the first byte of the " + std::to_string(length) +
                  "-byte frame template (" + frameBits(length) + "): the driver drops them");
  if (reach.setBits < needed)
    out.warning(s.at(r, "mask"), "axis-mask-narrow",
                std::string(axis) + " field: numbers go up to " + std::to_string(highest) + " (" +
                    std::to_string(needed) + " bits" + (kx::bcdFlag(s.store()) ? " in BCD" : "") +
                    "), but its mask has " + std::to_string(reach.setBits) +
                    " bits set: higher bits are dropped");
}

}  // namespace

void checkSettings(const Subject& s, Findings& out) {
  kx::DescriptorRecord r = kx::findRecord(s.store(), kx::kSettingsTag, 0);
  if (!r) return;
  const kx::ChecksumRule rule = kx::checksumRuleOf(kx::readSettings(r));
  if (rule.checksumClass == kx::kChecksumNone || rule.known()) return;
  const SubjectRecord* sr = s.find(r);
  out.error(sr ? s.at(*sr, "checksum") : s.at(r), "checksum-class",
            "checksum class " + std::to_string(rule.checksumClass) +
                " is not one the driver knows (0 none, 1 xor, 2 sum): no frame gets a checksum");
}

void checkValueFields(const Subject& s, Findings& out) {
  for (int code = kx::kFirstParametrisedCode; code <= kx::kLastParametrisedCode; ++code) {
    kx::DescriptorRecord field = kx::findRecord(s.store(), code, 0);
    const kx::ValueFieldLayout f = kx::readValueField(field);
    const std::int32_t length = templateLength(s.store(), code);
    if (!f.hasMask || length < 0) continue;
    const SubjectRecord* sr = s.find(field);
    const std::uint32_t valueBit = f.valueBit;
    const kx::ByteView mask = f.mask;
    const std::string what = "value field of command " + std::to_string(code);
    MaskReach reach = reachOf(mask, valueBit, length);
    if (!reach.dropped.empty())
      out.error(s.at(*sr, {"bit", "byte"}), "value-outside-template",
                what + ": value " + bitList(reach.dropped) + " fall before the first byte of its " +
                    std::to_string(length) + "-byte template (" + frameBits(length) +
                    "): the driver drops them");
    if (reach.setBits == 0)
      out.warning(s.at(*sr, "mask"), "empty-mask",
                  what + " has no mask bit set: the command's value never reaches its frame");
    if (reach.setBits > 32)
      out.warning(s.at(*sr, "mask"), "mask-too-wide",
                  what + " has " + std::to_string(reach.setBits) +
                      " mask bits set: those after the 32nd receive nothing");
    if (checksumOverwritesLastByte(s.store()) && reachesLastByte(mask, valueBit))
      out.warning(s.at(*sr, {"bit", "byte"}), "value-on-checksum",
                  what +
                      " puts value bits into the frame's last byte, which the checksum "
                      "overwrites");
  }
}

void checkAddressField(const Subject& s, Findings& out) {
  kx::DescriptorRecord r = kx::findRecord(s.store(), kx::kAddressFieldTag, 0);
  const kx::AddressFieldLayout field = kx::readAddressField(r);
  if (!field.hasSpan) return;
  const SubjectRecord* sr = s.find(r);
  const int span = field.span;
  if (span >= 0) {
    const std::string what = "address field's span is " + std::to_string(span) +
                             " (not negative): the driver makes no address mask, so no frame "
                             "carries the device address";
    if (kx::findRecord(s.store(), kx::templateTagOf(kx::kAddressFieldTag), 0))
      out.warning(s.at(*sr, "span"), "address-span",
                  what + "; the record serves only as command 64's value field");
    else
      out.error(s.at(*sr, "span"), "address-span",
                what + "; a span of -8 x (N + 1) covers frame bytes 0 to N");
    return;
  }
  // Ask the driver for the mask's length: the span decides it.
  std::int32_t length = 0;
  std::uint8_t* mask = kx::makeAddressMask(s.store(), 0, &length);
  kx::release(mask);
  MaskReach reach = reachOf(field.mask, 0, length);
  if (!reach.dropped.empty())
    out.error(s.at(*sr, "mask"), "address-outside-mask",
              "address " + bitList(reach.dropped) + " fall before the first byte of the " +
                  std::to_string(length) + "-byte address mask (span " + std::to_string(span) +
                  "): the driver drops them");
  if (reach.setBits == 0)
    out.warning(s.at(*sr, "mask"), "empty-mask",
                "address field has no mask bit set: the device address never reaches a frame");
}

void checkAxisFields(const Subject& s, Findings& out) {
  const kx::DescriptorRecord tmpl = kx::findRecord(s.store(), kx::kFrameTemplateTag, 0);
  for (int tag = kx::kPanFieldTag; tag <= kx::kZoomFieldTag; ++tag) {
    kx::DescriptorRecord field = kx::findRecord(s.store(), tag, 0);
    kx::AxisField a;
    if (!field || !kx::readAxisField(field, a)) continue;  // short payloads are reported
    const SubjectRecord& r = *s.find(field);
    const char* axis = kAxisNames[tag - kx::kPanFieldTag];
    if (a.inputMin == a.inputMax)
      out.error(s.at(r, "input"), "axis-input-range",
                std::string(axis) + " field's input range is " + std::to_string(a.inputMin) +
                    " to " + std::to_string(a.inputMax) + ": the driver cannot scale a speed " +
                    "and leaves the " + axis + " axis out of every move");
    if (!tmpl) {
      out.warning(
          s.at(r), "axis-without-template",
          std::string(axis) + " field without a frame template (tag 4): no move ever uses it");
      continue;
    }
    const std::int32_t length = static_cast<std::int32_t>(tmpl.payloadLength);
    if (length > kx::kPtzFrameCapacity) continue;  // every template move is refused anyway
    checkDirection(s, r, a, length, out);
    checkAxisNumber(s, r, a, length, out);
  }
}

}  // namespace kxd
