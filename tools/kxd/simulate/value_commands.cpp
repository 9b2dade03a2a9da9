// Reading the value of a parametrised command frame: the template's own
// bits must all be there, the value bits come back through the mask, and
// every value they can stand for is encoded again to see which give the
// frame exactly.
#include "simulate/value_commands.h"

#include <algorithm>
#include <cstdint>

#include "descriptor/command_classes.h"
#include "descriptor/value_field.h"
#include "encoding/command.h"
#include "encoding/settings.h"
#include "host/value_bits.h"
#include "simulate/address_field.h"

namespace kxsim {

namespace {

bool encodesTo(const DescriptorStore* store, int code, std::int32_t argument,
               const kxd::Bytes& mask, const std::uint8_t* frame, std::int32_t length) {
  std::uint8_t out[kx::kCommandFrameCapacity];
  const std::int32_t n = kx::encodeCommand(store, code, argument, out, kx::kCommandFrameCapacity);
  if (n != length) return false;
  addressFrame(store, out, n, mask);
  return std::equal(out, out + n, frame);
}

// The numbered command that runs parametrised code beyond its records, or
// -1 for none.
int numberedBefore(int code) {
  const int numbered = kx::templateTagOf(code);
  return kx::parametrisedAfterRecords(numbered) == code ? numbered : -1;
}

// Every bit of base is set in frame; the last byte, a checksum's place, is
// left out.
bool hasAllBits(const std::uint8_t* frame, const kxd::Bytes& base) {
  for (std::size_t i = 0; i + 1 < base.size(); ++i)
    if ((frame[i] & base[i]) != base[i]) return false;
  return true;
}

}  // namespace

ValueCommands::ValueCommands(const DescriptorStore* store) : store_(store) {
  for (int code = kx::kFirstParametrisedCode; code <= kx::kLastParametrisedCode; ++code) {
    kx::DescriptorRecord tmpl = kx::findRecord(store, kx::templateTagOf(code), 0);
    kx::DescriptorRecord field = kx::findRecord(store, code, 0);
    if (!tmpl || !field || tmpl.payloadLength == 0) continue;
    Command c;
    c.code = code;
    c.templateBytes.resize(std::min<std::uint32_t>(tmpl.payloadLength, kx::kCommandFrameCapacity));
    tmpl.payload().copyTo(c.templateBytes.data(),
                          static_cast<std::uint32_t>(c.templateBytes.size()));
    const kx::ValueFieldLayout f = kx::readValueField(field);
    c.hasMask = f.hasMask;
    c.oneBased = f.oneBased;
    c.valueBit = f.valueBit;
    c.mask = f.mask;
    commands_.push_back(c);
  }
}

void ValueCommands::match(const std::uint8_t* frame, std::int32_t length, const kxd::Bytes& mask,
                          std::vector<Call>& calls) const {
  const bool bcd = kx::bcdFlag(store_);
  for (const Command& c : commands_) {
    if (static_cast<std::int32_t>(c.templateBytes.size()) != length) continue;
    kxd::Bytes base = c.templateBytes;
    for (std::size_t i = 0; i < base.size() && i < mask.size(); ++i) base[i] |= mask[i];
    if (!hasAllBits(frame, base)) continue;
    std::vector<std::int32_t> values;
    if (!c.hasMask) {
      values.push_back(0);  // every value gives the same frame
    } else {
      const kxd::MaskedBits read = kxd::readValueThroughMask(frame, length, c.valueBit, c.mask);
      // Bits that the template or the address set anyway may or may not
      // be the value's.
      const kxd::MaskedBits fixed =
          kxd::readValueThroughMask(base.data(), length, c.valueBit, c.mask);
      for (std::uint32_t bits : kxd::bitsWithFreeOnes(read.bits, fixed.bits))
        for (std::int32_t v : kxd::valuesForBits(bits, read.width, bcd, c.oneBased))
          if (std::find(values.begin(), values.end(), v) == values.end()) values.push_back(v);
    }
    for (std::int32_t v : values) {
      Call through = Call::command(c.code, v);
      through.fieldNumber =
          c.oneBased ? static_cast<std::int32_t>(static_cast<std::uint32_t>(v) - 1u) : v;
      // Beyond its records a numbered command sends this frame.
      const int numbered = numberedBefore(c.code);
      if (numbered >= 0 && encodesTo(store_, numbered, v, mask, frame, length)) {
        Call n = through;
        n.code = numbered;
        // Within its records the frame is the record's, not the field's.
        if (kx::findRecord(store_, numbered, v)) n.fieldNumber.reset();
        calls.push_back(n);
      }
      if (encodesTo(store_, c.code, v, mask, frame, length)) calls.push_back(through);
    }
  }
}

void ValueCommands::shapes(std::vector<FrameShape>& out) const {
  // Values that between them set every bit a value field can carry: the
  // small ones, each single bit and its negative, and the all-nines and
  // extremes that BCD and clamping give.
  std::vector<std::int32_t> values;
  for (std::int32_t v = -1024; v <= 1024; ++v) values.push_back(v);
  for (int k = 0; k < 31; ++k) {
    values.push_back(static_cast<std::int32_t>(1u << k));
    values.push_back(-static_cast<std::int32_t>(1u << k));
  }
  for (std::int32_t nines = 9; nines < 200000000; nines = nines * 10 + 9) {
    values.push_back(nines);
    values.push_back(-nines);
  }
  values.push_back(INT32_MAX);
  values.push_back(INT32_MIN);
  std::uint8_t frame[kx::kCommandFrameCapacity];
  for (const Command& c : commands_) {
    FrameShape shape{c.templateBytes, kxd::Bytes(c.templateBytes.size(), 0)};
    const int numbered = numberedBefore(c.code);
    for (int code : {c.code, numbered}) {
      if (code < 0) continue;
      for (std::int32_t v : values) {
        const std::int32_t n = kx::encodeCommand(store_, code, v, frame, kx::kCommandFrameCapacity);
        if (n > 0) markDifferences(shape.frame, frame, static_cast<std::size_t>(n), shape.variable);
      }
    }
    out.push_back(std::move(shape));
  }
}

std::vector<std::int32_t> ValueCommands::lengths() const {
  std::vector<std::int32_t> out;
  for (const Command& c : commands_)
    out.push_back(static_cast<std::int32_t>(c.templateBytes.size()));
  return out;
}

}  // namespace kxsim
