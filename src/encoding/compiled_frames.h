// Compiled frames: every command and move of one descriptor worked out for
// one address mask, so that a call copies a finished frame or places its
// value into a finished template. Built when an instance gets its address
// (and for no address); whatever they do not cover goes to the encoders,
// which stay the reference. One form, two sizes of frame: on a 64-bit host
// a frame of up to eight bytes is built in one frame word, a longer one
// (and every frame on a 32-bit host) byte by byte.
//
// The fast path's entry assumptions, checked by assertions in debug builds:
//  - The caller's frame buffer has kCompiledFrameRoom bytes, and
//    kFrameHeadroom writable bytes before it (a FrameRoom): a finished frame
//    is copied in one move of a quarter, half or all of kPaddedFrame bytes, a frame
//    word is stored as the eight bytes that end where the frame does, and a
//    byte step that names no frame byte (kNoFrameByte) lands past any
//    frame, where nobody reads.
//  - The pool is followed by kPaddedFrame zero bytes, so that a padded copy
//    of a frame near its end stays inside the block.
//  - Each axis table is followed by kAxisTableSlack readable bytes, so that
//    an entry is read as one 32-bit word whatever its width; an axis without
//    value bytes points at kNoAxisEntry.
//  - Offsets into the pool are 1 + the offset (0: not finished), below the
//    pool's size; frame lengths are 1 to kCommandFrameCapacity; value and
//    move steps name frame bytes below the frame's length or kNoFrameByte.
#ifndef KXDLL_ENCODING_COMPILED_FRAMES_H
#define KXDLL_ENCODING_COMPILED_FRAMES_H

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "descriptor/axis_field.h"
#include "descriptor/command_classes.h"
#include "descriptor/store.h"
#include "encoding/bits.h"
#include "encoding/command.h"
#include "encoding/frame_finish.h"
#include "encoding/ptz.h"

