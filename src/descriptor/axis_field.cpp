// Reading an axis field record through its payload view, and the scaling
// of speeds: one magnitude worked in 64 bits so that every speed has a
// defined result, or a run of them walked without dividing.
#include "descriptor/axis_field.h"

namespace kx {

namespace {

// The four counted strings after the six numbers: the mask and the
// negative, stop and positive direction bytes, each count following the
// bytes the one before it counts. Returns where the last one ends: at most
// 12 + 4 * 256, far below 2^32.
std::uint32_t countedStrings(ByteView p, ByteView (&out)[4]) {
  std::uint32_t at = 12;
  for (ByteView& s : out) {
    const std::uint32_t n = p.at(at);
    s = p.sub(at + 1, n);
    at += 1 + n;
  }
  return at;
}

}  // namespace

std::uint32_t axisFieldLength(const DescriptorRecord& record) {
  ByteView strings[4];
  return countedStrings(record.payload(), strings);
}

bool readAxisField(const DescriptorRecord& record, AxisField& out) {
  const ByteView p = record.payload();
  ByteView strings[4];
  if (countedStrings(p, strings) > p.size()) return false;
  out.inputMin = p.u16(0);
  out.inputMax = p.u16(2);
  out.outputMin = p.u16(4);
  out.outputMax = p.u16(6);
  out.valueBit = p.u16(8);
  out.directionBit = p.u16(10);
  out.mask = strings[0];
  out.directions[0] = strings[1];
  out.directions[1] = strings[2];
  out.directions[2] = strings[3];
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

namespace {

// The scaled run from out[first] on, kStep apart: walked numbers, the
// integer parts of the fixed-point walk acc, acc + step, ... (32 fraction
// bits), then outputMax up to length of them.
template <int kStep>
void fillRun(std::uint32_t* out, std::int32_t first, std::int32_t walked, std::int32_t length,
             std::uint64_t acc, std::uint64_t step, std::uint32_t outputMax) {
  for (std::int32_t n = 0; n < walked; ++n) {
    out[first + kStep * n] = static_cast<std::uint32_t>(acc >> 32);
    acc += step;
  }
  for (std::int32_t n = walked; n < length; ++n) out[first + kStep * n] = outputMax;
}

// a / d rounded up, in 32.32 fixed point: (a << 32) / d.
std::uint64_t fixedQuotientUp(std::uint32_t a, std::uint32_t d) {
  return ((static_cast<std::uint64_t>(a) << 32) + d - 1) / d;
}

}  // namespace

void scaleMagnitudes(const AxisField& f, std::int32_t count, std::uint32_t* out) {
  // With k = x - inputMin, the quotient trunc(k * range / span) is the sign
  // of k * span times q = floor(|k| * range / |span|) for range >= 0. The
  // clamps leave outputMin wherever range < 0 (outputMax lies below it) or
  // the quotient is negative or zero, and outputMin + min(q, range), the
  // scaled run, elsewhere: for x >= inputMin with a rising input range, x <
  // inputMin with a falling one. Along the run |k| grows by one per x, and
  // q < range exactly while |k| < |span|.
  if (count <= 0) return;
  const std::uint32_t outputMin = static_cast<std::uint32_t>(f.outputMin);
  const std::int32_t range = f.outputMax - f.outputMin;
  if (range <= 0) {
    for (std::int32_t x = 0; x < count; ++x) out[x] = outputMin;
    return;
  }
  const std::int32_t inputMin = f.inputMin;
  const std::int32_t span = f.inputMax - inputMin;
  const bool rising = span > 0;
  const std::int32_t split = inputMin < count ? inputMin : count;
  // Below split with a falling input range, from split on with a rising one.
  const std::int32_t first = rising ? split : split - 1;
  const std::int32_t length = rising ? count - split : split;
  for (std::int32_t x = rising ? 0 : split, end = rising ? split : count; x < end; ++x)
    out[x] = outputMin;
  const std::uint32_t r = static_cast<std::uint32_t>(range);
  const std::uint32_t d = static_cast<std::uint32_t>(rising ? span : -span);
  const std::uint32_t k = rising ? 0 : static_cast<std::uint32_t>(inputMin - first);
  std::int32_t walked = 0;
  if (k < d)
    walked = d - k < static_cast<std::uint32_t>(length) ? static_cast<std::int32_t>(d - k) : length;
  // Below 2^32: k and range are both below 2^16.
  const std::uint32_t product = k * r;
  // The walk starts on outputMin + k * r / d and steps by r / d, each
  // rounded up to 32 fraction bits, so its n-th number (from 0) lies above
  // the exact quotient by less than (n + 1) / 2^32. A run has at most d
  // numbers and d * d < 2^32, so the excess stays below 1 / d: a quotient
  // that is not whole lies at least 1 / d below the next whole number, and
  // one that is whole is never undershot. Every integer part is exact.
  const std::uint64_t acc =
      (static_cast<std::uint64_t>(outputMin + product / d) << 32) + fixedQuotientUp(product % d, d);
  const std::uint64_t step = fixedQuotientUp(r, d);
  if (rising)
    fillRun<1>(out, first, walked, length, acc, step, outputMin + r);
  else
    fillRun<-1>(out, first, walked, length, acc, step, outputMin + r);
}

}  // namespace kx
