// Moves compiled: for each axis the frame bytes it writes and a table of
// what it ORs into them at every speed (each magnitude scaled by a walk,
// not a division, then written once for each sign with that sign's
// direction string), and the move template finished for a mask.
#include <cstring>
#include <type_traits>

#include "descriptor/axis_field.h"
#include "encoding/compile.h"
#include "encoding/settings.h"
#include "platform/memory.h"

namespace kx {
namespace {

// What one axis writes, kept until its table is filled. A table entry is a
// word of up to kMaxAxisBytes slot bytes, slot k in bits 8k to 8k + 7, slot
// k being frame byte at[k].
struct AxisDraft {
  AxisField field;
  bool fits[3];                // the direction string of that sign lies inside the frame
  std::uint32_t direction[3];  // what each direction string ORs in, by slot
  ByteStep steps[kMaxValueRuns];
  // The slots of each step's frame bytes low and high, -1 for one outside
  // the frame or that no value of the step reaches.
  std::int8_t lowSlot[kMaxValueRuns];
  std::int8_t highSlot[kMaxValueRuns];
  std::uint8_t stepCount;
};

int slotOf(const AxisForm& axis, std::uint32_t at) {
  for (int k = 0; k < axis.count; ++k)
    if (axis.at[k] == at) return k;
  return -1;
}

// The axis's slots for the frame bytes in the set written (bit k: frame
// byte k), in frame order. In a frame of up to eight bytes the slots run
// over every byte from the first written to the last, those between
// included (they take zeros), so that an entry lands on the frame word in
// one shift. False when the axis needs more slots than a form holds.
bool laySlots(std::uint64_t written, std::int32_t length, AxisForm& axis) {
  axis.count = 0;
  if (written == 0) return true;
  const int first = __builtin_ctzll(written);
  const int last = 63 - __builtin_clzll(written);
  if (length <= static_cast<std::int32_t>(kWordFrame) && last - first < kMaxAxisBytes) {
    for (int at = first; at <= last; ++at) axis.at[axis.count++] = static_cast<std::uint8_t>(at);
    return true;
  }
  for (int at = first; at <= last; ++at) {
    if ((written >> at & 1u) == 0) continue;
    if (axis.count == kMaxAxisBytes) return false;
    axis.at[axis.count++] = static_cast<std::uint8_t>(at);
  }
  return true;
}

// False when the axis is beyond a form; an axis the encoder leaves out (no
// record, a record that describes no axis, an empty input range) writes
// nothing and is compiled as such.
bool draftAxis(const DescriptorRecord& record, std::int32_t length, AxisDraft& draft,
               AxisForm& axis) {
  static_assert(kPtzFrameCapacity <= 64, "a move frame's bytes fit a 64-bit set");
  axis = AxisForm{};
  draft = AxisDraft{};
  if (!record || !readAxisField(record, draft.field)) return true;
  const AxisField& f = draft.field;
  if (f.inputMin == f.inputMax) return true;
  ValueRun runs[kMaxValueRuns];
  if (!valueRunsOf(f.mask, f.valueBit, runs, &draft.stepCount)) return false;
  for (int k = 0; k < draft.stepCount; ++k) draft.steps[k] = byteStepOf(runs[k], length);
  // The bytes written: those a step's values reach, and those each
  // direction string sets, placed once on an empty frame by the encoder's
  // own operation (which also tells whether it fits at all).
  std::uint64_t written = 0;
  for (int k = 0; k < draft.stepCount; ++k) {
    const ByteStep& s = draft.steps[k];
    const std::uint32_t wide = static_cast<std::uint32_t>(s.width) << s.shift;
    if (s.low != kNoFrameByte && (wide & 0xFF) != 0) written |= std::uint64_t{1} << s.low;
    if (s.high != kNoFrameByte && (wide >> 8) != 0) written |= std::uint64_t{1} << s.high;
  }
  std::uint8_t scratch[3][kPtzFrameCapacity] = {};
  for (int d = 0; d < 3; ++d) {
    draft.fits[d] = insertByteString(scratch[d], length, f.directions[d], f.directionBit) == 0;
    for (std::int32_t at = 0; at < length; ++at)
      if (scratch[d][at] != 0) written |= std::uint64_t{1} << at;
  }
  if (!laySlots(written, length, axis)) return false;
  for (int k = 0; k < draft.stepCount; ++k) {
    const ByteStep& s = draft.steps[k];
    const std::uint32_t wide = static_cast<std::uint32_t>(s.width) << s.shift;
    // Bytes that no value of the step reaches have no slot.
    draft.lowSlot[k] = static_cast<std::int8_t>(
        s.low != kNoFrameByte && (wide & 0xFF) != 0 ? slotOf(axis, s.low) : -1);
    draft.highSlot[k] = static_cast<std::int8_t>(
        s.high != kNoFrameByte && (wide >> 8) != 0 ? slotOf(axis, s.high) : -1);
  }
  for (int d = 0; d < 3; ++d)
    for (int k = 0; k < axis.count; ++k)
      draft.direction[d] |= static_cast<std::uint32_t>(scratch[d][axis.at[k]]) << (8 * k);
  return true;
}

// Where every value step moves its bits by the same distance up into its
// slot bytes (whole mask bytes, or runs that continue into the next byte:
// the usual fields), the whole packing is one shift and one mask: value bit
// b lands on word bit b + shift, and keep holds the bits that land at all.
// False when a step's two bytes are not adjacent slots, the steps move
// their bits by different distances, or a distance is not from 0 to 31.
bool oneShiftPacking(const AxisDraft& d, int* shift, std::uint32_t* keep) {
  *shift = 0;
  *keep = 0;
  bool any = false;
  for (int k = 0; k < d.stepCount; ++k) {
    const ByteStep& s = d.steps[k];
    const int low = d.lowSlot[k], high = d.highSlot[k];
    if (low < 0 && high < 0) continue;  // lands on no slot
    if (low >= 0 && high >= 0 && high != low + 1) return false;
    // Bit j of the step's shifted value lands on word bit base + j.
    const int base = low >= 0 ? 8 * low : 8 * high - 8;
    const int moved = base + s.shift - s.valueShift;
    if (moved < 0 || moved > 31 || (any && moved != *shift)) return false;
    any = true;
    *shift = moved;
    const std::uint32_t wide = static_cast<std::uint32_t>(s.width) << s.shift;
    const std::uint32_t landed = (low >= 0 ? wide & 0xFFu : 0) | (high >= 0 ? wide & 0xFF00u : 0);
    *keep |= base >= 0 ? landed << base : landed >> -base;
  }
  return true;
}

// The slot bytes of bits, step by step: any mask a form takes.
std::uint32_t packBySteps(const AxisDraft& d, std::uint32_t bits) {
  std::uint32_t packed = 0;
  for (int k = 0; k < d.stepCount; ++k) {
    const ByteStep& s = d.steps[k];
    const std::uint32_t wide = ((bits >> s.valueShift) & s.width) << s.shift;
    if (d.lowSlot[k] >= 0) packed |= (wide & 0xFFu) << (8 * d.lowSlot[k]);
    if (d.highSlot[k] >= 0) packed |= ((wide >> 8) & 0xFFu) << (8 * d.highSlot[k]);
  }
  return packed;
}

// What a speed's entry is made of: its magnitude's bits moved by shift,
// masked by keep and ORed with the direction string of its sign.
struct SignWords {
  std::uint32_t keep[3];
  std::uint32_t direction[3];
};

template <int N>
using EntryWord = std::conditional_t<N == 1, std::uint8_t,
                                     std::conditional_t<N == 2, std::uint16_t, std::uint32_t>>;

// Slot bytes 0 to N - 1 of word into entry, slot k as byte k: in one store
// of N bytes on a little-endian host (every target the library is built
// for), which lets the compiler vectorise the loops below.
template <int N>
void putEntry(std::uint8_t* entry, std::uint32_t word) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if constexpr (N != 3) {
    const EntryWord<N> bytes = static_cast<EntryWord<N>>(word);
    std::memcpy(entry, &bytes, N);
    return;
  }
#endif
  for (int k = 0; k < N; ++k) entry[k] = static_cast<std::uint8_t>(word >> (8 * k));
}

// The entries of N bytes, speed -kAxisTableTop + i as entry i; speeds m
// and -m share magnitude m.
template <int N>
void writeEntries(const std::uint32_t* bits, int shift, const SignWords& w, std::uint8_t* table) {
  constexpr std::int32_t kStop = kAxisTableTop;
  const std::uint32_t keepNegative = w.keep[0], keepPositive = w.keep[2];
  const std::uint32_t negative = w.direction[0], positive = w.direction[2];
  putEntry<N>(table + N * kStop, ((bits[0] << shift) & w.keep[1]) | w.direction[1]);
  for (std::int32_t m = 1; m <= kStop; ++m) {
    const std::uint32_t moved = bits[m] << shift;
    putEntry<N>(table + N * (kStop - m), (moved & keepNegative) | negative);
    putEntry<N>(table + N * (kStop + m), (moved & keepPositive) | positive);
  }
}

void fillAxisTable(const AxisDraft& d, int count, bool bcd, std::uint8_t* table) {
  std::uint32_t bits[kAxisTableTop + 1];
  scaleMagnitudes(d.field, kAxisTableTop + 1, bits);
  if (bcd)
    for (std::uint32_t& b : bits) b = bcdEncode(static_cast<std::int32_t>(b));
  int shift;
  std::uint32_t keep;
  if (!oneShiftPacking(d, &shift, &keep)) {
    for (std::uint32_t& b : bits) b = packBySteps(d, b);
    shift = 0;
    keep = 0xFFFFFFFFu;
  }
  // An axis whose direction string of a sign does not fit is left out by
  // the encoder for that sign: it writes nothing.
  SignWords w;
  for (int sign = 0; sign < 3; ++sign) {
    w.keep[sign] = d.fits[sign] ? keep : 0;
    w.direction[sign] = d.fits[sign] ? d.direction[sign] : 0;
  }
  static_assert(kMaxAxisBytes == 4, "one entry writer per entry size");
  switch (count) {
    case 1: writeEntries<1>(bits, shift, w, table); break;
    case 2: writeEntries<2>(bits, shift, w, table); break;
    case 3: writeEntries<3>(bits, shift, w, table); break;
    default: writeEntries<4>(bits, shift, w, table); break;
  }
}

}  // namespace

