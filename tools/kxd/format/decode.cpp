// Decoding record payloads into the fields of their kind.
#include "format/decode.h"

#include <optional>
#include <stdexcept>

#include "format/encode.h"

namespace kxd {

namespace {

using kx::ByteView;

std::optional<RecordBody> decodeSettings(ByteView p) {
  if (p.size() != 5 || p.at(1) != 0 || p.at(3) != 0 || (p.at(2) & 0x08) != 0 ||
      (p.at(4) & 0xFE) != 0)
    return std::nullopt;
  Settings s;
  s.first = p.at(0) >> 4;
  s.leftOut = p.at(0) & 15;
  s.checksumClass = p.at(2) >> 4;
  s.clearBit7 = (p.at(2) & 4) != 0;
  s.form = p.at(2) & 3;
  s.bcd = (p.at(4) & 1) != 0;
  return s;
}

std::optional<RecordBody> decodeValueField(int tag, ByteView p) {
  if (p.size() < 2) return std::nullopt;
  ValueField v;
  v.code = tag;
  v.oneBased = (p.at(0) & 0x80) != 0;
  v.bit = (p.at(0) & 0x7F) << 8 | p.at(1);
  v.mask = toBytes(p.sub(2));
  return v;
}

std::optional<RecordBody> decodeAddressField(ByteView p) {
  if (p.size() < 2 || (p.at(0) & 0x70) != 0) return decodeValueField(64, p);
  AddressField a;
  a.oneBased = (p.at(0) & 0x80) != 0;
  int span = (p.at(0) & 0x0F) << 8 | p.at(1);
  a.span = span >= 2048 ? span - 4096 : span;
  a.mask = toBytes(p.sub(2));
  return a;
}

// One counted byte string at *at; false when it runs past the payload.
bool takeCounted(ByteView p, std::uint32_t* at, Bytes* out) {
  if (*at >= p.size()) return false;
  std::uint32_t n = p.at(*at);
  if (p.size() - *at - 1 < n) return false;
  *out = toBytes(p.sub(*at + 1, n));
  *at += 1 + n;
  return true;
}

std::optional<RecordBody> decodeAxisField(int tag, ByteView p) {
  if (p.size() < 13) return std::nullopt;
  AxisField a;
  a.axis = tag - 48;
  a.inputMin = p.u16(0);
  a.inputMax = p.u16(2);
  a.outputMin = p.u16(4);
  a.outputMax = p.u16(6);
  a.valueBit = p.u16(8);
  a.directionBit = p.u16(10);
  std::uint32_t at = 12;
  if (!takeCounted(p, &at, &a.mask) || !takeCounted(p, &at, &a.negative) ||
      !takeCounted(p, &at, &a.stop) || !takeCounted(p, &at, &a.positive) || at != p.size())
    return std::nullopt;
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

std::optional<RecordBody> decodeTyped(int tag, ByteView p) {
  if (tag == 0) return ModelName{toBytes(p)};
  if (tag == 1) return decodeSettings(p);
  if (tag == 4) return PtzTemplate{toBytes(p)};
  if (tag == 9) return AuxText{toBytes(p)};
  if (tag == 10) return decodeElement(p);
  if (tag == 13) return Interface{toBytes(p)};
  if (tag >= 16 && tag <= 31) {
    if (p.empty()) return std::nullopt;
    return Command{tag, static_cast<std::int8_t>(p.at(0)), toBytes(p.sub(1))};
  }
  if (tag == 3 || (tag >= 32 && tag <= 47) || (tag >= 101 && tag <= 104))
    return Command{tag, 0, toBytes(p)};
  if (tag >= 48 && tag <= 50) return decodeAxisField(tag, p);
  if (tag == 64) return decodeAddressField(p);
  if (tag >= 65 && tag <= 79) return decodeValueField(tag, p);
  if (tag == 86) {
    if (p.size() != 2) return std::nullopt;
    return PresetCount{p.u16(0)};
  }
  if (tag >= 96 && tag <= 111) return Template{tag - 32, toBytes(p)};
  return std::nullopt;
}

}  // namespace

Bytes toBytes(kx::ByteView view) {
  Bytes out(view.size());
  view.copyTo(out.data(), view.size());
  return out;
}

RecordBody decodeBody(int tag, kx::ByteView payload) {
  Bytes exact = toBytes(payload);
  if (std::optional<RecordBody> typed = decodeTyped(tag, payload)) {
    // The typed form is used only when it writes back the very same record.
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
    Record rec{decodeBody(r.tag(), r.payload()), HeaderForm::automatic, {}, {}};
    bool longForm = r.headerSize == 4;
    if (longForm && r.payloadLength <= kMaxShortPayload) rec.header = HeaderForm::longForm;
    out.push_back(rec);
    offset = r.end();
  }
  return out;
}

}  // namespace kxd
