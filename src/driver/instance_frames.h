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
// the store's routes say", else the kind in the top two bits and what it
// needs below them. Read first on every command, so that a fixed command is
// three loads from the instance to its bytes and a numbered one four.
enum DirectKind : std::uint32_t {
  kDirectFinished = 1u << 30,      // the finished frame at pool offset (low bits), plus one
  kDirectNumbered = 2u << 30,      // see numberedEntry
  kDirectParametrised = 3u << 30,  // the short command of that number
};
constexpr std::uint32_t kDirectKind = 3u << 30;
constexpr std::uint32_t kDirectNumber = ~kDirectKind;

// A numbered command's entry: its frames are finishedAt[first] onward,
// count of them; past them the short command beyond, or kNoShort.
constexpr std::uint32_t kSpanBits = 10;  // first and count: at most kMaxPlannedSpans
constexpr std::uint32_t kSpanField = (1u << kSpanBits) - 1;
constexpr std::uint32_t kNoShort = 31;  // beyond's five bits: a short command, or none
static_assert(kMaxPlannedSpans <= kSpanField + 1, "a numbered group's first and count fit");
static_assert(kParametrisedCodes < kNoShort, "every short command has a number");
constexpr std::uint32_t numberedEntry(std::uint32_t first, std::uint32_t count,
                                      std::uint32_t beyond) {
  return kDirectNumbered | first | count << kSpanBits | beyond << (2 * kSpanBits);
}
constexpr std::uint32_t numberedFirst(std::uint32_t d) {
  return d & kSpanField;
}
constexpr std::uint32_t numberedCount(std::uint32_t d) {
  return d >> kSpanBits & kSpanField;
}
constexpr std::uint32_t numberedBeyond(std::uint32_t d) {
  return d >> (2 * kSpanBits) & kNoShort;
}

// A short parametrised command (a template of 1 to kWordFrame bytes, its
// value placed by word steps, no BCD), whole in the instance: its masked
// template as a big-endian frame word (frame byte 0 in the top bits, zero
// past the frame) and the steps. The checksum is constants: the bytes of
// range fold (XOR when xorFold, else sum) into acc, and the frame word
// becomes (word & keep) | (((acc ^ flip) + add) & put) << last. A checksum
// byte that keeps the byte there, and no checksum at all, are a keep that
// holds those bits and a put of 0, so every short command runs the same
// steps.
struct ShortCommand {
  std::uint64_t word;
  std::uint64_t range;
  std::uint64_t keep;
  WordStep steps[kMaxWordSteps];
  std::uint8_t stepCount;
  std::uint8_t length;
  std::uint8_t last;
  bool oneBased;
  bool xorFold;
  std::uint8_t flip;
  std::uint8_t add;
  std::uint8_t put;
};

}  // namespace kx

// Global, to match the name that the public header declares. The short
// commands follow it in its block (shortCommands), then one offset per span,
// then the pool. Offsets are into pool, plus one; 0 means "not finished",
// and the call then uses the store's plan. A finished frame is its length
// byte, then its bytes; a masked template is its bytes alone.
struct InstanceFrames {
  std::uint32_t direct[kx::kRoutedCodes];
  std::uint32_t spanCount;
  const kx::FramePlans* plans;      // the store's, which these finish
  const std::uint16_t* finishedAt;  // one per span of the store's plans
  std::uint16_t parametrisedAt[kx::kParametrisedCodes];
  std::uint8_t parametrisedFold[kx::kParametrisedCodes];
  // Parametrised command k's short command, or kNoShort.
  std::uint8_t shortOf[kx::kParametrisedCodes];
  std::uint16_t moveAt;
  std::uint8_t moveFold;
  std::uint64_t moveWord;  // the masked move template in word form, when planned so
  const std::uint8_t* pool;
};

namespace kx {

// The short commands, right after the fixed part: found without a load.
inline const ShortCommand* shortCommands(const InstanceFrames* f) {
  static_assert(sizeof(InstanceFrames) % alignof(ShortCommand) == 0, "short commands aligned");
  return reinterpret_cast<const ShortCommand*>(f + 1);
}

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
// The whole of it: the fixed part, the short commands, one offset per
// span, the pool.
constexpr std::size_t kInstanceFramesLimit =
    sizeof(InstanceFrames) + kParametrisedCodes * sizeof(ShortCommand) + 2 * kMaxPlannedSpans +
    kFinishedPoolLimit + kFinishedPoolSlack;

// Bytes an instance of store needs beside its address mask; 0 for none.
std::size_t instanceFramesSize(const DescriptorStore* store);

// Builds them in room (instanceFramesSize bytes, 8-byte aligned) for the
// address mask of maskLength bytes.
InstanceFrames* buildInstanceFrames(void* room, const DescriptorStore* store,
                                    const std::uint8_t* mask, std::int32_t maskLength);

}  // namespace kx

#endif
