// Frame plans: what every command and move of one descriptor needs, worked
// out once when the store is built, so that a call copies bytes, looks up a
// table and closes the checksum instead of reading records. Whatever a plan
// does not cover is marked unplanned and goes through the encoders.
#ifndef KXDLL_ENCODING_FRAME_PLAN_H
#define KXDLL_ENCODING_FRAME_PLAN_H

#include <cstddef>
#include <cstdint>

#include "descriptor/command_classes.h"

struct DescriptorStore;

namespace kx {

// Bounds, each with its reason. Past one, that part of the plan is left out
// and its calls use the encoders.
// Copied frames planned (8 bytes each): far more than any device has
// commands, and the 64 KiB descriptor limit could otherwise hold thousands.
constexpr std::uint32_t kMaxPlannedSpans = 512;
// Value field bytes a plan places: a 32-bit value through full mask bytes
// takes four; a few more leave room for sparse masks.
constexpr int kMaxValueSteps = 8;
// Frame bytes one move axis writes (value and direction together): two or
// three for every known protocol; a wider axis is left to the encoder.
constexpr int kMaxAxisBytes = 4;
// Host speeds run from -100 to 100; the axis tables cover the signed byte.
constexpr std::int32_t kAxisTableLowest = -128;
constexpr std::int32_t kAxisTableSpeeds = 256;
// A frame position that no byte lands on (planned frames are at most 128
// bytes long).
constexpr std::uint8_t kNoFrameByte = 0xFF;
// Frame bytes inside the checksum range that a call may change: a value's
// steps reach two bytes each, a move's axes four each.
constexpr int kMaxFoldedBytes = 2 * kMaxValueSteps;

// Bytes of a copied frame: data[offset] .. data[offset + length - 1] of the
// store, uncut; a call cuts it to its capacity.
struct FrameSpan {
  std::uint32_t offset;
  std::uint32_t length;
};

// One mask byte of a value field: value bits valueShift upward, as many as
// width covers, land shifted by shift over frame bytes low and high.
struct ValueStep {
  std::uint8_t valueShift;
  std::uint8_t width;  // the low bits taken: (1 << count) - 1
  std::uint8_t shift;
  std::uint8_t low;
  std::uint8_t high;
};

// The checksum rule in a form a call applies without reading settings: kind
// 0 writes nothing (no checksum, or a class the encoders do not know).
struct ChecksumPlan {
  std::uint8_t kind;  // 0, or the checksum class (XOR or sum)
  std::uint8_t mode;  // the settings' checksumMode, for closeChecksum
  std::uint8_t first;
  std::uint8_t tail;
  // closeChecksum's forms as constants: the byte written is
  // ((fold ^ flip) + add) & keepBits, or the byte there & keepBits when
  // keepByte is set.
  std::uint8_t flip;
  std::uint8_t add;
  std::uint8_t keepBits;
  bool keepByte;
};

// A template frame with its checksum range and the checksum fold of its own
// bytes over that range, so that a call folds in only the bytes it changes.
// A frame of at most kWordFrame bytes has its checksum folded from one
// 64-bit load: rangeWord keeps the bytes of the range (byte k of the frame
// in bits 8k to 8k + 7).
constexpr std::uint32_t kWordFrame = 8;

struct TemplatePlan {
  FrameSpan frame;  // cut to the encoder's capacity
  std::int16_t rangeFirst;
  std::int16_t rangeEnd;
  std::uint8_t fold;
  std::uint64_t rangeWord;  // for a frame of at most kWordFrame bytes
};

// The frame bytes a call may change inside the checksum range, each once:
// after the call has ORed its bits in, the fold is brought up to date from
// these bytes alone, as they differ from the template's.
struct FoldedBytes {
  std::uint8_t count;
  std::uint8_t at[kMaxFoldedBytes];
};

// A value step of a frame of at most kWordFrame bytes, read as one
// big-endian word (frame byte 0 in the top bits, as the steps count bits
// from the frame's end): value bits valueShift upward, as many as width
// covers, go in shifted by shift; what would pass the top is outside the
// frame, as for the steps.
struct WordStep {
  std::uint8_t valueShift;
  std::uint8_t width;
  std::uint8_t shift;  // below 64
};
// A 32-bit value through full mask bytes takes four steps.
constexpr int kMaxWordSteps = 4;

struct ParametrisedPlan {
  bool planned;
  bool oneBased;
  std::uint8_t stepCount;
  bool wordPlaced;  // words hold the steps: a short frame, few steps
  std::uint8_t wordCount;
  TemplatePlan tmpl;
  ValueStep steps[kMaxValueSteps];
  WordStep words[kMaxWordSteps];
  FoldedBytes folded;
};

// One move axis: the frame bytes it writes and, for every speed of the
// table, what it ORs into each (count bytes per speed, speed -128 first).
struct AxisPlan {
  std::uint8_t count;  // 0: the axis writes nothing
  std::uint8_t at[kMaxAxisBytes];
  const std::uint8_t* table;  // followed by kAxisTableSlack readable bytes
  // When the axis's bytes follow one another (at[k] = at[0] + k): an entry
  // read as a little-endian word, kept by wordMask, lands on a frame word
  // shifted by wordShift.
  std::uint32_t wordMask;
  std::uint8_t wordShift;
};

// Bytes after the last axis table, so that an entry is read as one 32-bit
// word whatever its width.
constexpr std::uint32_t kAxisTableSlack = 4;

// When a move is the template's, planned, decided in one step: always (a
// zoom field), or when pan or tilt moves; otherwise the speed records and
// the encoder decide as they do.
enum class MoveMode : std::uint8_t { kDecide, kTemplate, kTemplateWhenPanOrTilt };

struct MovePlan {
  bool hasTemplate;
  bool hasZoomField;
  bool planned;  // template mode is planned
  TemplatePlan tmpl;
  AxisPlan axes[3];  // pan, tilt, zoom
  FoldedBytes folded;
  MoveMode mode;
  // A template of at most kWordFrame bytes whose axes' bytes each follow
  // one another is built as one little-endian word from word, the
  // template's bytes (zero past its end).
  bool wordAxes;
  std::uint64_t word;
};

// Codes whose frames are copied from records: the numbered command 3, the
// speed commands 16 to 31, the fixed commands 32 to 47 and the numbered
// commands 101 to 104, one group each.
constexpr int kSpanGroups = 37;

// How a command code is served, decided once per store: the route of
// each code below kRoutedCodes (no code above 104 is planned).
enum class Route : std::uint8_t {
  kNone,                  // no frame
  kEncoder,               // not planned
  kFixed,                 // group's first frame
  kNumbered,              // group's frame of the argument, else none
  kNumberedThenTemplate,  // ... else the parametrised plan at place (code - 32)
  kNumberedThenEncoder,   // ... else the encoder
  kSpeed,                 // the nearest-speed table's frame
  kTemplate,              // the parametrised plan at place
};
constexpr std::int32_t kRoutedCodes = 128;
struct CommandRoute {
  Route kind;
  std::uint8_t group;   // of copied frames
  std::uint8_t place;   // of a parametrised plan
  std::uint8_t unused;  // four bytes: one scaled load
};

// Which group of copied frames a tag's records form, or -1.
inline int spanGroupOf(std::int32_t tag) {
  if (tag == 3) return 0;
  if (tag >= 16 && tag <= 47) return 1 + (tag - 16);
  if (tag >= 101 && tag <= 104) return 33 + (tag - 101);
  return -1;
}

struct FramePlans {
  ChecksumPlan checksum;
  bool bcd;
  // Group g's frames are spans[groupFirst[g]] .. spans[groupFirst[g + 1] - 1]
  // (the speed commands' in the index's order, the fixed commands' first
  // record only); an unplanned group has none.
  bool groupPlanned[kSpanGroups];
  std::uint32_t groupFirst[kSpanGroups + 1];
  const FrameSpan* spans;
  // The planned parametrised commands only, in code order; routes and
  // choices name them by their place here.
  const ParametrisedPlan* parametrised;
  std::uint8_t parametrisedCount;
  CommandRoute routes[kRoutedCodes];
  MovePlan move;
  std::uint32_t bytes;  // the whole block, for measuring
};

// The largest block a store's plans take: the fixed part, every span,
// every parametrised command and three axis tables of the widest kind.
// Checked below.
constexpr std::size_t kFramePlansLimit = 10240;
static_assert(sizeof(FramePlans) + kMaxPlannedSpans * sizeof(FrameSpan) +
                      kParametrisedCodes * sizeof(ParametrisedPlan) +
                      3 * kAxisTableSpeeds * kMaxAxisBytes + kAxisTableSlack <=
                  kFramePlansLimit,
              "frame plans outgrow their stated bound");

// The first n bytes (at most 8) as a little-endian word, zero past them.
inline std::uint64_t littleEndianWordOf(const std::uint8_t* bytes, std::uint32_t n) {
  std::uint64_t w = 0;
  for (std::uint32_t k = 0; k < n; ++k) w |= static_cast<std::uint64_t>(bytes[k]) << (8 * k);
  return w;
}

// Checksum range of a frame of length bytes.
inline TemplatePlan templateRange(const ChecksumPlan& c, FrameSpan frame) {
  TemplatePlan t;
  t.frame = frame;
  t.rangeFirst = c.first;
  t.rangeEnd = static_cast<std::int16_t>(static_cast<std::int32_t>(frame.length) - c.tail - 1);
  t.fold = 0;
  t.rangeWord = 0;
  for (std::int32_t k = t.rangeFirst; k < t.rangeEnd && k < static_cast<std::int32_t>(kWordFrame);
       ++k)
    t.rangeWord |= std::uint64_t{0xFF} << (8 * k);
  return t;
}

// Adds position at to folded when it lies in t's checksum range and is not
// there yet; false when folded is full (the plan is then left out).
bool addFolded(FoldedBytes& folded, const TemplatePlan& t, std::uint8_t at);
// The move's folded bytes (every byte its axes write), its mode and its
// word form; data is the store's.
void finishMovePlan(MovePlan& move, const std::uint8_t* data);

// Builds the plans of a store whose index and settings are in place; null
// when memory cannot be had or the store has no index (calls then use the
// encoders). Released with release().
FramePlans* buildFramePlans(const DescriptorStore* store);

}  // namespace kx

#endif
