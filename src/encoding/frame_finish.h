// How every frame producer finishes a frame: the frame word that frames of
// up to eight bytes are built in, and the checksum plan (the settings'
// rule as constants) that closes frames of any length, in one place.
#ifndef KXDLL_ENCODING_FRAME_FINISH_H
#define KXDLL_ENCODING_FRAME_FINISH_H

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "descriptor/settings_record.h"

// The per-frame operations go into their callers whole, at every
// optimisation level: each call site is a fast path, and a call would cost
// as much as the work.
#define KXDLL_FRAME_PATH inline __attribute__((always_inline))

namespace kx {

// Frames of at most kWordFrame bytes as one frame word: frame bit k is word
// bit k, so the frame's last byte is the word's low byte and bits placed
// past the frame's first byte fall off when the word is stored.
constexpr std::uint32_t kWordFrame = 8;
// Whether frames of up to kWordFrame bytes are built in a frame word: on a
// 64-bit host, where the word is one register; a 32-bit host builds them
// byte by byte, as longer frames, which its two-register words cost more
// than.
constexpr bool kWordForms = UINTPTR_MAX > 0xFFFFFFFFu;

// The frame word of the first length bytes of frame (0 to 8).
std::uint64_t frameWordOf(const std::uint8_t* frame, std::uint32_t length);

// ORs bits onto frame word bits from `bit` upward (bit below 64).
KXDLL_FRAME_PATH std::uint64_t orIntoFrameWord(std::uint64_t w, std::uint64_t bits, unsigned bit) {
  return w | bits << bit;
}

// Writes a frame word of length bytes (1 to 8) as the frame at frame: the
// eight bytes that end at frame + length, so that no shift is needed; the
// kFrameHeadroom bytes before frame must be writable (they take what lies
// past the frame's first byte).
constexpr std::uint32_t kFrameHeadroom = kWordFrame;
KXDLL_FRAME_PATH void storeFrameWord(std::uint8_t* frame, std::uint64_t w, std::uint32_t length) {
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_BIG_ENDIAN__
  w = __builtin_bswap64(w);
#endif
  std::memcpy(frame + length - kWordFrame, &w, sizeof w);
}

// Copies exactly n bytes (at most eight) of a stored frame word, reading
// and writing none outside them, without a call.
KXDLL_FRAME_PATH void copyWordBytes(std::uint8_t* to, const std::uint8_t* from, std::uint32_t n) {
  if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

// Copies exactly n bytes (at most kCommandFrameCapacity), reading and
// writing none outside them, in two overlapping moves of the widest size
// that fits: a library copy of a length known only at run time costs more
// than a frame.
KXDLL_FRAME_PATH void copyFrameBytes(std::uint8_t* to, const std::uint8_t* from, std::uint32_t n) {
  if (n > 32) {
    std::memcpy(to, from, 32);
    for (std::uint32_t at = 32; at + 32 < n; at += 32) std::memcpy(to + at, from + at, 32);
    std::memcpy(to + n - 32, from + n - 32, 32);
  } else if (n >= 16) {
    std::memcpy(to, from, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n > 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else {
    copyWordBytes(to, from, n);
  }
}

// The four bytes at p as one big-endian number.
KXDLL_FRAME_PATH std::uint32_t loadBigEndian32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_BIG_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  return v;
}

// kind 0 writes nothing: no checksum, or a class the driver does not know
// (the frame then goes out as it is). Otherwise the byte written into the
// frame's last byte is ((fold ^ flip) + add) & keepBits, or, when keepByte
// is set, the byte there & keepBits. For kind 0, keepByte is set and
// keepBits is 0xFF, so that a producer that always closes changes nothing.
struct ChecksumPlan {
  std::uint8_t kind;
  std::uint8_t first;  // the range: frame bytes first .. length - tail - 2
  std::uint8_t tail;
  std::uint8_t flip;
  std::uint8_t add;
  std::uint8_t keepBits;
  bool keepByte;
};

ChecksumPlan checksumPlanOf(const ProtocolSettings& settings);

// The closing byte for fold acc and the byte there.
KXDLL_FRAME_PATH std::uint8_t checksumByte(const ChecksumPlan& c, std::uint8_t acc,
                                           std::uint8_t there) {
  return static_cast<std::uint8_t>((c.keepByte ? there : (acc ^ c.flip) + c.add) & c.keepBits);
}

// The sum or XOR (by kind) of frame[first] .. frame[end - 1]; 0 for an
// empty range. Up to twelve bytes by a switch that falls through:
// compilers leave it as it is, whereas a plain loop is vectorised with a
// set-up that costs more than such a frame.
template <class Op>
KXDLL_FRAME_PATH std::uint8_t foldRange(const std::uint8_t* frame, std::int32_t first,
                                        std::int32_t end, Op op) {
  const std::uint8_t* p = frame + first;
  std::uint32_t acc = 0;
  switch (end - first) {
    case 12: acc = op(acc, p[11]); [[fallthrough]];
    case 11: acc = op(acc, p[10]); [[fallthrough]];
    case 10: acc = op(acc, p[9]); [[fallthrough]];
    case 9: acc = op(acc, p[8]); [[fallthrough]];
    case 8: acc = op(acc, p[7]); [[fallthrough]];
    case 7: acc = op(acc, p[6]); [[fallthrough]];
    case 6: acc = op(acc, p[5]); [[fallthrough]];
    case 5: acc = op(acc, p[4]); [[fallthrough]];
    case 4: acc = op(acc, p[3]); [[fallthrough]];
    case 3: acc = op(acc, p[2]); [[fallthrough]];
    case 2: acc = op(acc, p[1]); [[fallthrough]];
    case 1: acc = op(acc, p[0]); return static_cast<std::uint8_t>(acc);
    default: break;
  }
  for (std::int32_t i = first; i < end; ++i) acc = op(acc, frame[i]);
  return static_cast<std::uint8_t>(acc);
}

KXDLL_FRAME_PATH std::uint8_t foldBytes(std::uint8_t kind, const std::uint8_t* frame,
                                        std::int32_t first, std::int32_t end) {
  if (kind == kChecksumXor)
    return foldRange(frame, first, end, [](std::uint32_t a, std::uint32_t b) { return a ^ b; });
  return foldRange(frame, first, end, [](std::uint32_t a, std::uint32_t b) { return a + b; });
}

// Closes a frame of length bytes in place, folding its range byte by byte.
KXDLL_FRAME_PATH void closeFrame(const ChecksumPlan& c, std::uint8_t* frame, std::int32_t length) {
  if (c.kind == kChecksumNone || length < 1) return;
  const std::uint8_t acc = foldBytes(c.kind, frame, c.first, length - c.tail - 1);
  frame[length - 1] = checksumByte(c, acc, frame[length - 1]);
}

// The fold of a frame word's bytes (see bits.h's frame words), the word
// already kept to the range.
KXDLL_FRAME_PATH std::uint8_t foldFrameWord(std::uint8_t kind, std::uint64_t w) {
  if (kind == kChecksumXor) {
    w ^= w >> 32;
    w ^= w >> 16;
    w ^= w >> 8;
    return static_cast<std::uint8_t>(w);
  }
#if defined(__SSE2__)
  // The sum of the bytes' distances from zero: their sum.
  const __m128i bytes = _mm_set_epi64x(0, static_cast<long long>(w));
  return static_cast<std::uint8_t>(_mm_cvtsi128_si32(_mm_sad_epu8(bytes, _mm_setzero_si128())));
#elif UINTPTR_MAX > 0xFFFFFFFFu
  // Byte pairs into 16-bit lanes (none carries into the next), then the
  // four lanes summed by one multiplication into the top lane.
  constexpr std::uint64_t kLanes = 0x00FF00FF00FF00FFull;
  w = (w & kLanes) + ((w >> 8) & kLanes);
  return static_cast<std::uint8_t>((w * 0x0001000100010001ull) >> 48);
#else
  // On a 32-bit host in its two halves: four bytes into each 16-bit lane
  // (at most 1020, no carry), then the two lanes.
  constexpr std::uint32_t kLanes = 0x00FF00FFu;
  const std::uint32_t low = static_cast<std::uint32_t>(w),
                      high = static_cast<std::uint32_t>(w >> 32);
  const std::uint32_t lanes =
      (low & kLanes) + ((low >> 8) & kLanes) + (high & kLanes) + ((high >> 8) & kLanes);
  return static_cast<std::uint8_t>(lanes + (lanes >> 16));
#endif
}

// The checksum range of a frame of length bytes (1 to 8) in frame word
// form: 0xFF over each byte of the range.
std::uint64_t rangeWordOf(const ChecksumPlan& c, std::uint32_t length);

// Closes a frame word of length bytes: its low byte is the frame's last.
KXDLL_FRAME_PATH std::uint64_t closeFrameWord(const ChecksumPlan& c, std::uint64_t w,
                                              std::uint64_t range) {
  const std::uint8_t out =
      checksumByte(c, foldFrameWord(c.kind, w & range), static_cast<std::uint8_t>(w));
  return (w & ~std::uint64_t{0xFF}) | out;
}

}  // namespace kx

#endif
