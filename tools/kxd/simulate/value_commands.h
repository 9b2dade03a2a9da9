// Parametrised commands (64 to 79, and the numbered commands 101 to 104
// beyond their records): a template with a value in it. The value is read
// back through the value field's mask, BCD and one-based counting undone,
// and the candidate confirmed by encoding it again with the driver.
#ifndef KXD_SIMULATE_VALUE_COMMANDS_H
#define KXD_SIMULATE_VALUE_COMMANDS_H

#include <cstdint>
#include <vector>

#include "descriptor/store.h"
#include "format/bytes.h"
#include "simulate/call.h"
#include "simulate/frame_filter.h"

namespace kxsim {

class ValueCommands {
 public:
  explicit ValueCommands(const DescriptorStore* store);

  // Appends every (code, value) whose frame, sent with the address mask, is
  // exactly frame.
  void match(const std::uint8_t* frame, std::int32_t length, const kxd::Bytes& mask,
             std::vector<Call>& calls) const;
  std::vector<std::int32_t> lengths() const;
  // Each template, with the bits that some value changes.
  void shapes(std::vector<FrameShape>& out) const;

 private:
  struct Command {
    int code;
    kxd::Bytes templateBytes;  // as the driver copies it, cut to its frame buffer
    bool hasMask;              // a value field too short for a mask writes nothing
    bool oneBased;
    std::uint32_t valueBit;
    kx::ByteView mask;
  };

  const DescriptorStore* store_;
  std::vector<Command> commands_;
};

}  // namespace kxsim

#endif
