// Recognising one frame: which calls of the host, sent to which address,
// give exactly these bytes. A frame that none gives is told apart as one
// whose checksum is wrong, one meant for another address, or unknown; it is
// never guessed at.
#ifndef KXD_SIMULATE_DECODER_H
#define KXD_SIMULATE_DECODER_H

#include <cstdint>
#include <optional>
#include <vector>

#include "descriptor/store.h"
#include "format/bytes.h"
#include "simulate/address_field.h"
#include "simulate/call.h"
#include "simulate/frame_filter.h"
#include "simulate/known_frames.h"
#include "simulate/move_decoder.h"
#include "simulate/value_commands.h"

namespace kxsim {

struct Decoding {
  enum class Status { ok, badChecksum, otherAddress, unknown };
  Status status = Status::unknown;
  kxd::Bytes frame;
  // The address the frame carries; none when the descriptor gives frames no
  // address or the frame was sent without one.
  std::optional<std::int32_t> address;
  // ok: every call that gives these bytes, the likeliest first. badChecksum
  // and otherAddress: the calls the frame would be with its checksum mended
  // or at its own address.
  std::vector<Call> calls;
  int expectedChecksum = -1;  // badChecksum: the last byte it should have

  bool damaged() const { return status == Status::badChecksum || status == Status::otherAddress; }
};

const char* statusName(Decoding::Status status);

class FrameDecoder {
 public:
  // address: the device's own address, as kxdll_init's "address" parameter
  // gives it; none to take every address and read it from each frame.
  FrameDecoder(const DescriptorStore* store, std::optional<std::int32_t> address);

  Decoding decode(const std::uint8_t* frame, std::size_t length) const;
  // The same decoding without the quick test below: what that test is
  // checked against.
  Decoding decodeUnfiltered(const std::uint8_t* frame, std::size_t length) const;
  // False when these bytes cannot decode as anything but unknown: a quick
  // test the splitter runs at each position before decode.
  bool mayDecode(const std::uint8_t* frame, std::size_t length) const {
    return filter_.mayBe(frame, length);
  }
  Decoding decode(const kxd::Bytes& frame) const { return decode(frame.data(), frame.size()); }
  // Every length the descriptor can send, longest first.
  const std::vector<std::int32_t>& frameLengths() const { return lengths_; }
  const DescriptorStore* store() const { return store_; }
  // Whether the descriptor sends frames and test holds for each of them
  // (every ready-made frame and the move template): what protocol a model
  // speaks is read from the frames it sends.
  bool sendsOnly(bool (*test)(const std::uint8_t* frame, std::size_t size)) const;

 private:
  std::vector<Call> match(const std::uint8_t* frame, std::int32_t length,
                          const kxd::Bytes& mask) const;
  static FrameFilter filterFor(const DescriptorStore* store, const AddressField& address,
                               const KnownFrames& known, const ValueCommands& values,
                               const MoveDecoder& moves);
  // Decoding of an intact frame (ok or otherAddress), or unknown.
  Decoding decodeIntact(const std::uint8_t* frame, std::int32_t length) const;

  const DescriptorStore* store_;
  std::optional<std::int32_t> address_;
  AddressField addressField_;
  kxd::Bytes ownMask_;
  KnownFrames known_;
  ValueCommands values_;
  MoveDecoder moves_;
  std::vector<std::int32_t> lengths_;
  FrameFilter filter_;
};

}  // namespace kxsim

#endif
