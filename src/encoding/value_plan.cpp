// Value fields and templates as plans: the mask bytes that take value bits
// become byte steps, and a template gets its checksum range and fold.
#include "encoding/bits.h"
#include "encoding/command.h"
#include "encoding/plan_build.h"
#include "encoding/settings.h"

namespace kx {

bool buildValueSteps(ByteView mask, std::uint64_t valueBit, std::int32_t length, ValueStep* steps,
                     std::uint8_t* count) {
  *count = 0;
  const std::uint32_t maskBytes = mask.size();
  // Value bits given out so far: mapValueThroughMask hands them to set mask
  // bits from mask bit 0 upward and has none left after 32.
  std::uint32_t taken = 0;
  for (std::uint32_t fromEnd = 0; fromEnd < maskBytes && taken < 32; ++fromEnd) {
    const std::uint8_t m = mask.at(maskBytes - 1 - fromEnd);
    if (m == 0) continue;
    unsigned low = 0;
    while ((m & (1u << low)) == 0) ++low;
    const unsigned run = static_cast<unsigned>(m) >> low;
    if ((run & (run + 1)) != 0) return false;  // not one run of set bits
    unsigned width = 0;
    while (run & (1u << width)) ++width;
    if (*count == kMaxValueSteps) return false;
    const BitPlace place = placeOfBit(length, valueBit + 8ull * fromEnd);
    ValueStep& s = steps[(*count)++];
    s.valueShift = static_cast<std::uint8_t>(taken);
    s.width = static_cast<std::uint8_t>((1u << width) - 1);
    s.shift = static_cast<std::uint8_t>(low + place.shift);
    s.low = place.low < 0 ? kNoFrameByte : static_cast<std::uint8_t>(place.low);
    s.high = place.high < 0 ? kNoFrameByte : static_cast<std::uint8_t>(place.high);
    taken += width;
  }
  return true;
}

ChecksumPlan checksumPlanOf(const ProtocolSettings& settings) {
  ChecksumPlan c;
  const std::uint8_t checksumClass = settings.checksumMode >> 4;
  // applyChecksum leaves the frame alone for a class it does not know.
  c.kind = checksumClass == kChecksumXor || checksumClass == kChecksumSum ? checksumClass : 0;
  c.mode = settings.checksumMode;
  c.first = static_cast<std::uint8_t>(settings.checksumRange >> 4);
  c.tail = static_cast<std::uint8_t>(settings.checksumRange & 0x0F);
  // Plain, inverted, negated (inverted plus one), or the byte kept.
  const std::uint8_t form = c.mode & 0x03;
  c.flip = form == 1 || form == 2 ? 0xFF : 0x00;
  c.add = form == 2 ? 1 : 0;
  c.keepByte = form == 3;
  c.keepBits = (c.mode & 0x04) != 0 ? 0x7F : 0xFF;
  return c;
}

TemplatePlan planTemplate(const DescriptorRecord& record, std::uint32_t capacity,
                          const ChecksumPlan& checksum) {
  const ByteView bytes = record.payload();
  FrameSpan span;
  span.offset = record.offset + record.headerSize;
  span.length = bytes.size() < capacity ? bytes.size() : capacity;
  TemplatePlan t = templateRange(checksum, span);
  std::uint8_t frame[kCommandFrameCapacity];
  const std::int32_t n = static_cast<std::int32_t>(bytes.copyTo(frame, span.length));
  if (checksum.kind != 0 && t.rangeFirst < t.rangeEnd && t.rangeEnd <= n)
    t.fold = foldChecksum(checksum.kind, frame, t.rangeFirst, t.rangeEnd);
  return t;
}

}  // namespace kx
