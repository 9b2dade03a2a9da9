#include "format/probe_frames.h"

#include <kxdll/kxdll.h>

#include "encoding/command.h"

namespace kxd {

std::optional<Bytes> commandFrame(const DescriptorStore* store, int code, int argument) {
  std::uint8_t frame[kx::kCommandFrameCapacity];
  const int n = kx::encodeCommand(store, code, argument, frame, kx::kCommandFrameCapacity);
  if (n <= 0) return std::nullopt;
  return Bytes(frame, frame + n);
}

std::optional<Bytes> moveFrame(DescriptorStore* store, int pan, int tilt, int zoom) {
  unsigned char frame[kMoveFrameCapacity];
  const int n = kx_encodePtz(store, pan, tilt, zoom, frame, kMoveFrameCapacity);
  if (n <= 0) return std::nullopt;
  return Bytes(frame, frame + n);
}

}  // namespace kxd
