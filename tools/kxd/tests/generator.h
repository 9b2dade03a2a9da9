// Random descriptors for round-trip tests: record sequences over every tag,
// with payloads laid out as their record kind expects and payloads of
// random bytes, short and long header forms, and cut records at the end.
// A fixed seed gives the same descriptors on every run.
#ifndef KXD_TESTS_GENERATOR_H
#define KXD_TESTS_GENERATOR_H

#include <cstdint>
#include <random>

#include "format/bytes.h"

namespace kxdtest {

class DescriptorGenerator {
 public:
  explicit DescriptorGenerator(std::uint32_t seed) : rng_(seed) {}

  kxd::Bytes next();

 private:
  int below(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }
  bool chance(int percent) { return below(100) < percent; }
  kxd::Bytes randomBytes(int count);
  kxd::Bytes text();
  kxd::Bytes shapedPayload(int tag);
  kxd::Bytes axisPayload();
  kxd::Bytes elementPayload();
  void appendRecord(kxd::Bytes& out, int tag, const kxd::Bytes& payload);
  void appendCutRecord(kxd::Bytes& out);

  std::mt19937 rng_;
};

}  // namespace kxdtest

#endif
