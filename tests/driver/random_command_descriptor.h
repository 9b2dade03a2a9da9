// Random descriptors that exercise every frame the driver compiles: settings
// with every checksum rule, address fields, records of every command class,
// templates in both header forms, value fields and axis records of usual
// and unusual shapes, cut tails. Seeded, so a failure reproduces.
#ifndef KXTEST_RANDOM_COMMAND_DESCRIPTOR_H
#define KXTEST_RANDOM_COMMAND_DESCRIPTOR_H

#include <random>
#include <vector>

#include "encoding/axis_record.h"
#include "support/descriptor_builder.h"

namespace kxtest {

class CommandDescriptorMaker {
 public:
  explicit CommandDescriptorMaker(std::uint32_t seed) : rng_(seed) {}

  int below(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }
  bool chance(int percent) { return below(100) < percent; }
  std::uint8_t byte() { return static_cast<std::uint8_t>(rng_()); }

  Bytes bytes(int n) {
    Bytes b;
    for (int k = 0; k < n; ++k) b.push_back(byte());
    return b;
  }

  // A mask byte: mostly one run of set bits, sometimes anything.
  std::uint8_t maskByte() {
    if (chance(25)) return byte();
    if (chance(30)) return 0xFF;
    const int width = 1 + below(8), low = below(9 - width);
    return static_cast<std::uint8_t>(((1u << width) - 1) << low);
  }

  Bytes mask(int maxBytes) {
    Bytes m;
    const int n = below(maxBytes + 1);
    for (int k = 0; k < n; ++k) m.push_back(chance(15) ? 0 : maskByte());
    return m;
  }

  // A frame of up to maxLength bytes (long templates now and then).
  Bytes frame(int maxLength) { return bytes(chance(10) ? below(maxLength + 1) : below(12)); }

  // A template with zero bytes where a value field may land: its value's
  // bits then add to the checksum as they are, wherever the field lies.
  Bytes sparseFrame(int maxLength) {
    Bytes f = frame(maxLength);
    for (std::uint8_t& b : f)
      if (chance(60)) b = 0;
    return f;
  }

  Bytes record(int tag, const Bytes& payload) {
    return chance(10) ? longRec(tag, payload) : rec(tag, payload);
  }

  Bytes settings() {
    static const std::uint8_t kClasses[] = {0x00, 0x10, 0x20, 0x30};
    const std::uint8_t mode =
        static_cast<std::uint8_t>(kClasses[below(4)] | below(4) | (chance(30) ? 0x04 : 0));
    const std::uint8_t range = static_cast<std::uint8_t>((below(4) << 4) | below(3));
    return Bytes{range, 0, mode, 0, static_cast<std::uint8_t>(chance(25) ? 1 : 0)};
  }

  // Address fields: a negative span with a mask, one-based or not; now and
  // then a span that is not negative, or a record too short.
  Bytes addressField() {
    if (chance(10)) return Bytes{0x0F};
    const int bits = 1 + below(24);
    const int span = 4096 - bits;
    Bytes p{static_cast<std::uint8_t>((chance(30) ? 0x80 : 0) | (span >> 8)),
            static_cast<std::uint8_t>(span)};
    if (chance(10)) p[0] = static_cast<std::uint8_t>(p[0] & ~0x08);
    const Bytes m = chance(50) ? Bytes{0xFF} : mask(3);
    p.insert(p.end(), m.begin(), m.end());
    return p;
  }

  Bytes valueField() {
    if (chance(10)) return bytes(below(2));  // no mask
    const int bit = chance(70) ? below(24) : below(0x8000);
    Bytes p{static_cast<std::uint8_t>((chance(30) ? 0x80 : 0) | (bit >> 8)),
            static_cast<std::uint8_t>(bit)};
    const Bytes m = mask(6);
    p.insert(p.end(), m.begin(), m.end());
    return p;
  }

  std::string hexOf(const Bytes& b) {
    static const char* kDigits = "0123456789ABCDEF";
    std::string s;
    for (std::uint8_t v : b) {
      if (!s.empty()) s += ' ';
      s += kDigits[v >> 4];
      s += kDigits[v & 15];
    }
    return s;
  }

  Bytes axisField() {
    const int inMax = chance(10) ? 0 : 1 + below(chance(80) ? 128 : 65535);
    const int outMin = chance(80) ? 0 : below(64);
    const int outMax = chance(80) ? below(64) : below(65536);
    const int valueBit = chance(80) ? 8 * below(8) + (chance(20) ? below(8) : 0) : below(65536);
    const int directionBit = chance(80) ? 8 * below(8) + (chance(20) ? below(8) : 0) : below(600);
    Bytes p = axis({chance(10) ? inMax : 0, inMax, outMin, outMax}, valueBit, directionBit,
                   hexOf(mask(3)), hexOf(bytes(below(3))), hexOf(bytes(below(2))),
                   hexOf(bytes(below(3))));
    if (chance(5)) p.resize(p.size() - 1 - static_cast<std::size_t>(below(3)));
    return p;
  }

  Bytes speedRecord() {
    Bytes p{static_cast<std::uint8_t>(chance(20) ? 0 : below(256))};
    const Bytes f = frame(80);
    p.insert(p.end(), f.begin(), f.end());
    if (chance(3)) p.clear();
    return p;
  }

  // One descriptor: a shuffled set of records, perhaps its tail cut.
  Bytes descriptor() {
    std::vector<Bytes> records;
    if (chance(90)) records.push_back(rec(1, settings()));
    if (chance(80)) records.push_back(rec(64, addressField()));
    for (int k = below(4); k > 0; --k) records.push_back(record(3, frame(140)));
    for (int k = below(10); k > 0; --k) records.push_back(record(16 + below(16), speedRecord()));
    for (int k = below(5); k > 0; --k) records.push_back(record(32 + below(16), frame(140)));
    for (int k = below(6); k > 0; --k) records.push_back(rec(64 + below(16), valueField()));
    for (int k = below(6); k > 0; --k) records.push_back(record(96 + below(16), frame(140)));
    for (int k = below(4); k > 0; --k) records.push_back(record(101 + below(4), frame(140)));
    // Parametrised commands whose field and template go together.
    for (int k = below(5); k > 0; --k) {
      const int code = 64 + below(16);
      records.push_back(rec(code, valueField()));
      records.push_back(record(code + 32, chance(50) ? sparseFrame(140) : frame(140)));
    }
    if (chance(60)) records.push_back(record(4, frame(70)));
    for (int tag = 48; tag <= 50; ++tag)
      if (chance(60)) records.push_back(rec(tag, axisField()));
    for (std::size_t k = records.size(); k > 1; --k)
      std::swap(records[k - 1], records[static_cast<std::size_t>(below(static_cast<int>(k)))]);
    Bytes out;
    for (const Bytes& r : records) out.insert(out.end(), r.begin(), r.end());
    if (chance(10) && !out.empty())
      out.resize(out.size() - 1 - below(static_cast<int>(out.size())));
    return out;
  }

 private:
  std::mt19937 rng_;
};

}  // namespace kxtest

#endif
