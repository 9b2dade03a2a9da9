// The axis field record (tags 48 to 50) read in one place: its ranges, bit
// positions, mask and three direction strings, and the scaling of a speed's
// magnitude that the move encoder applies, the move plans walk and the
// tools report.
#ifndef KXDLL_DESCRIPTOR_AXIS_FIELD_H
#define KXDLL_DESCRIPTOR_AXIS_FIELD_H

#include <cstdint>

#include "descriptor/record.h"

namespace kx {

// One axis field record; the mask and the direction strings (negative, stop,
// positive) are views into the record itself.
struct AxisField {
  std::int32_t inputMin;
  std::int32_t inputMax;
  std::int32_t outputMin;
  std::int32_t outputMax;
  std::uint32_t valueBit;
  std::uint32_t directionBit;
  ByteView mask;
  ByteView directions[3];
};

// False when the mask and the three counted strings do not all lie inside
// the payload: such a record describes no axis, and nothing past its end
// may be taken for its bytes.
bool readAxisField(const DescriptorRecord& record, AxisField& out);

// The payload length that the record's four counts ask for: 16 bytes and
// the counted strings. readAxisField fails exactly when the payload is
// shorter.
std::uint32_t axisFieldLength(const DescriptorRecord& record);

// Which direction string a speed travels with: 0 negative, 1 stop, 2
// positive. The number carries the magnitude only.
inline int directionOf(std::int64_t speed) {
  return speed < 0 ? 0 : speed == 0 ? 1 : 2;
}

inline std::int64_t speedMagnitude(std::int32_t speed) {
  const std::int64_t v = speed;
  return v < 0 ? -v : v;
}

// The number an axis writes for magnitude x: scaled from the input range
// to the output range, then clamped, outputMax first and outputMin last.
// The caller has checked inputMin != inputMax.
std::int32_t scaleMagnitude(std::int64_t x, const AxisField& f);

// scaleMagnitude(x, f) for every x from 0 to count - 1, into out[x], with
// no division per magnitude: the quotients are walked from one magnitude to
// the next. The fields are as readAxisField gives them (0 to 65535, so every
// number is too), and inputMin != inputMax.
void scaleMagnitudes(const AxisField& f, std::int32_t count, std::uint32_t* out);

}  // namespace kx

#endif
