// An instance's finished frames: with the address mask known, the frames
// that do not depend on the call get the mask and the checksum once, and
// templates get the mask and their checksum fold. They live in the address
// mask's block, so an address change still takes one block.
#ifndef KXDLL_DRIVER_INSTANCE_FRAMES_H
#define KXDLL_DRIVER_INSTANCE_FRAMES_H

#include <cstddef>
#include <cstdint>

#include "descriptor/store.h"
#include "encoding/frame_plan.h"

namespace kx {

// How an instance answers a code below kRoutedCodes by itself: 0 for "as
// the store's routes say", else the kind in the top two bits and a number
// below them. Read first on every command, so that a fixed command is
// three loads from the instance to its bytes.
enum DirectKind : std::uint16_t {
  kDirectFinished = 1u << 14,      // the finished frame at pool offset number, plus one
  kDirectNumbered = 2u << 14,      // numbered group number
  kDirectParametrised = 3u << 14,  // the short parametrised plan at place number
};
constexpr std::uint16_t kDirectNumber = (1u << 14) - 1;

// A numbered command's frames: finishedAt[first] onward, count of them;
// past them the short parametrised plan at place beyond, or none
// (kNoFrameByte).
struct NumberedFrames {
  std::uint16_t first;
  std::uint16_t count;
  std::uint8_t beyond;
};
constexpr int kNumberedCodes = 5;  // 3 and 101 to 104

}  // namespace kx

// Global, to match the name that the public header declares. Offsets are
// into pool, plus one; 0 means "not finished", and the call then uses the
// store's plan. A finished frame is its length byte, then its bytes; a
// masked template is its bytes alone.
struct InstanceFrames {
  std::uint16_t direct[kx::kRoutedCodes];
  kx::NumberedFrames numbered[kx::kNumberedCodes];
  std::uint32_t spanCount;
  const kx::FramePlans* plans;      // the store's, which these finish
  const std::uint16_t* finishedAt;  // one per span of the store's plans
  std::uint16_t parametrisedAt[kx::kParametrisedCodes];
  std::uint8_t parametrisedFold[kx::kParametrisedCodes];
  // Bit k: parametrised command k's masked template is in the pool, 1 to
  // kWordFrame bytes long, its value placed by word steps and no BCD: the
  // short path.
  std::uint16_t shortParametrised;
  std::uint16_t moveAt;
  std::uint8_t moveFold;
  std::uint64_t moveWord;  // the masked move template in word form, when planned so
  const std::uint8_t* pool;
};

namespace kx {

// Bounds. A copied frame is finished only when it is this short: commands
// are a few bytes long, and a long frame costs its copy whichever way.
constexpr std::uint32_t kFinishedFrameLimit = 32;
// Bytes of finished frames and masked templates per instance: every
// template (sixteen of at most 128 bytes, one move of at most 64) and a
// hundred short frames fit; frames past it are not finished.
constexpr std::size_t kFinishedPoolLimit = 4096;
// Zero bytes after the pool, so that a finished frame or a short template
// is copied out in one move of kFinishedFrameLimit bytes whatever its
// length, never a loop.
constexpr std::size_t kFinishedPoolSlack = kFinishedFrameLimit;
// The whole of it: the fixed part, one offset per span, the pool.
constexpr std::size_t kInstanceFramesLimit =
    sizeof(InstanceFrames) + 2 * kMaxPlannedSpans + kFinishedPoolLimit + kFinishedPoolSlack;

// Bytes an instance of store needs beside its address mask; 0 for none.
std::size_t instanceFramesSize(const DescriptorStore* store);

// Builds them in room (instanceFramesSize bytes, 8-byte aligned) for the
// address mask of maskLength bytes.
InstanceFrames* buildInstanceFrames(void* room, const DescriptorStore* store,
                                    const std::uint8_t* mask, std::int32_t maskLength);

}  // namespace kx

#endif
