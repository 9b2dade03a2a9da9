// Frame plans: what every command and move of one descriptor needs, worked
// out once when the store is built, so that a call copies bytes, looks up a
// table and closes the checksum instead of reading records. Whatever a plan
// does not cover is marked unplanned and goes through the encoders.
#ifndef KXDLL_ENCODING_FRAME_PLAN_H
#define KXDLL_ENCODING_FRAME_PLAN_H

#include <cstddef>
#include <cstdint>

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
};

// A template frame with its checksum range and the checksum fold of its own
// bytes over that range, so that a call folds in only the bytes it changes.
struct TemplatePlan {
  FrameSpan frame;  // cut to the encoder's capacity
  std::int16_t rangeFirst;
  std::int16_t rangeEnd;
  std::uint8_t fold;
};

struct ParametrisedPlan {
  bool planned;
  bool oneBased;
  std::uint8_t stepCount;
  TemplatePlan tmpl;
  ValueStep steps[kMaxValueSteps];
};

// One move axis: the frame bytes it writes and, for every speed of the
// table, what it ORs into each (count bytes per speed, speed -128 first).
struct AxisPlan {
  std::uint8_t count;  // 0: the axis writes nothing
  std::uint8_t at[kMaxAxisBytes];
  const std::uint8_t* table;
};

struct MovePlan {
  bool hasTemplate;
  bool hasZoomField;
  bool planned;  // template mode is planned
  TemplatePlan tmpl;
  AxisPlan axes[3];  // pan, tilt, zoom
};

// Codes whose frames are copied from records: the numbered command 3, the
// speed commands 16 to 31, the fixed commands 32 to 47 and the numbered
// commands 101 to 104, one group each.
constexpr int kSpanGroups = 37;
constexpr int kFirstParametrisedCode = 64;
constexpr int kParametrisedCodes = 16;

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
  ParametrisedPlan parametrised[kParametrisedCodes];  // codes 64 to 79
  MovePlan move;
  std::uint32_t bytes;  // the whole block, for measuring
};

// The largest block a store's plans take: the fixed part, every span and
// three axis tables of the widest kind. Checked below.
constexpr std::size_t kFramePlansLimit = 10240;
static_assert(sizeof(FramePlans) + kMaxPlannedSpans * sizeof(FrameSpan) +
                      3 * kAxisTableSpeeds * kMaxAxisBytes <=
                  kFramePlansLimit,
              "frame plans outgrow their stated bound");

// Checksum range of a frame of length bytes.
inline TemplatePlan templateRange(const ChecksumPlan& c, FrameSpan frame) {
  TemplatePlan t;
  t.frame = frame;
  t.rangeFirst = c.first;
  t.rangeEnd = static_cast<std::int16_t>(static_cast<std::int32_t>(frame.length) - c.tail - 1);
  t.fold = 0;
  return t;
}

// ORs bits into frame[at], keeping fold the checksum fold of the range.
inline void orFolded(std::uint8_t* frame, std::uint8_t at, std::uint8_t bits, const TemplatePlan& t,
                     std::uint8_t kind, std::uint8_t& fold) {
  const std::uint8_t before = frame[at];
  const std::uint8_t after = static_cast<std::uint8_t>(before | bits);
  frame[at] = after;
  if (at >= t.rangeFirst && at < t.rangeEnd)
    fold = kind == 1 ? static_cast<std::uint8_t>(fold ^ before ^ after)
                     : static_cast<std::uint8_t>(fold + after - before);
}

// Places value bits by the steps, through orFolded.
inline void placeValue(const ValueStep* steps, int count, std::uint32_t bits, std::uint8_t* frame,
                       const TemplatePlan& t, std::uint8_t kind, std::uint8_t& fold) {
  for (int k = 0; k < count; ++k) {
    const ValueStep& s = steps[k];
    const std::uint32_t wide = ((bits >> s.valueShift) & s.width) << s.shift;
    if (s.low != kNoFrameByte)
      orFolded(frame, s.low, static_cast<std::uint8_t>(wide), t, kind, fold);
    if (s.high != kNoFrameByte)
      orFolded(frame, s.high, static_cast<std::uint8_t>(wide >> 8), t, kind, fold);
  }
}

// Builds the plans of a store whose index and settings are in place; null
// when memory cannot be had or the store has no index (calls then use the
// encoders). Released with release().
FramePlans* buildFramePlans(const DescriptorStore* store);

}  // namespace kx

#endif
