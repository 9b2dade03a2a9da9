// An instance's frames compiled for its address mask: each code's entry,
// the value commands in their short or long form, and a pool of finished
// frames (the mask and checksum in) and finished templates (the mask in).
// Two walks in the same order: one counts the block, one fills it.
#include <cstring>

#include "descriptor/value_field.h"
#include "encoding/compile.h"
#include "platform/memory.h"

namespace kx {
namespace {

// The tags whose records are copied frames, in the order their frames are
// numbered: the numbered command, the speed commands (their first payload
// byte is the speed), the fixed commands (first record only), the numbered
// button commands.
constexpr CodeRange kCopiedTags[] = {
    {kNumberedCommandTag, kNumberedCommandTag}, kSpeedCodes, kFixedCodes, kNumberedButtonCodes};

// Where the copied frames of each tag go among frameAt, worked out first.
struct FrameLayout {
  std::uint32_t first[256];
  std::uint32_t count[256];
  bool compiled[256];
  std::uint32_t total;
};

void layOutFrames(const DescriptorStore* store, FrameLayout& layout) {
  layout.total = 0;
  for (const CodeRange& tags : kCopiedTags)
    for (std::int32_t tag = tags.first; tag <= tags.last; ++tag) {
      std::uint32_t n = store->index->first[tag + 1] - store->index->first[tag];
      if (commandClassOf(tag) == CommandClass::kFixed && n > 1) n = 1;
      layout.first[tag] = layout.total;
      layout.compiled[tag] = n <= kMaxCompiledFrames - layout.total;
      layout.count[tag] = layout.compiled[tag] ? n : 0;
      layout.total += layout.count[tag];
    }
}

// A parametrised command's template and value steps (the long form's into
// steps), or false when it is left to the encoders (no records, an empty
// template, too many runs).
bool compileValue(const DescriptorStore* store, std::int32_t code, ValueCommand& v,
                  ByteStep* steps) {
  const DescriptorRecord field = firstIndexed(store, code);
  const DescriptorRecord tmpl = firstIndexed(store, templateTagOf(code));
  if (!field || !tmpl || tmpl.payloadLength == 0) return false;
  v = ValueCommand{};
  const std::uint32_t n = tmpl.payloadLength < static_cast<std::uint32_t>(kCommandFrameCapacity)
                              ? tmpl.payloadLength
                              : static_cast<std::uint32_t>(kCommandFrameCapacity);
  v.length = static_cast<std::uint8_t>(n);
  v.shortForm = kWordForms && n <= kWordFrame;
  const ValueFieldLayout f = readValueField(field);
  if (!f.hasMask) return true;  // the value writes nothing
  v.oneBased = f.oneBased;
  ValueRun runs[kMaxValueRuns];
  std::uint8_t count;
  if (!valueRunsOf(f.mask, f.valueBit, runs, &count)) return false;
  std::uint8_t words = 0;
  for (int k = 0; k < count; ++k) words += runs[k].frameBit < 64;  // others lie past a short frame
  v.shortForm = v.shortForm && words <= kMaxWordSteps;
  for (int k = 0; k < count; ++k) {
    if (!v.shortForm) {
      steps[v.count++] = byteStepOf(runs[k], static_cast<std::int32_t>(n));
    } else if (runs[k].frameBit < 64) {
      v.words[v.count++] =
          WordStep{runs[k].valueShift, runs[k].width, static_cast<std::uint8_t>(runs[k].frameBit)};
    }
  }
  return true;
}

// Whether a long value command's fold can be updated from its steps' bits
// (ValueCommand::updated), and the fold and step masks that does it with.
void foldFromSteps(const ChecksumPlan& c, const std::uint8_t* tmpl, ValueCommand& v,
                   ByteStep* steps) {
  const std::int32_t n = v.length, end = n - c.tail - 1;
  auto inRange = [&](std::uint8_t at) { return at != kNoFrameByte && at >= c.first && at < end; };
  std::uint8_t taken[kCommandFrameCapacity];
  for (std::int32_t i = 0; i < n; ++i) taken[i] = tmpl[i];
  v.updated = true;
  for (int k = 0; k < v.count; ++k) {
    ByteStep& s = steps[k];
    const std::uint32_t wide = static_cast<std::uint32_t>(s.width) << s.shift;
    const std::uint8_t parts[2] = {static_cast<std::uint8_t>(wide),
                                   static_cast<std::uint8_t>(wide >> 8)};
    const std::uint8_t at[2] = {s.low, s.high};
    std::uint8_t folded[2] = {0, 0};
    for (int p = 0; p < 2; ++p) {
      if (!inRange(at[p]) || parts[p] == 0) continue;
      v.updated = v.updated && (taken[at[p]] & parts[p]) == 0;
      taken[at[p]] |= parts[p];
      folded[p] = 0xFF;
    }
    s.lowFolded = folded[0];
    s.highFolded = folded[1];
  }
  v.fold = c.kind == kChecksumNone ? 0 : foldBytes(c.kind, tmpl, c.first, end);
}

// What one compile needs besides the store.
struct Target {
  const std::uint8_t* mask;
  std::int32_t maskLength;
  ChecksumPlan checksum;
};

// The pool, counted (bytes null) or filled: each piece its length byte and
// its bytes, while they fit the pool's bound.
class Pool {
 public:
  explicit Pool(std::uint8_t* bytes) : bytes_(bytes) {}
  std::uint32_t used() const { return used_; }
  // The place (1 + offset) of n bytes, after their length byte, and extra
  // bytes after them, that put then fills; 0 when they do not fit.
  template <class Put>
  std::uint16_t take(std::uint32_t n, std::uint32_t extra, Put put) {
    if (n == 0 || 1 + n + extra > kCompiledPoolLimit - used_) return 0;
    const std::uint32_t at = used_;
    if (bytes_ != nullptr) {
      bytes_[at] = static_cast<std::uint8_t>(n);
      put(bytes_ + at + 1);
    }
    used_ += 1 + n + extra;
    return static_cast<std::uint16_t>(at + 1);
  }

