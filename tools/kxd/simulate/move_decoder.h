// Template-mode moves: one frame with pan, tilt and zoom in it. For each
// axis, the driver's own axis encoder is run once per host speed when the
// descriptor is loaded, so that a frame's number on that axis leads back to
// the speeds that give it; the candidates are then confirmed by encoding
// the whole move again.
#ifndef KXD_SIMULATE_MOVE_DECODER_H
#define KXD_SIMULATE_MOVE_DECODER_H

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "descriptor/store.h"
#include "format/bytes.h"
#include "simulate/call.h"
#include "simulate/frame_filter.h"

namespace kxsim {

class MoveDecoder {
 public:
  explicit MoveDecoder(const DescriptorStore* store);

  // The move whose frame, sent with the address mask, is exactly frame.
  std::optional<Call> match(const std::uint8_t* frame, std::int32_t length,
                            const kxd::Bytes& mask) const;
  // The template's length, or 0 when moves have no template frame.
  std::int32_t length() const { return static_cast<std::int32_t>(template_.size()); }
  const kxd::Bytes& templateFrame() const { return template_; }
  // The template with the bits that some speed changes; nothing without one.
  void shapes(std::vector<FrameShape>& out) const;

 private:
  struct Axis {
    bool present = false;  // an axis field record that puts something in
    std::uint32_t valueBit = 0;
    kx::ByteView mask;
    int top = 100;  // fastest host speed: 100, or the top of the field's input range
    // For speeds below 0, of 0 and above 0: the bits read through the mask
    // from the template with this axis in it, and the magnitudes giving them.
    std::map<std::uint32_t, std::vector<int>> bySign[3];
  };

  std::vector<int> candidates(const Axis& axis, int which, const std::uint8_t* frame,
                              const kxd::Bytes& addressOnly) const;

  const DescriptorStore* store_;
  kxd::Bytes template_;
  Axis axes_[3];
};

}  // namespace kxsim

#endif