namespace kx {

// Bounds, each with its reason; past one, that part is left to the encoders.
// Copied frames compiled: far more than any device has commands, while the
// 64 KiB descriptor limit could hold thousands.
constexpr std::uint32_t kMaxCompiledFrames = 512;
// Bytes of finished frames and templates: every template (sixteen of at
// most 128 bytes, one move of at most 64) and a few hundred short frames.
constexpr std::uint32_t kCompiledPoolLimit = 4096;
// Frames of up to this many bytes are copied in one fixed-size move.
constexpr std::uint32_t kPaddedFrame = 32;
constexpr std::uint32_t kCompiledFrameRoom = 256;
constexpr std::uint8_t kNoFrameByte = 0xFF;
static_assert(kNoFrameByte < kCompiledFrameRoom && kCommandFrameCapacity + kPaddedFrame <= 256,
              "the frame room takes every step and padded copy");
// Frame bytes one move axis writes: two or three for every known protocol.
constexpr int kMaxAxisBytes = 4;
constexpr std::uint32_t kAxisTableSlack = 4;
// Host speeds run from -100 to 100; the axis tables cover -128 to 128, and
// a move with a speed past them goes to the encoder.
constexpr std::int32_t kAxisTableTop = 128;
constexpr std::int32_t kAxisTableSpeeds = 2 * kAxisTableTop + 1;
extern const std::uint8_t kNoAxisEntry[kAxisTableSlack];

// The buffer a producer writes a frame into, with the room the fast path
// assumes: the frame starts at frame().
struct FrameRoom {
  std::uint8_t bytes[kFrameHeadroom + kCompiledFrameRoom];
  std::uint8_t* frame() { return bytes + kFrameHeadroom; }
};

// What a producer gives besides a frame's length: no frame for the call, or
// the call is not compiled and the encoders make it.
constexpr std::int32_t kNoFrame = 0;
constexpr std::int32_t kNotCompiled = -1;

// A code's entry: the kind in the top three bits, what it needs below.
enum EntryKind : std::uint16_t {
  kEntryEncoder = 0u << 13,   // not compiled
  kEntryNone = 1u << 13,      // no frame
  kEntryFrame = 2u << 13,     // the finished frame at pool offset (low bits)
  kEntryNumbered = 3u << 13,  // numbered group (low bits)
  kEntrySpeed = 4u << 13,     // speed slot (low bits): code - kSpeedCodes.first
  kEntryValue = 5u << 13,     // value command (low bits)
};
constexpr std::uint16_t kEntryKind = 7u << 13;
constexpr std::uint16_t kEntryPayload = ~kEntryKind & 0xFFFF;
// No code above 104 has records: the encoders answer those (no frame).
constexpr std::int32_t kCompiledCodes = kNumberedButtonCodes.last + 1;
static_assert(kCompiledPoolLimit < kEntryPayload, "a pool offset fits an entry");

// A numbered command's records: finished frames frameAt[first] onward, count
// of them; past them value command beyond - 1, or none (0), or the
// encoders (kBeyondEncoder).
constexpr std::uint8_t kBeyondEncoder = 0xFF;
struct NumberedGroup {
  std::uint16_t first;
  std::uint16_t count;
  std::uint8_t beyond;
};
constexpr int kNumberedGroups = 5;  // command 3, then 101 to 104
constexpr int numberedGroupOf(std::int32_t code) {
  return code == kNumberedCommandTag ? 0 : code - kNumberedButtonCodes.first + 1;
}

// A value run placed into a frame of more than eight bytes: its bits,
// shifted by shift, over frame bytes low and high.
struct ByteStep {
  std::uint8_t valueShift;
  std::uint8_t width;
  std::uint8_t shift;
  std::uint8_t low;
  std::uint8_t high;
  // A value command's fold updated from its steps: 0xFF where the byte
  // lies in the checksum range, else 0.
  std::uint8_t lowFolded;
  std::uint8_t highFolded;
};
// A value run placed into a frame word.
struct WordStep {
  std::uint8_t valueShift;
  std::uint8_t width;
  std::uint8_t bit;
};
constexpr int kMaxWordSteps = 4;  // more, and the command takes the long form

// A parametrised command: its finished template (the mask in, no
// checksum) and its value's steps, in one of two forms. The short form (a
// frame of up to eight bytes, at most kMaxWordSteps steps) is all here; the
// long form's template lies in the pool at at, its byte steps right after
// it.
struct ValueCommand {
  std::uint64_t word;   // short form: the template's frame word
  std::uint64_t range;  // short form: the checksum range, as a frame word
  std::uint16_t at;
  std::uint8_t length;
  std::uint8_t count;
  bool oneBased;
  bool shortForm;
  // Long form: when no step's bits can meet the template's or another
  // step's in a byte of the range (ORing them in then adds and XORs
  // them), the checksum is the template's fold updated by the steps' bits.
  bool updated;
  std::uint8_t fold;
  WordStep words[kMaxWordSteps];
};

// One move axis: the frame bytes it writes and its table of what it ORs
// into them for each speed (count bytes an entry, speed -kAxisTableTop
// first): its value, and its sign's direction string.
struct AxisForm {
  const std::uint8_t* table;
  // Word form: an entry read as a big-endian word, moved to the top and
  // kept by keep, lands on the frame word shifted down by down.
  std::uint64_t keep;
  std::uint8_t count;  // 0: the axis writes nothing
  std::uint8_t at[kMaxAxisBytes];
  std::uint8_t down;
};

// When a move is the template's: always (a zoom field), when pan or tilt
// moves, or never (no template).
enum class MoveMode : std::uint8_t { kNever, kAlways, kWhenPanOrTilt };

struct MoveForm {
  MoveMode mode;
  bool compiled;  // the template is compiled (its mode says when it is used)
  bool wordForm;  // a template of up to eight bytes, each axis's bytes in a row
  std::uint8_t length;
  const std::uint8_t* tmpl;  // the finished template after its length byte
  std::uint64_t word;
  std::uint64_t range;
  const AxisForm* axes;  // pan, tilt, zoom: the store's, whatever the mask
};

// The axis tables of a store, shared by every form made from it, and the
// form of its moves without an address (kx_encodePtz's).
struct StoreMoves {
  MoveForm form;
  ChecksumPlan checksum;
  AxisForm axes[3];
  std::uint32_t bytes;  // the whole block, for measuring
};

}  // namespace kx

