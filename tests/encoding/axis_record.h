// Axis field record payloads for pan/tilt/zoom tests: the two ranges, the
// value and direction bit positions, then the mask and the negative, stop
// and positive direction strings, each after its count byte.
#ifndef KXTEST_AXIS_RECORD_H
#define KXTEST_AXIS_RECORD_H

#include <string>

#include "support/hex.h"

namespace kxtest {

struct AxisRanges {
  int inputMin, inputMax, outputMin, outputMax;
};

inline void putU16(Bytes& out, int v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

inline void putCounted(Bytes& out, const std::string& bytesHex) {
  Bytes b = hex(bytesHex);
  out.push_back(static_cast<std::uint8_t>(b.size()));
  out.insert(out.end(), b.begin(), b.end());
}

inline Bytes axis(AxisRanges r, int valueBit, int directionBit, const std::string& mask,
                  const std::string& negative, const std::string& stop,
                  const std::string& positive) {
  Bytes out;
  putU16(out, r.inputMin);
  putU16(out, r.inputMax);
  putU16(out, r.outputMin);
  putU16(out, r.outputMax);
  putU16(out, valueBit);
  putU16(out, directionBit);
  putCounted(out, mask);
  putCounted(out, negative);
  putCounted(out, stop);
  putCounted(out, positive);
  return out;
}

// The payload without its last count bytes: a record cut short.
inline Bytes cutShort(Bytes payload, std::size_t drop) {
  payload.resize(payload.size() - drop);
  return payload;
}

}  // namespace kxtest

#endif
