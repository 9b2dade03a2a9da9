// Reading an axis field record through its payload view, and the scaling
// of speeds, worked in 64 bits so that every speed has a defined result.
#include "encoding/axis_field.h"

namespace kx {

bool readAxisField(const DescriptorRecord& record, AxisField& out) {
  const ByteView p = record.payload();
  // The six numbers and the four counts come first: 16 bytes at least.
  if (p.size() < 16) return false;
  // Each count follows the bytes the one before it counts. Offsets stay far
  // below 2^32: four counts of at most 255 each.
  const std::uint32_t m = p.at(12);
  const std::uint32_t n = p.at(13 + m);
  const std::uint32_t s = p.at(14 + m + n);
  const std::uint32_t q = p.at(15 + m + n + s);
  if (16 + m + n + s + q > p.size()) return false;
  out.inputMin = p.u16(0);
  out.inputMax = p.u16(2);
  out.outputMin = p.u16(4);
  out.outputMax = p.u16(6);
  out.valueBit = p.u16(8);
  out.directionBit = p.u16(10);
  out.mask = p.sub(13, m);
  out.directions[0] = p.sub(14 + m, n);
  out.directions[1] = p.sub(15 + m + n, s);
  out.directions[2] = p.sub(16 + m + n + s, q);
  return true;
}

std::int32_t scaleMagnitude(std::int64_t x, const AxisField& f) {
  // |x - inputMin| < 2^32 and |outputMax - outputMin| < 2^16: the product
  // fits in 64 bits. Division truncates toward zero.
  std::int64_t y =
      f.outputMin + ((x - f.inputMin) * (static_cast<std::int64_t>(f.outputMax) - f.outputMin)) /
                        (static_cast<std::int64_t>(f.inputMax) - f.inputMin);
  if (y > f.outputMax) y = f.outputMax;
  if (y < f.outputMin) y = f.outputMin;  // last: a reversed output range gives outputMin
  return static_cast<std::int32_t>(y);
}

}  // namespace kx