ByteStep byteStepOf(const ValueRun& run, std::int32_t length) {
  const BitPlace place = placeOfBit(length, run.frameBit);
  ByteStep s;
  s.valueShift = run.valueShift;
  s.width = run.width;
  s.shift = static_cast<std::uint8_t>(place.shift);
  s.low = place.low < 0 ? kNoFrameByte : static_cast<std::uint8_t>(place.low);
  s.high = place.high < 0 ? kNoFrameByte : static_cast<std::uint8_t>(place.high);
  return s;
}

const std::uint8_t kNoAxisEntry[kAxisTableSlack] = {};

StoreMoves* compileStoreMoves(const DescriptorStore* store) {
  if (store == nullptr || store->index == nullptr) return nullptr;
  const DescriptorRecord tmpl = firstIndexed(store, kFrameTemplateTag);
  const DescriptorRecord zoomField = firstIndexed(store, kZoomFieldTag);
  MoveForm form{};
  AxisForm axes[3] = {};
  form.mode = !tmpl ? MoveMode::kNever : zoomField ? MoveMode::kAlways : MoveMode::kWhenPanOrTilt;
  // A template longer than a move's frame, or an empty one, is left to the
  // encoder, which refuses it (or fits it into a larger kx_encodePtz
  // buffer).
  form.compiled = tmpl && tmpl.payloadLength >= 1 &&
                  tmpl.payloadLength <= static_cast<std::uint32_t>(kPtzFrameCapacity);
  const std::int32_t length = form.compiled ? static_cast<std::int32_t>(tmpl.payloadLength) : 0;
  AxisDraft drafts[3];
  std::size_t tableBytes = 0;
  if (form.compiled) {
    const DescriptorRecord fields[3] = {firstIndexed(store, kPanFieldTag),
                                        firstIndexed(store, kTiltFieldTag), zoomField};
    form.wordForm = kWordForms && length <= static_cast<std::int32_t>(kWordFrame);
    for (int a = 0; a < 3 && form.compiled; ++a) {
      form.compiled = draftAxis(fields[a], length, drafts[a], axes[a]);
      for (int k = 1; k < axes[a].count; ++k)
        form.wordForm = form.wordForm && axes[a].at[k] == axes[a].at[0] + k;
      tableBytes += static_cast<std::size_t>(axes[a].count) * kAxisTableSpeeds;
    }
  }
  if (!form.compiled) tableBytes = 0;
  const std::size_t templateRoom = 1 + static_cast<std::size_t>(length) + kPaddedFrame;
  const std::size_t bytes = sizeof(StoreMoves) + templateRoom + tableBytes + kAxisTableSlack;
  std::uint8_t* block = static_cast<std::uint8_t*>(allocate(bytes));
  if (block == nullptr) return nullptr;  // moves use the encoders
  std::memset(block, 0, bytes);
  StoreMoves* moves = reinterpret_cast<StoreMoves*>(block);
  std::uint8_t* tables = block + sizeof(StoreMoves) + templateRoom;
  for (int a = 0; a < 3; ++a) {
    AxisForm& axis = axes[a];
    axis.table = kNoAxisEntry;
    if (!form.compiled || axis.count == 0) continue;
    fillAxisTable(drafts[a], axis.count, bcdFlag(store), tables);
    axis.table = tables;
    tables += static_cast<std::size_t>(axis.count) * kAxisTableSpeeds;
    // Word form: the entry's first slot at the top, then down to its
    // frame byte.
    axis.keep = ~std::uint64_t{0} << (64 - 8 * axis.count);
    axis.down = static_cast<std::uint8_t>(
        8 * (kWordFrame - static_cast<std::uint32_t>(length) + axis.at[0]));
  }
  for (int a = 0; a < 3; ++a) moves->axes[a] = axes[a];
  form.axes = moves->axes;
  moves->form = form;
  moves->checksum = checksumPlanOf(store->settings);
  moves->bytes = static_cast<std::uint32_t>(bytes);
  moves->form = finishMoveForm(store, moves, nullptr, 0, block + sizeof(StoreMoves));
  return moves;
}

MoveForm finishMoveForm(const DescriptorStore* store, const StoreMoves* moves,
                        const std::uint8_t* mask, std::int32_t maskLength, std::uint8_t* tmpl) {
  MoveForm m = moves->form;
  if (!m.compiled) return m;
  const ByteView bytes = firstIndexed(store, kFrameTemplateTag).payload();
  const std::uint32_t n = bytes.size();
  tmpl[0] = static_cast<std::uint8_t>(n);
  bytes.copyTo(tmpl + 1, n);
  orMask(tmpl + 1, n, mask, maskLength);
  m.tmpl = tmpl + 1;
  m.length = static_cast<std::uint8_t>(n);
  if (m.wordForm) {
    m.word = frameWordOf(m.tmpl, n);
    m.range = rangeWordOf(checksumPlanOf(store->settings), n);
  }
  return m;
}

}  // namespace kx
