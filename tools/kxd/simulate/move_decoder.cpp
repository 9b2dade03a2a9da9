// Speeds read back out of a template-mode move frame. The magnitude tables
// come from the driver's insertPtzField, so scaling, clamping, BCD and the
// direction bytes are the driver's; a number that several speeds give is
// read as the lowest of them (the one the scaling's inverse names), and a
// number that every speed gives (an axis without a speed field) as full
// speed.
#include "simulate/move_decoder.h"

#include <algorithm>

#include "descriptor/axis_field.h"
#include "encoding/ptz.h"
#include "host/value_bits.h"
#include "simulate/address_field.h"

namespace kxsim {

namespace {

constexpr int kHostTop = 100;

// What an axis without a usable field may be asked: pan and tilt decide
// between template and table mode by being 0 or not; zoom changes nothing.
const std::vector<int> kFreePanTilt = {0, kHostTop, -kHostTop};
const std::vector<int> kFreeZoom = {0};

int signIndex(int speed) {
  return speed < 0 ? 0 : speed == 0 ? 1 : 2;
}

}  // namespace

MoveDecoder::MoveDecoder(const DescriptorStore* store) : store_(store) {
  kx::DescriptorRecord tmpl = kx::findRecord(store, kx::kFrameTemplateTag, 0);
  if (!tmpl || tmpl.payloadLength == 0 || tmpl.payloadLength > kx::kPtzFrameCapacity) return;
  template_.resize(tmpl.payloadLength);
  tmpl.payload().copyTo(template_.data(), tmpl.payloadLength);
  const std::int32_t n = length();
  const int tags[3] = {kx::kPanFieldTag, kx::kTiltFieldTag, kx::kZoomFieldTag};
  for (int a = 0; a < 3; ++a) {
    kx::DescriptorRecord field = kx::findRecord(store, tags[a], 0);
    kx::AxisField f;
    // A field the driver cannot read puts nothing in: the axis is absent.
    if (!field || !kx::readAxisField(field, f)) continue;
    Axis& axis = axes_[a];
    axis.valueBit = f.valueBit;
    axis.mask = f.mask;
    axis.top = std::max<int>({kHostTop, f.inputMin, f.inputMax});
    kxd::Bytes scratch;
    for (int speed = -axis.top; speed <= axis.top; ++speed) {
      scratch = template_;
      if (kx::insertPtzField(store, field, speed, scratch.data(), n) != 0) continue;
      const kxd::MaskedBits read =
          kxd::readValueThroughMask(scratch.data(), n, axis.valueBit, axis.mask);
      // Negative speeds are filled from the top down; keep magnitudes rising.
      std::vector<int>& ms = axis.bySign[signIndex(speed)][read.bits];
      ms.insert(speed < 0 ? ms.begin() : ms.end(), speed < 0 ? -speed : speed);
      axis.present = true;
    }
  }
}

void MoveDecoder::shapes(std::vector<FrameShape>& out) const {
  if (template_.empty()) return;
  FrameShape shape{template_, kxd::Bytes(template_.size(), 0)};
  const std::int32_t n = length();
  kxd::Bytes scratch;
  const int tags[3] = {kx::kPanFieldTag, kx::kTiltFieldTag, kx::kZoomFieldTag};
  int top = kHostTop;
  for (int a = 0; a < 3; ++a) {
    top = std::max(top, axes_[a].top);
    kx::DescriptorRecord field = kx::findRecord(store_, tags[a], 0);
    if (!field) continue;
    for (int speed = -axes_[a].top; speed <= axes_[a].top; ++speed) {
      scratch = template_;
      if (kx::insertPtzField(store_, field, speed, scratch.data(), n) == 0)
        markDifferences(template_, scratch.data(), scratch.size(), shape.variable);
    }
  }
  // Whole moves as the driver encodes them, one axis at a time and all
  // together, for whatever the encoder adds beyond the fields.
  std::uint8_t frame[kx::kPtzFrameCapacity];
  for (int s = -top; s <= top; ++s) {
    const int moves[][3] = {{s, 0, 0}, {0, s, 0}, {0, 0, s}, {s, s, s}, {s, -s, s}, {s, s, -s}};
    for (const auto& m : moves) {
      const std::int32_t got =
          kx::encodePtzFrame(store_, m[0], m[1], m[2], frame, kx::kPtzFrameCapacity);
      if (got > 0) markDifferences(template_, frame, static_cast<std::size_t>(got), shape.variable);
    }
  }
  out.push_back(std::move(shape));
}

std::vector<int> MoveDecoder::candidates(const Axis& axis, int which, const std::uint8_t* frame,
                                         const kxd::Bytes& addressOnly) const {
  if (!axis.present) return which == 2 ? kFreeZoom : kFreePanTilt;
  const std::int32_t n = length();
  const std::uint32_t read = kxd::readValueThroughMask(frame, n, axis.valueBit, axis.mask).bits;
  const std::uint32_t address =
      kxd::readValueThroughMask(addressOnly.data(), n, axis.valueBit, axis.mask).bits;
  std::vector<int> out;
  for (int sign : {0, 1, -1}) {
    for (const auto& [bits, magnitudes] : axis.bySign[signIndex(sign)]) {
      if ((bits | address) != read) continue;
      const bool everySpeed = sign != 0 && static_cast<int>(magnitudes.size()) == axis.top;
      const int magnitude = everySpeed ? axis.top : magnitudes.front();
      out.push_back(sign * magnitude);
    }
  }
  return out;
}

std::optional<Call> MoveDecoder::match(const std::uint8_t* frame, std::int32_t length,
                                       const kxd::Bytes& mask) const {
  if (template_.empty() || length != this->length()) return std::nullopt;
  kxd::Bytes addressOnly(template_.size(), 0);
  for (std::size_t i = 0; i < addressOnly.size() && i < mask.size(); ++i) addressOnly[i] = mask[i];
  // Every template bit must be there (the checksum byte aside).
  for (std::size_t i = 0; i + 1 < template_.size(); ++i) {
    const std::uint8_t need = template_[i] | addressOnly[i];
    if ((frame[i] & need) != need) return std::nullopt;
  }
  const std::vector<int> pans = candidates(axes_[0], 0, frame, addressOnly);
  const std::vector<int> tilts = candidates(axes_[1], 1, frame, addressOnly);
  const std::vector<int> zooms = candidates(axes_[2], 2, frame, addressOnly);
  const int carried = (axes_[0].present ? Call::kPan : 0) | (axes_[1].present ? Call::kTilt : 0) |
                      (axes_[2].present ? Call::kZoom : 0);
  std::uint8_t out[kx::kPtzFrameCapacity];
  for (int pan : pans) {
    for (int tilt : tilts) {
      for (int zoom : zooms) {
        const std::int32_t n =
            kx::encodePtzFrame(store_, pan, tilt, zoom, out, kx::kPtzFrameCapacity);
        if (n != length) continue;
        addressFrame(store_, out, n, mask);
        if (std::equal(out, out + n, frame)) return Call::move(pan, tilt, zoom, carried);
      }
    }
  }
  return std::nullopt;
}

}  // namespace kxsim
