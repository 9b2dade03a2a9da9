// Helpers that the checks share: texts and numbers for messages, where a
// mask puts its bits, and what-if descriptors to ask the driver about.
#include <cstdio>

#include "check/checks.h"
#include "encoding/bits.h"
#include "format/bytes.h"
#include "format/decode.h"

namespace kxd {

std::string hex(kx::ByteView bytes) {
  return formatHex(bytes.data(), bytes.size());
}

std::string hex(const Bytes& bytes) {
  return formatHex(bytes);
}

std::string shown(kx::ByteView text, std::size_t limit) {
  std::string s;
  for (std::uint32_t i = 0; i < text.size() && i < limit; ++i) {
    std::uint8_t c = text.at(i);
    if (c >= 0x20 && c <= 0x7E) {
      s += static_cast<char>(c);
    } else if (c >= 0xA0) {
      // Latin-1 to UTF-8, for the terminal.
      s += static_cast<char>(0xC0 | (c >> 6));
      s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02X", c);
      s += esc;
    }
  }
  if (text.size() > limit) s += "...";
  return s;
}

kx::ByteView textOf(kx::ByteView bytes) {
  return bytes.sub(0, bytes.textLength());
}

std::string bytesCount(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

Bytes withoutTags(const Subject& s, std::initializer_list<int> tags) {
  Bytes kept;
  for (const SubjectRecord& r : s.records()) {
    bool dropped = false;
    for (int t : tags) dropped = dropped || r.tag() == t;
    if (dropped) continue;
    // The record whole, header included, through the bounded view.
    const Bytes whole =
        toBytes(kx::ByteView(r.record.start, r.record.headerSize + r.record.payloadLength));
    kept.insert(kept.end(), whole.begin(), whole.end());
  }
  return kept;
}

MaskReach reachOf(kx::ByteView mask, std::uint32_t valueBit, std::int32_t length, int limit) {
  MaskReach reach;
  Bytes scratch(static_cast<std::size_t>(length > 0 ? length : 0));
  const std::uint32_t size = mask.size();
  for (std::uint64_t j = 0; j < 8ull * size; ++j) {
    if ((mask.at(size - 1 - static_cast<std::uint32_t>(j / 8)) >> (j % 8) & 1u) == 0) continue;
    const int k = reach.setBits++;
    // The driver's own bit placement says whether the bit lands in the frame.
    if (k < limit && !kx::setFrameBit(scratch.data(), length, valueBit + j))
      reach.dropped.push_back(k);
  }
  return reach;
}

std::string bitList(const std::vector<int>& bits) {
  if (bits.empty()) return "no bits";
  if (bits.size() == 1) return "bit " + std::to_string(bits.front());
  const int first = bits.front(), last = bits.back();
  if (static_cast<int>(bits.size()) == last - first + 1)
    return "bits " + std::to_string(first) + " to " + std::to_string(last);
  return std::to_string(bits.size()) + " bits from " + std::to_string(first) + " to " +
         std::to_string(last);
}

std::string frameBits(std::int32_t length) {
  if (length <= 0) return "no frame bits";
  return "frame bits 0 to " + std::to_string(8 * length - 1);
}

}  // namespace kxd