// Global, as the store's: one block, the fixed part, then the value
// commands, the frame offsets and the pool.
struct CompiledFrames {
  std::uint16_t entry[kx::kCompiledCodes];
  kx::ChecksumPlan checksum;
  bool bcd;
  kx::NumberedGroup numbered[kx::kNumberedGroups];
  // Speed command 16 + k: the finished frame for speed s (-128 to 127) is
  // frameAt[speedFirst[k] + index->nearest[k][s + 128]]: the store's
  // nearest-speed table, positions among the tag's records.
  const kx::RecordIndex* index;
  std::uint16_t speedFirst[kx::kSpeedTagCount];
  // kNotCompiled for a speed tag whose frames did not fit, else kNoFrame
  // (a tag without records has no table).
  std::int8_t withoutTable[kx::kSpeedTagCount];
  kx::MoveForm move;
  const kx::ValueCommand* values;
  const std::uint16_t* frameAt;
  const std::uint8_t* pool;
  std::uint32_t poolBytes;
  std::uint32_t bytes;  // the whole block, for measuring
};

namespace kx {

// Builds the store's axis tables and address-free move form; null without
// memory or an index (moves then use the encoders). Released with release().
StoreMoves* compileStoreMoves(const DescriptorStore* store);

// Bytes the frames of store take, whatever the mask; 0 when it cannot have
// them (no index or no move form: every call then uses the encoders).
std::size_t compiledFramesSize(const DescriptorStore* store);
// Builds the frames of store for the address mask of maskLength bytes (null
// and 0: no address) into room (compiledFramesSize bytes, 8-byte aligned).
CompiledFrames* compileFramesInto(void* room, const DescriptorStore* store,
                                  const std::uint8_t* mask, std::int32_t maskLength);
// The same into a new block, released with release(); null without memory.
CompiledFrames* compileFrames(const DescriptorStore* store, const std::uint8_t* mask,
                              std::int32_t maskLength);

// ---- The producers. Each writes into frame (kCompiledFrameRoom bytes) and
// returns the frame's length, kNoFrame or kNotCompiled.

// A finished frame at pool entry e: its length byte, then its bytes.
KXDLL_FRAME_PATH std::int32_t copyFinished(const std::uint8_t* e, std::uint8_t* frame) {
  const std::uint32_t n = e[0];
  assert(n >= 1 && n <= static_cast<std::uint32_t>(kCommandFrameCapacity));
  if (n <= kPaddedFrame / 4)
    std::memcpy(frame, e + 1, kPaddedFrame / 4);
  else if (n <= kPaddedFrame / 2)
    std::memcpy(frame, e + 1, kPaddedFrame / 2);
  else if (n <= kPaddedFrame)
    std::memcpy(frame, e + 1, kPaddedFrame);
  else
    std::memcpy(frame, e + 1, n);
  return static_cast<std::int32_t>(n);
}

KXDLL_FRAME_PATH std::uint32_t valueBits(const CompiledFrames& f, const ValueCommand& v,
                                         std::int32_t argument) {
  const std::uint32_t value = static_cast<std::uint32_t>(argument) - (v.oneBased ? 1u : 0u);
  return f.bcd ? bcdEncode(static_cast<std::int32_t>(value)) : value;
}

// A long value command's frame (ValueCommand::shortForm unset): the
// template copied, the byte steps, the checksum.
KXDLL_FRAME_PATH std::int32_t longValueFrame(const CompiledFrames& f, const ValueCommand& v,
                                             std::uint32_t bits, std::uint8_t* frame) {
  const std::uint32_t n = v.length;
  const std::uint8_t* tmpl = f.pool + v.at - 1;
  copyFinished(tmpl, frame);
  const ByteStep* steps = reinterpret_cast<const ByteStep*>(tmpl + 1 + n);
  // The steps' bits, and what they add to the fold where it is updated.
  std::uint32_t folded = 0;
  const bool xorFold = f.checksum.kind == kChecksumXor;
  auto place = [&](const ByteStep& s) {
    assert((s.low < n || s.low == kNoFrameByte) && (s.high < n || s.high == kNoFrameByte));
    const std::uint32_t wide = ((bits >> s.valueShift) & s.width) << s.shift;
    frame[s.low] |= static_cast<std::uint8_t>(wide);
    frame[s.high] |= static_cast<std::uint8_t>(wide >> 8);
    const std::uint32_t low = wide & s.lowFolded, high = (wide >> 8) & s.highFolded;
    folded = xorFold ? folded ^ low ^ high : folded + low + high;
  };
  // Most value fields are one run: placed without a loop.
  if (v.count == 1)
    place(steps[0]);
  else
    for (int k = 0; k < v.count; ++k) place(steps[k]);
  if (!v.updated) {
    closeFrame(f.checksum, frame, static_cast<std::int32_t>(n));
    return static_cast<std::int32_t>(n);
  }
  const std::uint8_t acc = static_cast<std::uint8_t>(xorFold ? v.fold ^ folded : v.fold + folded);
  frame[n - 1] = checksumByte(f.checksum, acc, frame[n - 1]);
  return static_cast<std::int32_t>(n);
}

// A short value command's frame (ValueCommand::shortForm set, a 64-bit
// host): built in a frame word.
KXDLL_FRAME_PATH std::int32_t shortValueFrame(const CompiledFrames& f, const ValueCommand& v,
                                              std::uint32_t bits, std::uint8_t* frame) {
  const std::uint32_t n = v.length;
  std::uint64_t w = v.word;
  for (int k = 0; k < v.count; ++k) {
    const WordStep s = v.words[k];
    w = orIntoFrameWord(w, (bits >> s.valueShift) & s.width, s.bit);
  }
  storeFrameWord(frame, closeFrameWord(f.checksum, w, v.range), n);
  return static_cast<std::int32_t>(n);
}

KXDLL_FRAME_PATH bool shortValue(const ValueCommand& v) {
  return kWordForms && v.shortForm;  // never set on a 32-bit host: its code left out there
}

KXDLL_FRAME_PATH std::int32_t valueFrame(const CompiledFrames& f, const ValueCommand& v,
                                         std::int32_t argument, std::uint8_t* frame) {
  const std::uint32_t bits = valueBits(f, v, argument);
  return shortValue(v) ? shortValueFrame(f, v, bits, frame) : longValueFrame(f, v, bits, frame);
}

// Where a command's frame comes from: a finished frame (its pool entry), a
// value command, or neither, with the producer's result (kNoFrame or
// kNotCompiled). Told apart before any byte is copied, so that a caller
// sends a finished frame with few registers and builds a value's elsewhere.
struct CommandSource {
  const std::uint8_t* finished;
  const ValueCommand* value;
  std::int32_t result;
};

KXDLL_FRAME_PATH CommandSource finishedSource(const CompiledFrames& f, std::uint32_t i) {
  const std::uint16_t at = f.frameAt[i];
  if (at == 0) return CommandSource{nullptr, nullptr, kNotCompiled};
  assert(at <= f.poolBytes);
  return CommandSource{f.pool + at - 1, nullptr, 0};
}

// Speed command 16 + slot's finished frame for speed.
KXDLL_FRAME_PATH CommandSource speedSource(const CompiledFrames& f, std::uint32_t slot,
                                           std::int32_t speed) {
  slot &= kSpeedTagCount - 1;
  const std::uint16_t* table = f.index->nearest[slot];
  if (table == nullptr || f.withoutTable[slot] != kNoFrame)
    return CommandSource{nullptr, nullptr, f.withoutTable[slot]};
  const std::int32_t s = speed < -128 ? -128 : speed > 127 ? 127 : speed;
  const std::uint16_t i = table[s + 128];
  if (i == kNoNearestRecord) return CommandSource{nullptr, nullptr, kNoFrame};
  return finishedSource(f, f.speedFirst[slot] + i);
}

// The frame of speed command 16 + slot for speed, within capacity: one
// longer would be cut, and its checksum is then another, so the encoders
// make it.
KXDLL_FRAME_PATH std::int32_t speedFrame(const CompiledFrames& f, std::uint32_t slot,
                                         std::int32_t speed, std::uint32_t capacity,
                                         std::uint8_t* frame) {
  const CommandSource source = speedSource(f, slot, speed);
  if (source.finished == nullptr) return source.result;
  if (source.finished[0] > capacity) return kNotCompiled;
  return copyFinished(source.finished, frame);
}

KXDLL_FRAME_PATH CommandSource commandSource(const CompiledFrames& f, std::int32_t code,
                                             std::int32_t argument) {
  const std::uint32_t c = static_cast<std::uint32_t>(code);
  if (c >= static_cast<std::uint32_t>(kCompiledCodes))
    return CommandSource{nullptr, nullptr, kNotCompiled};
  const std::uint16_t e = f.entry[c];
  const std::uint32_t payload = e & kEntryPayload;
  switch (e & kEntryKind) {
    case kEntryFrame: return CommandSource{f.pool + payload - 1, nullptr, 0};
    case kEntryValue: return CommandSource{nullptr, f.values + payload, 0};
    case kEntrySpeed: return speedSource(f, payload, argument);
    case kEntryNumbered: {
      const NumberedGroup& g = f.numbered[payload];
      const std::uint32_t k = argument < 0 ? 0 : static_cast<std::uint32_t>(argument);
      if (k < g.count) return finishedSource(f, g.first + k);
      if (g.beyond == 0) return CommandSource{nullptr, nullptr, kNoFrame};
      if (g.beyond == kBeyondEncoder) return CommandSource{nullptr, nullptr, kNotCompiled};
      return CommandSource{nullptr, f.values + (g.beyond - 1u), 0};
    }
    case kEntryNone: return CommandSource{nullptr, nullptr, kNoFrame};
    default: return CommandSource{nullptr, nullptr, kNotCompiled};
  }
}

// kxdll_execute's frame for code and argument.
KXDLL_FRAME_PATH std::int32_t commandFrame(const CompiledFrames& f, std::int32_t code,
                                           std::int32_t argument, std::uint8_t* frame) {
  const CommandSource source = commandSource(f, code, argument);
  if (source.finished != nullptr) return copyFinished(source.finished, frame);
  if (source.value != nullptr) return valueFrame(f, *source.value, argument, frame);
  return source.result;
}

// True when all three speeds lie in the axis tables.
KXDLL_FRAME_PATH bool tableSpeeds(std::int32_t pan, std::int32_t tilt, std::int32_t zoom) {
  constexpr std::uint32_t kTop = kAxisTableTop, kSpread = 2 * kTop;
  return static_cast<std::uint32_t>(pan) + kTop <= kSpread &&
         static_cast<std::uint32_t>(tilt) + kTop <= kSpread &&
         static_cast<std::uint32_t>(zoom) + kTop <= kSpread;
}

// The entry of speed (inside the tables) of axis.
KXDLL_FRAME_PATH const std::uint8_t* axisEntry(const AxisForm& axis, std::int32_t speed) {
  return axis.table + static_cast<std::uint32_t>(speed + kAxisTableTop) * axis.count;
}

// The template move, the speeds in the tables.
KXDLL_FRAME_PATH std::int32_t templateMove(const MoveForm& m, const ChecksumPlan& c,
                                           std::int32_t pan, std::int32_t tilt, std::int32_t zoom,
                                           std::uint8_t* frame) {
  const std::int32_t speeds[3] = {pan, tilt, zoom};
  const std::uint32_t n = m.length;
  if (kWordForms && m.wordForm) {  // never set on a 32-bit host: its code left out there
    std::uint64_t w = m.word;
    for (int a = 0; a < 3; ++a) {
      const AxisForm& axis = m.axes[a];
      const std::uint64_t entry = loadBigEndian32(axisEntry(axis, speeds[a]));
      w |= (entry << 32 & axis.keep) >> axis.down;
    }
    storeFrameWord(frame, closeFrameWord(c, w, m.range), n);
    return static_cast<std::int32_t>(n);
  }
  copyFinished(m.tmpl - 1, frame);  // the length byte before it is n
  for (int a = 0; a < 3; ++a) {
    const AxisForm& axis = m.axes[a];
    const std::uint8_t* entry = axisEntry(axis, speeds[a]);
    for (int k = 0; k < axis.count; ++k) {
      assert(axis.at[k] < n);
      frame[axis.at[k]] |= entry[k];
    }
  }
  closeFrame(c, frame, static_cast<std::int32_t>(n));
  return static_cast<std::int32_t>(n);
}

KXDLL_FRAME_PATH bool templateMoveNow(const MoveForm& m, std::int32_t pan, std::int32_t tilt,
                                      std::int32_t zoom) {
  return tableSpeeds(pan, tilt, zoom) &&
         (m.mode == MoveMode::kAlways || (m.mode == MoveMode::kWhenPanOrTilt && (pan | tilt) != 0));
}

// A move the template does not make now: the speed record of the axis of
// the largest magnitude (zoom winning its ties, then pan), through speed,
// which gives a tag's frame or kNoFrame; a full stop without a stop record
// from the template. As encodePtzFrame decides.
template <class Speed>
KXDLL_FRAME_PATH std::int32_t tableMove(const MoveForm& m, const ChecksumPlan& c, std::int32_t pan,
                                        std::int32_t tilt, std::int32_t zoom, std::uint8_t* frame,
                                        Speed speed) {
  if (m.mode == MoveMode::kAlways || (m.mode == MoveMode::kWhenPanOrTilt && (pan | tilt) != 0))
    return kNotCompiled;  // the template's, with a speed past the tables
  const std::int64_t p = speedMagnitude(pan), t = speedMagnitude(tilt), z = speedMagnitude(zoom);
  std::int32_t n = kNoFrame;
  if (z >= p && z >= t) n = speed(kZoomSpeedTag, zoom);
  if (n == kNoFrame) n = p >= t ? speed(kPanSpeedTag, pan) : speed(kTiltSpeedTag, tilt);
  if (n == kNoFrame && m.mode != MoveMode::kNever && (pan | tilt | zoom) == 0)
    return m.compiled ? templateMove(m, c, 0, 0, 0, frame) : kNotCompiled;
  return n;
}

// kxdll_movePtz's frame.
KXDLL_FRAME_PATH std::int32_t moveFrame(const CompiledFrames& f, std::int32_t pan,
                                        std::int32_t tilt, std::int32_t zoom, std::uint8_t* frame) {
  const MoveForm& m = f.move;
  if (m.compiled && templateMoveNow(m, pan, tilt, zoom))
    return templateMove(m, f.checksum, pan, tilt, zoom, frame);
  return tableMove(m, f.checksum, pan, tilt, zoom, frame, [&](std::int32_t tag, std::int32_t s) {
    return speedFrame(f, static_cast<std::uint32_t>(tag - kFirstSpeedTag), s, kPtzFrameCapacity,
                      frame);
  });
}

}  // namespace kx

#endif
