// Command encoding: which record a code uses and how its frame is made.
// Copied frames leave as the descriptor holds them; template frames get the
// value inserted and the checksum computed.
#include "encoding/command.h"

#include "descriptor/command_classes.h"
#include "descriptor/value_field.h"
#include "encoding/bits.h"
#include "encoding/settings.h"
#include "platform/memory.h"

namespace kx {
namespace {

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
  if (commandClassOf(code) != CommandClass::kParametrised) return -1;
  DescriptorRecord tmpl = findRecord(store, templateTagOf(code), 0);
  DescriptorRecord field = findRecord(store, code, 0);
  if (!tmpl || !field) return -1;
  const std::int32_t n = copyCommandPayload(tmpl, frame, capacity, 0);
  const ValueFieldLayout f = readValueField(field);
  if (f.hasMask)
    insertValueField(store, f.oneBased ? minusOne(value) : value, f.valueBit, f.mask, frame, n);
  if (writeChecksum) applyChecksum(store, frame, n);
  return n;
}

std::int32_t encodeCommand(const DescriptorStore* store, std::int32_t code, std::int32_t argument,
                           std::uint8_t* frame, std::int32_t capacity, bool writeChecksum) {
  if (store == nullptr || frame == nullptr) return -1;
  switch (commandClassOf(code)) {
    case CommandClass::kNumbered: {
      if (DescriptorRecord r = findRecord(store, code, argument))
        return copyCommandPayload(r, frame, capacity, 0);
      // Beyond its records a numbered command uses its first record as the
      // template of a parametrised command, the argument as value.
      const std::int32_t after = parametrisedAfterRecords(code);
      if (after < 0) return -1;
      return encodeParametrisedCommand(store, after, argument, frame, capacity, writeChecksum);
    }
    case CommandClass::kSpeed:
      return copyCommandPayload(findNearestRecord(store, code, argument), frame, capacity, 1);
    case CommandClass::kFixed:
      return copyCommandPayload(findRecord(store, code, 0), frame, capacity, 0);
    case CommandClass::kParametrised:
      return encodeParametrisedCommand(store, code, argument, frame, capacity, writeChecksum);
    case CommandClass::kNone: break;
  }
  return -1;
}

}  // namespace kx
