// Frames that the descriptor holds ready-made, computed with the driver's
// own encoders: numbered, fixed and speed commands and table-mode moves,
// each with every call that gives it, grouped by length.
#ifndef KXD_SIMULATE_KNOWN_FRAMES_H
#define KXD_SIMULATE_KNOWN_FRAMES_H

#include <cstdint>
#include <map>
#include <vector>

#include "descriptor/store.h"
#include "format/bytes.h"
#include "simulate/call.h"
#include "simulate/frame_filter.h"

namespace kxsim {

class KnownFrames {
 public:
  explicit KnownFrames(const DescriptorStore* store);

  // Appends the calls whose frame, sent with the address mask, is exactly
  // frame.
  void match(const std::uint8_t* frame, std::int32_t length, const kxd::Bytes& mask,
             std::vector<Call>& calls) const;
  // Every length a ready-made frame has.
  std::vector<std::int32_t> lengths() const;
  // Every ready-made frame, each exactly as encoded.
  void shapes(std::vector<FrameShape>& out) const;
  // Whether test holds for every ready-made frame.
  bool all(bool (*test)(const std::uint8_t* frame, std::size_t size)) const;

 private:
  struct Entry {
    kxd::Bytes frame;  // as encoded, before the address goes in
    std::vector<Call> calls;
  };
  void add(const kxd::Bytes& frame, const Call& call);

  const DescriptorStore* store_;
  std::map<std::int32_t, std::vector<Entry>> byLength_;
};

}  // namespace kxsim

#endif
