// Generating random descriptors.
#include "generator.h"

namespace kxdtest {

using kxd::Bytes;

namespace {

// The tags that the driver reads: drawn more often than the rest.
const int kRegistered[] = {0,  1,  3,  4,   9,   10,  13,  16,  17,  18, 19, 20,
                           21, 31, 32, 33,  35,  47,  48,  49,  50,  64, 65, 70,
                           79, 86, 96, 100, 101, 102, 103, 104, 105, 111};

void append(Bytes& out, const Bytes& more) {
  out.insert(out.end(), more.begin(), more.end());
}

}  // namespace

Bytes DescriptorGenerator::randomBytes(int count) {
  Bytes b(static_cast<std::size_t>(count));
  for (auto& x : b) x = static_cast<std::uint8_t>(rng_());
  return b;
}

Bytes DescriptorGenerator::text() {
  static const char letters[] = "ABCxyz019 -:,()\"\\";
  Bytes b;
  int n = below(14);
  for (int i = 0; i < n; ++i) {
    int pick = below(20);
    if (pick < 16)
      b.push_back(static_cast<std::uint8_t>(letters[below(sizeof letters - 1)]));
    else
      b.push_back(static_cast<std::uint8_t>(rng_()));  // zero, controls, 0x80..0xFF
  }
  if (chance(50)) b.push_back(0);
  return b;
}

Bytes DescriptorGenerator::axisPayload() {
  Bytes p = randomBytes(12);
  for (int part = 0; part < 4; ++part) {
    int n = chance(10) ? below(256) : below(4);
    p.push_back(static_cast<std::uint8_t>(n));
    append(p, randomBytes(n));
  }
  return p;
}

Bytes DescriptorGenerator::elementPayload() {
  static const int kinds[] = {0, 1, 17, 23, 24, 27, 31, 2, 32, 255};
  Bytes p = {static_cast<std::uint8_t>(rng_()), static_cast<std::uint8_t>(rng_()),
             static_cast<std::uint8_t>(below(4) | (chance(30) ? 0x10 : 0)),
             static_cast<std::uint8_t>(kinds[below(10)])};
  if (chance(50))
    append(p, text());
  else
    append(p, randomBytes(chance(10) ? 100 + below(300) : below(40)));
  return p;
}

// A payload laid out as the tag's record kind expects (a settings record of
// five bytes, an axis field whose counts fit), so that the typed source
// forms, not only raw records, make the round trip.
Bytes DescriptorGenerator::shapedPayload(int tag) {
  if (tag == 0 || tag == 9 || tag == 13) return text();
  if (tag == 1)
    return {static_cast<std::uint8_t>(rng_()), 0, static_cast<std::uint8_t>(rng_() & 0xF7), 0,
            static_cast<std::uint8_t>(below(2))};
  if (tag == 10) return elementPayload();
  if (tag >= 48 && tag <= 50) return axisPayload();
  if (tag == 86) return randomBytes(2);
  if (tag == 64 && chance(70)) {
    Bytes p = randomBytes(2 + below(4));
    p[0] &= 0x8F;  // the address field layout
    return p;
  }
  if (tag >= 64 && tag <= 79) return randomBytes(2 + below(5));
  if (tag >= 16 && tag <= 31) return randomBytes(1 + below(12));
  return randomBytes(chance(5) ? 128 + below(200) : below(16));
}

void DescriptorGenerator::appendRecord(Bytes& out, int tag, const Bytes& payload) {
  std::size_t n = payload.size();
  out.push_back(static_cast<std::uint8_t>(tag));
  if (n > 127 || chance(15)) {
    out.push_back(static_cast<std::uint8_t>(0x80 | (n >> 16)));
    out.push_back(static_cast<std::uint8_t>(n >> 8));
    out.push_back(static_cast<std::uint8_t>(n));
  } else {
    out.push_back(static_cast<std::uint8_t>(n));
  }
  append(out, payload);
}

// Bytes that the driver cannot read as a whole record: a lone tag byte, a
// long header without all its length bytes, or a payload shorter than its
// header says.
void DescriptorGenerator::appendCutRecord(Bytes& out) {
  std::uint8_t tag = static_cast<std::uint8_t>(rng_());
  switch (below(3)) {
    case 0: out.push_back(tag); break;
    case 1:
      out.push_back(tag);
      out.push_back(static_cast<std::uint8_t>(0x80 | rng_()));
      if (chance(50)) out.push_back(static_cast<std::uint8_t>(rng_()));
      break;
    default: {
      int declared = 1 + below(127);
      out.push_back(tag);
      out.push_back(static_cast<std::uint8_t>(declared));
      append(out, randomBytes(below(declared)));
    }
  }
}

Bytes DescriptorGenerator::next() {
  Bytes out;
  int records = below(9);
  for (int i = 0; i < records; ++i) {
    int tag = chance(50) ? below(256) : kRegistered[below(sizeof kRegistered / sizeof(int))];
    Bytes payload =
        chance(70) ? shapedPayload(tag) : randomBytes(chance(5) ? 128 + below(200) : below(20));
    appendRecord(out, tag, payload);
  }
  if (chance(20)) appendCutRecord(out);
  return out;
}

}  // namespace kxdtest
