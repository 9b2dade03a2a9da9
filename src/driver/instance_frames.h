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
// the store's routes say", else the kind in the top three bits and what it
// needs below them. Read first on every command, so that a fixed command is
// three loads from the instance to its bytes and a numbered one four.
enum DirectKind : std::uint32_t {
  kDirectFinished = 1u << 29,      // the finished frame at pool offset (low bits), plus one
  kDirectNumbered = 2u << 29,      // see numberedEntry
  kDirectParametrised = 3u << 29,  // the short command at entry (low bits)
  kDirectSpeed = 4u << 29,         // the speed command's nearest and speedBase
};
constexpr std::uint32_t kDirectKind = 7u << 29;
constexpr std::uint32_t kDirectNumber = ~kDirectKind;

// A numbered command's entry: its frames are finishedAt[first] onward,
// count of them; past them the short command at entry beyond (see
// shortEntry), or none (kNoShort).
constexpr std::uint32_t kSpanBits = 10;  // first and count: at most kMaxPlannedSpans
constexpr std::uint32_t kSpanField = (1u << kSpanBits) - 1;
constexpr std::uint32_t kShortField = 0xFF;  // beyond's bits
constexpr std::uint32_t kNoShort = 0;
static_assert(kMaxPlannedSpans <= kSpanField + 1, "a numbered group's first and count fit");
static_assert((kShortField << (2 * kSpanBits) | kSpanField << kSpanBits | kSpanField) <=
                  kDirectNumber,
              "a numbered entry fits below its kind");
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
  return d >> (2 * kSpanBits) & kShortField;
}

// A value step of a short command: a word step, and where its bits land
// for the checksum's update: the placed bits shifted down by byteShift are
// their frame byte's, and folded is 0xFF when that byte lies in the
// checksum range, else 0.
struct ShortStep {
  std::uint8_t valueShift;
  std::uint8_t width;
  std::uint8_t shift;
  std::uint8_t byteShift;
  std::uint8_t folded;
};

// How a short command gets its checksum's fold: updated from the
// template's by each step's bits (when every step's bits stay inside one
// byte, are zero in the template and overlap no other step's, so that
// ORing them in adds them to that byte, and XORs them), or folded from
// the whole range after the steps.
enum ShortFold : std::uint8_t { kUpdateSum, kUpdateXor, kFoldSum, kFoldXor };

// A short parametrised command (a template of 1 to kWordFrame bytes, its
// value placed by word steps, no BCD), whole in the instance: its masked
// template as a little-endian frame word (frame byte k in bits 8k to
// 8k + 7, zero past the frame), and the steps, which place the value into
// the big-endian form of that word (frame byte 0 in the top bits). The
// common command (oneSum) places its one step straight into the
// little-endian word, at oneShift, its bits for the checksum being the
// step's value shifted by oneSub. The checksum is constants: acc is the
// sum or XOR of the steps' bits (an update) or the fold of the bytes of
// range, and the little-endian word becomes (word & keep) |
// (((acc ^ flip) + add) & put) << last. For an update, flip and add carry the template's own fold
// as well as the checksum's form, so the call adds nothing else. A checksum byte that keeps the
// byte there, and no checksum at all, are a keep that holds those bits and a put of 0, so every
// short command runs the same steps.
struct alignas(8) ShortCommand {
  std::uint64_t word;
  std::uint64_t range;
  std::uint64_t keep;
  ShortStep steps[kMaxWordSteps];
  bool oneSum;  // at most one step and a sum updated: the common command
  std::uint8_t oneShift;
  std::uint8_t oneSub;
  std::uint8_t stepCount;
  std::uint8_t length;
  std::uint8_t last;
  bool oneBased;
  ShortFold form;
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
struct alignas(8) InstanceFrames {
  std::uint32_t direct[kx::kRoutedCodes];
  // Speed command 16 + k: its span for speed s (-128 to 127) is
  // nearest[k][s + 128] + speedBase[k], the store's nearest-speed table
  // moved from record places to spans.
  const std::uint32_t* nearest[kx::kSpeedTagCount];
  std::uint32_t speedBase[kx::kSpeedTagCount];
  std::uint32_t spanCount;
  const kx::FramePlans* plans;      // the store's, which these finish
  const std::uint16_t* finishedAt;  // one per span of the store's plans
  std::uint16_t parametrisedAt[kx::kParametrisedCodes];
  std::uint8_t parametrisedFold[kx::kParametrisedCodes];
  // Parametrised command k's short command's entry, or kNoShort.
  std::uint8_t shortOf[kx::kParametrisedCodes];
  std::uint16_t moveAt;
  std::uint8_t moveFold;
  std::uint64_t moveWord;  // the masked move template in word form, when planned so
  const std::uint8_t* pool;
};

namespace kx {

// The short commands follow the fixed part, so that they are found from
// the instance's frames without a load: short command k is at entry
// shortEntry(k), counted in 8 bytes from the start of the block, which
// fits a numbered entry's beyond and is never kNoShort.
constexpr std::uint32_t kShortUnit = 8;
static_assert(sizeof(InstanceFrames) % kShortUnit == 0 && sizeof(ShortCommand) % kShortUnit == 0,
              "short commands lie on entries");
constexpr std::uint32_t shortEntry(std::uint32_t k) {
  return static_cast<std::uint32_t>((sizeof(InstanceFrames) + k * sizeof(ShortCommand)) /
                                    kShortUnit);
}
static_assert(shortEntry(kParametrisedCodes - 1) <= kShortField && shortEntry(0) != kNoShort,
              "every short command has an entry");
inline const ShortCommand& shortAt(const InstanceFrames* f, std::uint32_t entry) {
  return *reinterpret_cast<const ShortCommand*>(reinterpret_cast<const std::uint8_t*>(f) +
                                                kShortUnit * entry);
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
