// Whether a command's value survives its value field, found by encoding
// the frame with the driver and reading the field back through its mask.
#include "host/value_sent.h"

#include <algorithm>
#include <vector>

#include "descriptor/command_classes.h"
#include "descriptor/value_field.h"
#include "encoding/command.h"
#include "encoding/settings.h"
#include "format/bytes.h"
#include "host/value_bits.h"

namespace kxd {

namespace {

// The parametrised command that code and argument run, or -1 for none.
int parametrisedCode(const DescriptorStore* store, int code, std::int32_t argument) {
  switch (kx::commandClassOf(code)) {
    case kx::CommandClass::kParametrised: return code;
    case kx::CommandClass::kNumbered:
      if (kx::findRecord(store, code, argument)) return -1;
      return kx::parametrisedAfterRecords(code);
    default: return -1;
  }
}

// The field's bits as a negative number of its width, one-based counting
// undone: what a signed value leaves in a short field.
std::optional<std::int32_t> negativeReading(std::uint32_t bits, int width, bool oneBased) {
  if (width <= 0 || width >= 32 || (bits & (1u << (width - 1))) == 0) return std::nullopt;
  const std::int64_t v = static_cast<std::int64_t>(bits) - (std::int64_t{1} << width);
  return static_cast<std::int32_t>(v + (oneBased ? 1 : 0));
}

}  // namespace

std::optional<ValueMismatch> valueMismatch(const DescriptorStore* store, int code,
                                           std::int32_t argument) {
  const int p = parametrisedCode(store, code, argument);
  if (p < 0) return std::nullopt;
  const kx::DescriptorRecord tmpl = kx::findRecord(store, kx::templateTagOf(p), 0);
  const kx::ValueFieldLayout field = kx::readValueField(kx::findRecord(store, p, 0));
  if (!tmpl || !field.hasMask) return std::nullopt;
  Bytes frame(kx::kCommandFrameCapacity);
  // Without the checksum: it may lie over the field's last bits.
  const std::int32_t n = kx::encodeParametrisedCommand(store, p, argument, frame.data(),
                                                       kx::kCommandFrameCapacity, false);
  if (n <= 0) return std::nullopt;
  Bytes bare(static_cast<std::size_t>(n), 0);
  tmpl.payload().copyTo(bare.data(), static_cast<std::uint32_t>(n));
  const bool oneBased = field.oneBased;
  const bool bcd = kx::bcdFlag(store);
  const MaskedBits read = readValueThroughMask(frame.data(), n, field.valueBit, field.mask);
  // The template's own ones under the mask may or may not be the value's.
  const MaskedBits own = readValueThroughMask(bare.data(), n, field.valueBit, field.mask);
  for (std::uint32_t bits : bitsWithFreeOnes(read.bits, own.bits)) {
    std::vector<std::int32_t> readings = valuesForBits(bits, read.width, bcd, oneBased);
    if (!bcd)
      if (std::optional<std::int32_t> negative = negativeReading(bits, read.width, oneBased))
        readings.push_back(*negative);
    if (std::find(readings.begin(), readings.end(), argument) != readings.end())
      return std::nullopt;
  }
  const std::vector<std::int32_t> plain = valuesForBits(read.bits, read.width, bcd, oneBased);
  ValueMismatch m;
  m.fieldTag = p;
  m.asked = argument;
  m.sent = plain.empty() ? static_cast<std::int32_t>(read.bits) : plain.front();
  std::string kind = std::to_string(read.width) + (read.width == 1 ? " bit" : " bits");
  if (bcd) kind += ", BCD";
  if (oneBased) kind += ", one-based";
  m.message = "the value field (tag " + std::to_string(p) + ": " + kind + ") cannot carry " +
              std::to_string(argument) + ": the frame carries " +
              (plain.empty() ? "bits " + std::to_string(read.bits) + ", no BCD number"
                             : std::to_string(m.sent)) +
              " instead";
  return m;
}

}  // namespace kxd
