// Payload layouts of every record kind, and the record header.
#include "format/encode.h"

#include "descriptor/command_classes.h"

namespace kxd {

namespace {

std::uint8_t byteOf(int v) {
  return static_cast<std::uint8_t>(v & 0xFF);
}

void put16(Bytes& out, int v) {
  out.push_back(byteOf(v >> 8));
  out.push_back(byteOf(v));
}

void putCounted(Bytes& out, const Bytes& bytes) {
  out.push_back(byteOf(static_cast<int>(bytes.size())));
  out.insert(out.end(), bytes.begin(), bytes.end());
}

Bytes cat(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

EncodedRecord encode(const ModelName& r) {
  return {0, r.text};
}

EncodedRecord encode(const Settings& r) {
  int range = (r.first & 15) << 4 | (r.leftOut & 15);
  int mode = (r.checksumClass & 15) << 4 | (r.clearBit7 ? 4 : 0) | (r.form & 3);
  return {1, {byteOf(range), 0, byteOf(mode), 0, byteOf(r.bcd ? 1 : 0)}};
}

EncodedRecord encode(const Command& r) {
  if (kx::commandClassOf(r.code) == kx::CommandClass::kSpeed)
    return {r.code, cat({byteOf(r.speed)}, r.frame)};
  return {r.code, r.frame};
}

EncodedRecord encode(const Template& r) {
  return {kx::templateTagOf(r.code), r.frame};
}

EncodedRecord encode(const ValueField& r) {
  Bytes head = {byteOf((r.oneBased ? 0x80 : 0) | ((r.bit >> 8) & 0x7F)), byteOf(r.bit)};
  return {r.code, cat(head, r.mask)};
}

EncodedRecord encode(const AddressField& r) {
  int span = r.span & 0xFFF;
  Bytes head = {byteOf((r.oneBased ? 0x80 : 0) | (span >> 8)), byteOf(span)};
  return {64, cat(head, r.mask)};
}

EncodedRecord encode(const PtzTemplate& r) {
  return {4, r.frame};
}

EncodedRecord encode(const AxisField& r) {
  Bytes p;
  for (int v : {r.inputMin, r.inputMax, r.outputMin, r.outputMax, r.valueBit, r.directionBit})
    put16(p, v);
  putCounted(p, r.mask);
  putCounted(p, r.negative);
  putCounted(p, r.stop);
  putCounted(p, r.positive);
  return {48 + r.axis, p};
}

EncodedRecord encode(const Interface& r) {
  return {13, r.text};
}

EncodedRecord encode(const PresetCount& r) {
  Bytes p;
  put16(p, r.count);
  return {86, p};
}

EncodedRecord encode(const AuxText& r) {
  return {9, r.text};
}

EncodedRecord encode(const Element& r) {
  int flags = (r.tilesCode & 3) | (r.softkey ? 0x10 : 0);
  return {10, cat({byteOf(r.x), byteOf(r.y), byteOf(flags), byteOf(r.kind)}, r.bytes)};
}

EncodedRecord encode(const Raw& r) {
  return {r.tag & 0xFF, r.payload};
}

EncodedRecord encode(const Tail&) {
  return {};
}

}  // namespace

EncodedRecord encodeBody(const RecordBody& body) {
  return std::visit([](const auto& r) { return encode(r); }, body);
}

std::string framingProblem(std::size_t payloadSize, HeaderForm header) {
  if (payloadSize > kMaxPayload)
    return "payload of " + std::to_string(payloadSize) + " bytes is longer than a record can be (" +
           std::to_string(kMaxPayload) + ")";
  if (header == HeaderForm::shortForm && payloadSize > kMaxShortPayload)
    return "payload of " + std::to_string(payloadSize) +
           " bytes does not fit the short header (at most 127): use header: long";
  return "";
}

void appendRecord(Bytes& out, const EncodedRecord& record, HeaderForm header) {
  std::size_t n = record.payload.size();
  bool longForm =
      header == HeaderForm::longForm || (header == HeaderForm::automatic && n > kMaxShortPayload);
  out.push_back(byteOf(record.tag));
  if (longForm) {
    out.push_back(byteOf(0x80 | static_cast<int>((n >> 16) & 0x7F)));
    out.push_back(byteOf(static_cast<int>(n >> 8)));
    out.push_back(byteOf(static_cast<int>(n)));
  } else {
    out.push_back(byteOf(static_cast<int>(n)));
  }
  out.insert(out.end(), record.payload.begin(), record.payload.end());
}

Bytes encodeRecords(const Records& records) {
  Bytes out;
  for (const Record& r : records) {
    if (const Tail* tail = std::get_if<Tail>(&r.body)) {
      out.insert(out.end(), tail->bytes.begin(), tail->bytes.end());
      continue;
    }
    appendRecord(out, encodeBody(r.body), r.header);
  }
  return out;
}

}  // namespace kxd
