// What a simulated VISCA camera answers: an acknowledge and a completion
// on one of its two command sockets for each command it takes, a syntax
// error for each message it cannot read, nothing for a message to another
// camera. Models whose frames are not VISCA messages send no replies.
#ifndef KXD_SIMULATE_CAMERA_REPLIES_H
#define KXD_SIMULATE_CAMERA_REPLIES_H

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "format/bytes.h"
#include "simulate/decoder.h"
#include "simulate/splitter.h"

namespace kxsim {

class CameraReplies {
 public:
  // Null for a model that sends anything but VISCA messages (8x ... FF).
  // address: the camera's own, when the device was given one.
  static std::unique_ptr<CameraReplies> forModel(const FrameDecoder& decoder,
                                                 std::optional<std::int32_t> address);

  // The reply messages to one item of the split, in the order they go out.
  std::vector<kxd::Bytes> answer(const StreamItem& item);
  // The replies to a message that came as one unit (the payload of one
  // VISCA over IP datagram): those of a frame, or one syntax error however
  // many terminators the bytes hold. One message, one answer.
  std::vector<kxd::Bytes> answerWhole(const StreamItem& item);

 private:
  explicit CameraReplies(std::optional<std::int32_t> address) : address_(address) {}
  // The first byte of replies from the camera a message with this first
  // byte went to.
  std::uint8_t replyHeader(std::optional<std::uint8_t> first) const;

  std::optional<std::int32_t> address_;
  int socket_ = 1;  // the command buffer the next command takes
  // First byte of a message that a run of skipped bytes left unended.
  std::optional<std::uint8_t> unended_;
};

}  // namespace kxsim

#endif
