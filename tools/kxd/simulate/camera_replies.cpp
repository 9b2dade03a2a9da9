// VISCA replies: y0 4z FF, y0 5z FF and y0 60 02 FF, y being 8 plus the
// camera's address and z the socket. The reply codes come from the one
// file of VISCA facts the line module holds.
#include "simulate/camera_replies.h"

#include "line/visca_ip.h"

namespace kxsim {

namespace viscaip = kxline::viscaip;

namespace {

constexpr std::uint8_t kTerminator = 0xFF;
constexpr std::uint8_t kAcknowledge = 0x40;
constexpr std::uint8_t kCompletion = 0x50;
constexpr std::uint8_t kError = 0x60;
// Camera addresses a message header 8x can carry (8 is every camera).
constexpr int kFirstCamera = 1;
constexpr int kLastCamera = 7;

std::optional<int> cameraOf(std::uint8_t first) {
  const int a = first & 0x0F;
  if ((first & 0xF0) != 0x80 || a < kFirstCamera || a > kLastCamera) return std::nullopt;
  return a;
}

}  // namespace

std::unique_ptr<CameraReplies> CameraReplies::forModel(const FrameDecoder& decoder,
                                                       std::optional<std::int32_t> address) {
  if (!decoder.sendsOnly(viscaip::isViscaMessage)) return nullptr;
  return std::unique_ptr<CameraReplies>(new CameraReplies(address));
}

std::uint8_t CameraReplies::replyHeader(std::optional<std::uint8_t> first) const {
  int camera = kFirstCamera;
  if (address_ && *address_ >= kFirstCamera && *address_ <= kLastCamera) camera = *address_;
  if (first)
    if (std::optional<int> a = cameraOf(*first)) camera = *a;
  return static_cast<std::uint8_t>((8 + camera) << 4);
}

std::vector<kxd::Bytes> CameraReplies::answer(const StreamItem& item) {
  std::vector<kxd::Bytes> replies;
  if (!item.skipped) {
    unended_.reset();
    // A message to another camera is that camera's to answer.
    if (item.decoding.status != Decoding::Status::ok || item.decoding.frame.empty()) return replies;
    const std::uint8_t y = replyHeader(item.decoding.frame.front());
    const auto z = static_cast<std::uint8_t>(socket_);
    replies.push_back({y, static_cast<std::uint8_t>(kAcknowledge | z), kTerminator});
    replies.push_back({y, static_cast<std::uint8_t>(kCompletion | z), kTerminator});
    socket_ = socket_ == 1 ? 2 : 1;
    return replies;
  }
  // Every terminator among bytes that made no frame ends a message the
  // camera could not read.
  for (std::uint8_t b : item.skippedBytes) {
    if (!unended_) unended_ = b;
    if (b != kTerminator) continue;
    replies.push_back({replyHeader(unended_), kError, viscaip::kErrorSyntax, kTerminator});
    unended_.reset();
  }
  return replies;
}

std::vector<kxd::Bytes> CameraReplies::answerWhole(const StreamItem& item) {
  if (!item.skipped) return answer(item);
  unended_.reset();
  std::optional<std::uint8_t> first;
  if (!item.skippedBytes.empty()) first = item.skippedBytes.front();
  return {{replyHeader(first), kError, viscaip::kErrorSyntax, kTerminator}};
}

}  // namespace kxsim
