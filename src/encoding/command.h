// Turning a command code and its argument into a frame from the descriptor's
// records: numbered, speed, fixed and parametrised commands and value
// fields. The address mask is built by encoding/address_field.h.
#ifndef KXDLL_ENCODING_COMMAND_H
#define KXDLL_ENCODING_COMMAND_H

#include <cstdint>

#include "descriptor/store.h"
#include "encoding/bits.h"
#include "encoding/settings.h"

namespace kx {

// Writes the frame for code and argument into frame (capacity bytes) and
// returns its length, or -1 when the code is not served. Never writes at or
// past the capacity or the returned length. Without writeChecksum a
// template frame is left without its checksum, for a caller that writes
// the checksum anyway (transmitFrame with an address mask).
std::int32_t encodeCommand(const DescriptorStore* store, std::int32_t code, std::int32_t argument,
                           std::uint8_t* frame, std::int32_t capacity, bool writeChecksum = true);

// The parametrised path: template record of tag code + 32, value field
// record of tag code, checksum. Same results as encodeCommand; -1 for a
// code that is not parametrised.
std::int32_t encodeParametrisedCommand(const DescriptorStore* store, std::int32_t code,
                                       std::int32_t value, std::uint8_t* frame,
                                       std::int32_t capacity, bool writeChecksum = true);

// Copies the record's payload from byte skip on, cut to capacity. Returns the
// count copied, or -1 when there is no record or nothing after skip.
std::int32_t copyCommandPayload(const DescriptorRecord& record, std::uint8_t* frame,
                                std::int32_t capacity, std::uint32_t skip);

// Writes value (BCD first when the settings ask) through mask, mask bit 0 on
// frame bit valueBit. Always returns 0. Inline: every parametrised command
// and every axis of a move comes through here.
inline int insertValueField(const DescriptorStore* store, std::int32_t value,
                            std::uint32_t valueBit, ByteView mask, std::uint8_t* frame,
                            std::int32_t length) {
  const std::uint32_t bits = bcdFlag(store) ? bcdEncode(value) : static_cast<std::uint32_t>(value);
  mapValueThroughMask(frame, length, bits, valueBit, mask);
  return 0;
}

// Size of the frame buffer every command is encoded into.
constexpr std::int32_t kCommandFrameCapacity = 128;

}  // namespace kx

#endif