 private:
  std::uint8_t* bytes_;
  std::uint32_t used_ = 0;
};

// A copied record's frame: its payload from skip on, cut to the command
// buffer, then the mask and the checksum when there is a mask.
std::uint16_t finishCopied(Pool& pool, const DescriptorStore* store, const IndexedRecord& r,
                           std::uint32_t skip, const Target& t) {
  const ByteView payload = indexedRecord(store, r).payload();
  if (payload.size() <= skip) return 0;  // an empty frame: the encoders say so
  const ByteView bytes = payload.sub(skip, kCommandFrameCapacity);
  return pool.take(bytes.size(), 0, [&](std::uint8_t* out) {
    bytes.copyTo(out, bytes.size());
    if (t.mask == nullptr) return;
    orMask(out, bytes.size(), t.mask, t.maskLength);
    closeFrame(t.checksum, out, static_cast<std::int32_t>(bytes.size()));
  });
}

// Everything after the fixed part, in one order for both walks.
void walk(const DescriptorStore* store, const Target& t, const FrameLayout& layout,
          const std::int32_t* codeOf, ValueCommand* values, const ByteStep (*steps)[kMaxValueRuns],
          std::uint8_t valueCount, std::uint16_t* frameAt, Pool& pool, MoveForm* move) {
  for (std::uint8_t k = 0; k < valueCount; ++k) {
    ValueCommand& v = values[k];
    const ByteView tmpl = firstIndexed(store, templateTagOf(codeOf[k])).payload();
    if (!v.shortForm) {
      const std::uint32_t stepBytes = sizeof(ByteStep) * v.count;
      v.at = pool.take(v.length, stepBytes, [&](std::uint8_t* out) {
        tmpl.copyTo(out, v.length);
        orMask(out, v.length, t.mask, t.maskLength);
        ByteStep* placed = reinterpret_cast<ByteStep*>(out + v.length);
        std::memcpy(static_cast<void*>(placed), steps[k], stepBytes);
        foldFromSteps(t.checksum, out, v, placed);
      });
      continue;
    }
    std::uint8_t bytes[kWordFrame] = {};
    tmpl.copyTo(bytes, v.length);
    orMask(bytes, v.length, t.mask, t.maskLength);
    v.word = frameWordOf(bytes, v.length);
    v.range = rangeWordOf(t.checksum, v.length);
  }
  if (store->moves->form.compiled) {
    const std::uint32_t n = store->moves->form.length;
    std::uint8_t* place = nullptr;
    pool.take(n, 0, [&](std::uint8_t* out) { place = out - 1; });
    if (move != nullptr && place != nullptr)
      *move = finishMoveForm(store, store->moves, t.mask, t.maskLength, place);
  }
  const RecordIndex* index = store->index;
  for (const CodeRange& tags : kCopiedTags)
    for (std::int32_t tag = tags.first; tag <= tags.last; ++tag) {
      const std::uint32_t skip = commandClassOf(tag) == CommandClass::kSpeed ? 1 : 0;
      for (std::uint32_t k = 0; k < layout.count[tag]; ++k) {
        const std::uint16_t at =
            finishCopied(pool, store, index->records[index->first[tag] + k], skip, t);
        if (frameAt != nullptr) frameAt[layout.first[tag] + k] = at;
      }
    }
}

// The entries, once the frames and value commands are placed; placeOf[k]
// is the place of parametrised command 64 + k among the values, or -1.
void fillEntries(const DescriptorStore* store, const FrameLayout& layout,
                 const std::int8_t* placeOf, CompiledFrames& f) {
  const RecordIndex* index = store->index;
  for (std::int32_t code = 0; code < kCompiledCodes; ++code) {
    const bool records = index->first[code + 1] != index->first[code];
    std::uint16_t e = kEntryNone;
    switch (commandClassOf(code)) {
      case CommandClass::kFixed:
        if (records)
          e = layout.compiled[code] && f.frameAt[layout.first[code]] != 0
                  ? static_cast<std::uint16_t>(kEntryFrame | f.frameAt[layout.first[code]])
                  : static_cast<std::uint16_t>(kEntryEncoder);
        break;
      case CommandClass::kParametrised: {
        const std::int8_t place = placeOf[code - kParametrisedCodes.first];
        const bool served =
            records && index->first[templateTagOf(code) + 1] != index->first[templateTagOf(code)];
        if (place >= 0)
          e = static_cast<std::uint16_t>(kEntryValue | place);
        else if (served)
          e = kEntryEncoder;
        break;
      }
      case CommandClass::kNumbered: {
        if (!layout.compiled[code]) {
          e = kEntryEncoder;
          break;
        }
        const int g = numberedGroupOf(code);
        NumberedGroup& group = f.numbered[g];
        group.first = static_cast<std::uint16_t>(layout.first[code]);
        group.count = static_cast<std::uint16_t>(layout.count[code]);
        const std::int32_t after = parametrisedAfterRecords(code);
        group.beyond = 0;
        if (after >= 0) {
          const std::int8_t place = placeOf[after - kParametrisedCodes.first];
          const bool served =
              index->first[after + 1] != index->first[after] &&
              index->first[templateTagOf(after) + 1] != index->first[templateTagOf(after)];
          group.beyond = place >= 0 ? static_cast<std::uint8_t>(place + 1)
                         : served   ? kBeyondEncoder
                                    : 0;
        }
        e = static_cast<std::uint16_t>(kEntryNumbered | g);
        break;
      }
      case CommandClass::kSpeed: {
        const std::int32_t slot = code - kSpeedCodes.first;
        f.withoutTable[slot] =
            static_cast<std::int8_t>(records && !layout.compiled[code] ? kNotCompiled : kNoFrame);
        f.speedFirst[slot] = static_cast<std::uint16_t>(layout.first[code]);
        e = static_cast<std::uint16_t>(kEntrySpeed | slot);
        break;
      }
      case CommandClass::kNone: break;
    }
    f.entry[code] = e;
  }
}

// What both the size and the build need: the frames' layout, the value
// commands and the pool's size.
struct Plan {
  FrameLayout layout;
  ValueCommand values[kParametrisedCodes.count()];
  ByteStep steps[kParametrisedCodes.count()][kMaxValueRuns];
  std::int32_t codeOf[kParametrisedCodes.count()];
  std::int8_t placeOf[kParametrisedCodes.count()];
  std::uint8_t valueCount;
  std::size_t valueBytes;
  std::size_t frameBytes;
  std::size_t poolBytes;
  std::size_t bytes;
};

void planFrames(const DescriptorStore* store, const Target& t, Plan& p) {
  layOutFrames(store, p.layout);
  p.valueCount = 0;
  for (std::int32_t k = 0; k < kParametrisedCodes.count(); ++k) {
    p.placeOf[k] = -1;
    if (!compileValue(store, kParametrisedCodes.first + k, p.values[p.valueCount],
                      p.steps[p.valueCount]))
      continue;
    p.codeOf[p.valueCount] = kParametrisedCodes.first + k;
    p.placeOf[k] = static_cast<std::int8_t>(p.valueCount++);
  }
  ValueCommand counted[kParametrisedCodes.count()];
  std::memcpy(static_cast<void*>(counted), p.values, sizeof p.values);
  Pool measure(nullptr);
  walk(store, t, p.layout, p.codeOf, counted, p.steps, p.valueCount, nullptr, measure, nullptr);
  p.valueBytes = sizeof(ValueCommand) * p.valueCount;
  p.frameBytes = (sizeof(std::uint16_t) * p.layout.total + 7) & ~std::size_t{7};
  p.poolBytes = measure.used() + kPaddedFrame;
  static_assert(sizeof(CompiledFrames) % alignof(ValueCommand) == 0, "values follow aligned");
  p.bytes = sizeof(CompiledFrames) + p.valueBytes + p.frameBytes + p.poolBytes;
}

bool compilable(const DescriptorStore* store) {
  return store != nullptr && store->index != nullptr && store->moves != nullptr;
}

}  // namespace

std::size_t compiledFramesSize(const DescriptorStore* store) {
  if (!compilable(store)) return 0;
  Plan p;
  planFrames(store, Target{nullptr, 0, checksumPlanOf(store->settings)}, p);
  return p.bytes;
}

CompiledFrames* compileFramesInto(void* room, const DescriptorStore* store,
                                  const std::uint8_t* mask, std::int32_t maskLength) {
  if (room == nullptr || !compilable(store)) return nullptr;
  const Target t{mask, mask != nullptr ? maskLength : 0, checksumPlanOf(store->settings)};
  Plan p;
  planFrames(store, t, p);
  std::uint8_t* block = static_cast<std::uint8_t*>(room);
  std::memset(block, 0, p.bytes);
  CompiledFrames* f = reinterpret_cast<CompiledFrames*>(block);
  ValueCommand* placed = reinterpret_cast<ValueCommand*>(block + sizeof(CompiledFrames));
  std::memcpy(static_cast<void*>(placed), p.values, p.valueBytes);
  std::uint16_t* frameAt =
      reinterpret_cast<std::uint16_t*>(block + sizeof(CompiledFrames) + p.valueBytes);
  std::uint8_t* poolStart = block + sizeof(CompiledFrames) + p.valueBytes + p.frameBytes;
  Pool pool(poolStart);
  f->move = store->moves->form;
  f->move.compiled = false;  // until its template is in the pool
  walk(store, t, p.layout, p.codeOf, placed, p.steps, p.valueCount, frameAt, pool, &f->move);
  // A value command whose template found no room is left to the encoders.
  for (std::int32_t k = 0; k < kParametrisedCodes.count(); ++k)
    if (p.placeOf[k] >= 0 && !placed[p.placeOf[k]].shortForm && placed[p.placeOf[k]].at == 0)
      p.placeOf[k] = -1;
  f->checksum = t.checksum;
  f->index = store->index;
  f->bcd = bcdFlag(store);
  f->values = placed;
  f->frameAt = frameAt;
  f->pool = poolStart;
  f->poolBytes = pool.used();
  f->bytes = static_cast<std::uint32_t>(p.bytes);
  fillEntries(store, p.layout, p.placeOf, *f);
  return f;
}

CompiledFrames* compileFrames(const DescriptorStore* store, const std::uint8_t* mask,
                              std::int32_t maskLength) {
  const std::size_t bytes = compiledFramesSize(store);
  if (bytes == 0) return nullptr;
  void* block = allocate(bytes);
  if (block == nullptr) return nullptr;  // calls use the encoders
  return compileFramesInto(block, store, mask, maskLength);
}

}  // namespace kx
