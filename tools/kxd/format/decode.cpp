// Decoding record payloads into the fields of their kind, read through the
// driver's own layout readers (src/descriptor) wherever it has one.
#include "format/decode.h"

#include <optional>
#include <stdexcept>
#include <vector>

#include "descriptor/address_field.h"
#include "descriptor/axis_field.h"
#include "descriptor/command_classes.h"
#include "descriptor/settings_record.h"
#include "descriptor/value_field.h"
#include "encoding/ptz.h"
#include "format/encode.h"

namespace kxd {

namespace {

using kx::ByteView;

RecordBody settingsOf(const kx::DescriptorRecord& r) {
  const kx::ProtocolSettings settings = kx::readSettings(r);
  const kx::ChecksumRule rule = kx::checksumRuleOf(settings);
  Settings s;
  s.first = rule.first;
  s.leftOut = rule.tail;
  s.checksumClass = rule.checksumClass;
  s.clearBit7 = rule.clearBit7;
  s.form = rule.form;
  s.bcd = kx::bcdValues(settings);
  return s;
}

std::optional<RecordBody> valueFieldOf(const kx::DescriptorRecord& r) {
  const kx::ValueFieldLayout f = kx::readValueField(r);
  if (!f.hasMask) return std::nullopt;
  ValueField v;
  v.code = r.tag();
  v.oneBased = f.oneBased;
  v.bit = static_cast<int>(f.valueBit);
  v.mask = toBytes(f.mask);
  return v;
}

std::optional<RecordBody> addressFieldOf(const kx::DescriptorRecord& r) {
  const kx::AddressFieldLayout f = kx::readAddressField(r);
  if (!f.hasSpan) return std::nullopt;
  AddressField a;
  a.oneBased = f.oneBased;
  a.span = f.span;
  a.mask = toBytes(f.mask);
  return a;
}

std::optional<RecordBody> axisFieldOf(const kx::DescriptorRecord& r) {
  kx::AxisField f;
  if (!kx::readAxisField(r, f)) return std::nullopt;
  AxisField a;
  a.axis = r.tag() - kx::kPanFieldTag;
  a.inputMin = f.inputMin;
  a.inputMax = f.inputMax;
  a.outputMin = f.outputMin;
  a.outputMax = f.outputMax;
  a.valueBit = static_cast<int>(f.valueBit);
  a.directionBit = static_cast<int>(f.directionBit);
  a.mask = toBytes(f.mask);
  a.negative = toBytes(f.directions[0]);
  a.stop = toBytes(f.directions[1]);
  a.positive = toBytes(f.directions[2]);
  return a;
}

// Printable ASCII, perhaps followed by zero bytes: shown as text.
bool looksLikeText(ByteView v) {
  std::uint32_t n = v.textLength();
  for (std::uint32_t i = 0; i < n; ++i)
    if (v.at(i) < 0x20 || v.at(i) > 0x7E) return false;
  for (std::uint32_t i = n; i < v.size(); ++i)
    if (v.at(i) != 0) return false;
  return true;
}

std::optional<RecordBody> decodeElement(ByteView p) {
  if (p.size() < 4 || (p.at(2) & ~0x13) != 0) return std::nullopt;
  Element e;
  e.x = p.at(0);
  e.y = p.at(1);
  e.tilesCode = p.at(2) & 3;
  e.softkey = (p.at(2) & 0x10) != 0;
  e.kind = p.at(3);
  ByteView rest = p.sub(4);
  e.bytes = toBytes(rest);
  // Only soft keys and payloads below 16 bytes carry a text for the driver.
  if (rest.empty())
    e.content = Element::Content::none;
  else if ((e.softkey || p.size() < 16) && looksLikeText(rest))
    e.content = Element::Content::text;
  else
    e.content = Element::Content::image;
  return e;
}

// The record kinds a record reads as, the preferred one first: tag 64 is
// the address field where its bytes allow, else a value field.
std::vector<std::optional<RecordBody>> typedForms(const kx::DescriptorRecord& r) {
  const int tag = r.tag();
  const ByteView p = r.payload();
  if (tag == 0) return {ModelName{toBytes(p)}};
  if (tag == kx::kSettingsTag) return {settingsOf(r)};
  if (tag == kx::kFrameTemplateTag) return {PtzTemplate{toBytes(p)}};
  if (tag == 9) return {AuxText{toBytes(p)}};
  if (tag == 10) return {decodeElement(p)};
  if (tag == 13) return {Interface{toBytes(p)}};
  switch (kx::commandClassOf(tag)) {
    case kx::CommandClass::kSpeed:
      // A speed record's first byte is its speed.
      if (p.empty()) return {};
      return {Command{tag, static_cast<std::int8_t>(p.at(0)), toBytes(p.sub(1))}};
    case kx::CommandClass::kNumbered:
    case kx::CommandClass::kFixed: return {Command{tag, 0, toBytes(p)}};
    case kx::CommandClass::kParametrised:
      if (tag == kx::kAddressFieldTag) return {addressFieldOf(r), valueFieldOf(r)};
      return {valueFieldOf(r)};
    case kx::CommandClass::kNone: break;
  }
  if (tag >= kx::kPanFieldTag && tag <= kx::kZoomFieldTag) return {axisFieldOf(r)};
  if (tag == 86) {
    if (p.size() != 2) return {};
    return {PresetCount{p.u16(0)}};
  }
  if (kx::isTemplateTag(tag)) return {Template{kx::parametrisedCodeOfTemplate(tag), toBytes(p)}};
  return {};
}

}  // namespace

Bytes toBytes(kx::ByteView view) {
  Bytes out(view.size());
  view.copyTo(out.data(), view.size());
  return out;
}

RecordBody decodeBody(const kx::DescriptorRecord& record) {
  const int tag = record.tag();
  Bytes exact = toBytes(record.payload());
  for (const std::optional<RecordBody>& typed : typedForms(record)) {
    if (!typed) continue;
    // A typed form is used only when it writes back the very same record.
    EncodedRecord again = encodeBody(*typed);
    if (again.tag == tag && again.payload == exact) return *typed;
  }
  return Raw{tag, exact};
}

Records decodeDescriptor(const Bytes& bytes) {
  if (bytes.size() > UINT32_MAX) throw std::length_error("a descriptor of 4 GiB or more");
  using kx::ByteView;
  Records out;
  const std::uint8_t* data = bytes.data();
  std::uint32_t size = static_cast<std::uint32_t>(bytes.size());
  std::uint32_t offset = 0;
  while (offset < size) {
    kx::DescriptorRecord r = kx::recordAt(data, size, offset);
    if (!r) {
      out.push_back(Record{Tail{toBytes(ByteView(data + offset, size - offset))}, {}, {}, {}});
      break;
    }
    Record rec{decodeBody(r), HeaderForm::automatic, {}, {}};
    bool longForm = r.headerSize == 4;
    if (longForm && r.payloadLength <= kMaxShortPayload) rec.header = HeaderForm::longForm;
    out.push_back(rec);
    offset = r.end();
  }
  return out;
}

}  // namespace kxd
