// Command encoding: which record a code uses and how its frame is made.
// Copied frames leave as the descriptor holds them; template frames get the
// value inserted and the checksum computed.
#include "encoding/command.h"

#include "encoding/bits.h"
#include "encoding/settings.h"
#include "platform/memory.h"

namespace kx {
namespace {

bool isNumberedCode(std::int32_t code) {
  return code == 3 || (code >= 101 && code <= 104);
}

// "value - 1" of a one-based field, wrapping as unsigned 32-bit arithmetic.
std::int32_t minusOne(std::int32_t v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) - 1u);
}

}  // namespace

std::int32_t copyCommandPayload(const DescriptorRecord& record, std::uint8_t* frame,
                                std::int32_t capacity, std::uint32_t skip) {
  if (!record || record.payloadLength < skip) return -1;
  std::uint32_t room = capacity > 0 ? static_cast<std::uint32_t>(capacity) : 0;
  return static_cast<std::int32_t>(record.payload().sub(skip).copyTo(frame, room));
}

std::int32_t encodeParametrisedCommand(const DescriptorStore* store, std::int32_t code,
                                       std::int32_t value, std::uint8_t* frame,
                                       std::int32_t capacity, bool writeChecksum) {
  const std::int64_t templateTag = static_cast<std::int64_t>(code) + 32;
  if (templateTag > 255) return -1;
  DescriptorRecord tmpl = findRecord(store, static_cast<std::int32_t>(templateTag), 0);
  DescriptorRecord field = findRecord(store, code, 0);
  if (!tmpl || !field) return -1;
  const std::int32_t n = copyCommandPayload(tmpl, frame, capacity, 0);
  ByteView f = field.payload();
  if (f.size() >= 2) {  // a shorter value field has no mask and writes nothing
    const bool oneBased = (f.at(0) & 0x80) != 0;
    const std::uint32_t valueBit = static_cast<std::uint32_t>(f.u16(0) & 0x7FFF);
    insertValueField(store, oneBased ? minusOne(value) : value, valueBit, f.sub(2), frame, n);
  }
  if (writeChecksum) applyChecksum(store, frame, n);
  return n;
}

std::int32_t encodeCommand(const DescriptorStore* store, std::int32_t code, std::int32_t argument,
                           std::uint8_t* frame, std::int32_t capacity, bool writeChecksum) {
  if (store == nullptr || frame == nullptr) return -1;
  if (isNumberedCode(code)) {
    if (DescriptorRecord r = findRecord(store, code, argument))
      return copyCommandPayload(r, frame, capacity, 0);
    // Beyond its records a numbered command uses its first record as the
    // template of parametrised command code - 32, the argument as value.
    if (code != 3)
      return encodeParametrisedCommand(store, code - 32, argument, frame, capacity, writeChecksum);
    return -1;
  }
  switch (code & 0xF0) {
    case 0x10:
      return copyCommandPayload(findNearestRecord(store, code, argument), frame, capacity, 1);
    case 0x20: return copyCommandPayload(findRecord(store, code, 0), frame, capacity, 0);
    case 0x40:
      return encodeParametrisedCommand(store, code, argument, frame, capacity, writeChecksum);
    default: return -1;
  }
}

}  // namespace kx
