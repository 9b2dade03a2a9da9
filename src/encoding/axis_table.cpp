// The move plan's axis tables, filled from the drafts: each magnitude's
// number scaled by a walk, not a division, turned into slot bytes, then
// written once for each sign with the direction string of that sign.
#include <cstring>
#include <type_traits>

#include "encoding/plan_build.h"
#include "encoding/settings.h"

namespace kx {
namespace {

// Magnitudes 0 to 128: speeds s and -s share one.
constexpr std::int32_t kMagnitudes = 1 - kAxisTableLowest;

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
    const ValueStep& s = d.steps[k];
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

// The slot bytes of bits, step by step: any mask a plan takes.
std::uint32_t packBySteps(const AxisDraft& d, std::uint32_t bits) {
  std::uint32_t packed = 0;
  for (int k = 0; k < d.stepCount; ++k) {
    const ValueStep& s = d.steps[k];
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

// The integer type of an entry of N bytes (1, 2 or 4).
template <int N>
using EntryWord = std::conditional_t<N == 1, std::uint8_t,
                                     std::conditional_t<N == 2, std::uint16_t, std::uint32_t>>;

// Slot bytes 0 to N - 1 of word into entry, slot k as byte k. A host that
// stores integers little-endian (every target the library is built for)
// does it in one store of N bytes, which lets the compiler vectorise the
// loops below; any other host byte by byte.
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

// The 256 entries of N bytes, speed -128 + i as entry i; speeds m and -m
// share magnitude m.
template <int N>
void writeEntries(const std::uint32_t* bits, int shift, const SignWords& w, std::uint8_t* table) {
  constexpr std::int32_t kStop = -kAxisTableLowest;
  const std::uint32_t keepNegative = w.keep[0], keepPositive = w.keep[2];
  const std::uint32_t negative = w.direction[0], positive = w.direction[2];
  putEntry<N>(table, ((bits[kStop] << shift) & keepNegative) | negative);
  putEntry<N>(table + N * kStop, ((bits[0] << shift) & w.keep[1]) | w.direction[1]);
  for (std::int32_t m = 1; m < kStop; ++m) {
    const std::uint32_t moved = bits[m] << shift;
    putEntry<N>(table + N * (kStop - m), (moved & keepNegative) | negative);
    putEntry<N>(table + N * (kStop + m), (moved & keepPositive) | positive);
  }
}

void fillAxisTable(const AxisDraft& d, int count, bool bcd, std::uint8_t* table) {
  std::uint32_t bits[kMagnitudes];
  scaleMagnitudes(d.field, kMagnitudes, bits);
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

void fillMoveTables(MoveDraft& draft, bool bcd, std::uint8_t* space) {
  if (!draft.plan.planned) return;
  for (int a = 0; a < 3; ++a) {
    AxisPlan& axis = draft.plan.axes[a];
    if (axis.count == 0) continue;
    fillAxisTable(draft.axes[a], axis.count, bcd, space);
    axis.table = space;
    space += static_cast<std::size_t>(axis.count) * kAxisTableSpeeds;
  }
}

}  // namespace kx
