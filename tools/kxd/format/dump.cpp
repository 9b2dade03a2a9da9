// Dumping descriptors. Long byte strings are shortened to their first bytes
// and a count: a dump line is for reading, decompile gives every byte.
#include "format/dump.h"

#include <cstdio>
#include <stdexcept>

#include "descriptor/record.h"
#include "format/decode.h"
#include "format/tags.h"
#include "format/text.h"
#include "format/view.h"

namespace kxd {

namespace {

constexpr std::size_t kShownBytes = 32;

std::string shownBytes(const Bytes& b) {
  if (b.size() <= kShownBytes) return "<" + formatHex(b) + ">";
  return "<" + formatHex(b.data(), kShownBytes) + " ... " + std::to_string(b.size()) + " bytes>";
}

std::string shownValue(const FieldValue& v) {
  switch (v.type) {
    case FieldValue::Type::number: return std::to_string(v.a);
    case FieldValue::Type::word: return v.word;
    case FieldValue::Type::boolean: return v.a ? "true" : "false";
    case FieldValue::Type::bytes: return shownBytes(v.bytes);
    case FieldValue::Type::text: return quoteText(v.bytes);
    case FieldValue::Type::pair: return std::to_string(v.a) + "," + std::to_string(v.b);
  }
  return "";
}

std::string fieldsOf(const RecordBody& body) {
  RecordView v = viewOf(body);
  std::string s;
  if (const Raw* raw = std::get_if<Raw>(&body)) {
    s = "raw " + shownBytes(raw->payload);
    if (std::string(tagName(raw->tag)) != "unknown")
      s += " (does not decode as " + std::string(tagName(raw->tag)) + ")";
    return s;
  }
  for (const Field& f : v.fields) {
    if (!s.empty()) s += ' ';
    s += f.key + "=" + shownValue(f.value);
  }
  return s;
}

std::string line(std::uint32_t offset, int tag, const char* form, const std::string& length,
                 const std::string& fields) {
  char head[96];
  std::snprintf(head, sizeof head, "0x%04X  tag %3d  %-16s %-5s  len %5s  ", offset, tag,
                tagName(tag), form, length.c_str());
  return head + fields + "\n";
}

std::string cutLine(const kx::RecordFraming& f, std::uint32_t offset, std::uint32_t left) {
  const std::string after = "; the driver reads no record from here on";
  if (!f.headerComplete) {
    std::string form = left < 2 ? "?" : f.longForm ? "long" : "short";
    return line(offset, f.tag, form.c_str(), "?",
                "cut: " + std::to_string(left) + " of " + std::to_string(f.headerSize) +
                    " header bytes present" + after);
  }
  return line(offset, f.tag, f.longForm ? "long" : "short", std::to_string(f.payloadLength),
              "cut: " + std::to_string(left - f.headerSize) + " of " +
                  std::to_string(f.payloadLength) + " payload bytes present" + after);
}

}  // namespace

std::string dumpDescriptor(const Bytes& bytes) {
  if (bytes.size() > UINT32_MAX) throw std::length_error("a descriptor of 4 GiB or more");
  std::string out;
  const std::uint8_t* data = bytes.data();
  std::uint32_t size = static_cast<std::uint32_t>(bytes.size());
  std::uint32_t offset = 0;
  while (offset < size) {
    kx::DescriptorRecord r = kx::recordAt(data, size, offset);
    if (!r) {
      out += cutLine(kx::readFraming(data, size, offset), offset, size - offset);
      break;
    }
    out += line(offset, r.tag(), r.headerSize == 4 ? "long" : "short",
                std::to_string(r.payloadLength), fieldsOf(decodeBody(r)));
    offset = r.end();
  }
  return out;
}

}  // namespace kxd
