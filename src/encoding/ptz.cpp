// The pan/tilt/zoom encoder: the choice between template and table mode,
// and the axis field records of template mode. Speeds are signed 32-bit;
// their magnitudes and the scaling are worked in 64 bits so that every
// speed has a defined result.
#include "encoding/ptz.h"

#include "encoding/bits.h"
#include "encoding/command.h"
#include "encoding/settings.h"

namespace kx {
namespace {

// One axis field record as one move uses it, read through its payload
// view: the mask, and the direction string of the speed's sign (negative,
// stop or positive), are views into the record itself.
struct AxisField {
  std::int32_t inputMin;
  std::int32_t inputMax;
  std::int32_t outputMin;
  std::int32_t outputMax;
  std::uint32_t valueBit;
  std::uint32_t directionBit;
  ByteView mask;
  ByteView direction;
};

// False when the mask and the three counted strings do not all lie inside
// the payload: such a record describes no axis, and nothing past its end
// may be taken for its bytes.
bool readAxisField(const DescriptorRecord& record, std::int32_t speed, AxisField& out) {
  const ByteView p = record.payload();
  // The six numbers and the four counts come first: 16 bytes at least.
  if (p.size() < 16) return false;
  // Each count follows the bytes the one before it counts. Offsets stay far
  // below 2^32: four counts of at most 255 each.
  const std::uint32_t m = p.at(12);
  const std::uint32_t n = p.at(13 + m);
  const std::uint32_t s = p.at(14 + m + n);
  const std::uint32_t q = p.at(15 + m + n + s);
  if (16 + m + n + s + q > p.size()) return false;
  out.inputMin = p.u16(0);
  out.inputMax = p.u16(2);
  out.outputMin = p.u16(4);
  out.outputMax = p.u16(6);
  out.valueBit = p.u16(8);
  out.directionBit = p.u16(10);
  out.mask = p.sub(13, m);
  // The direction travels in the direction bytes; the number carries the
  // magnitude only.
  out.direction = speed < 0    ? p.sub(14 + m, n)
                  : speed == 0 ? p.sub(15 + m + n, s)
                               : p.sub(16 + m + n + s, q);
  return true;
}

std::int64_t magnitude(std::int32_t speed) {
  const std::int64_t v = speed;
  return v < 0 ? -v : v;
}

// The number an axis writes for magnitude x: scaled from the input range
// to the output range, then clamped, outputMax first and outputMin last.
std::int32_t scaleMagnitude(std::int64_t x, std::int32_t inputMin, std::int32_t inputMax,
                            std::int32_t outputMin, std::int32_t outputMax) {
  // |x - inputMin| < 2^32 and |outputMax - outputMin| < 2^16: the product
  // fits in 64 bits. Division truncates toward zero.
  std::int64_t y =
      outputMin + ((x - inputMin) * (static_cast<std::int64_t>(outputMax) - outputMin)) /
                      (static_cast<std::int64_t>(inputMax) - inputMin);
  if (y > outputMax) y = outputMax;
  if (y < outputMin) y = outputMin;  // last: a reversed output range gives outputMin
  return static_cast<std::int32_t>(y);
}

// Template mode: the template's bytes, every axis that has a field record
// (the zoom field's found already), then the checksum.
std::int32_t encodeFromTemplate(const DescriptorStore* store, const DescriptorRecord& tmpl,
                                const DescriptorRecord& zoomField, std::int32_t pan,
                                std::int32_t tilt, std::int32_t zoom, std::uint8_t* frame,
                                std::int32_t capacity, bool writeChecksum) {
  const ByteView bytes = tmpl.payload();
  if (bytes.size() > static_cast<std::uint32_t>(capacity)) return -1;  // never cut
  const std::int32_t n = static_cast<std::int32_t>(bytes.copyTo(frame, bytes.size()));
  // An axis that fails is simply absent; the others still go in.
  if (const DescriptorRecord field = findRecord(store, kPanFieldTag, 0))
    insertPtzField(store, field, pan, frame, n);
  if (const DescriptorRecord field = findRecord(store, kTiltFieldTag, 0))
    insertPtzField(store, field, tilt, frame, n);
  if (zoomField) insertPtzField(store, zoomField, zoom, frame, n);
  if (writeChecksum) applyChecksum(store, frame, n);
  return n;
}

// Table mode: the axis of the largest magnitude (zoom wins its ties, then
// pan) and its nearest speed record, sent as the descriptor holds it.
std::int32_t encodeFromSpeedRecords(const DescriptorStore* store, std::int32_t pan,
                                    std::int32_t tilt, std::int32_t zoom, std::uint8_t* frame,
                                    std::int32_t capacity) {
  const std::int64_t p = magnitude(pan);
  const std::int64_t t = magnitude(tilt);
  const std::int64_t z = magnitude(zoom);
  DescriptorRecord r;
  if (z >= p && z >= t) r = findNearestRecord(store, kZoomSpeedTag, zoom);
  // Only one of pan and tilt is ever asked.
  if (!r)
    r = p >= t ? findNearestRecord(store, kPanSpeedTag, pan)
               : findNearestRecord(store, kTiltSpeedTag, tilt);
  return copyCommandPayload(r, frame, capacity, 1);
}

}  // namespace

int insertByteString(std::uint8_t* frame, std::int32_t length, ByteView bytes, std::uint32_t bit) {
  return orBytesAtBit(frame, length, bytes, bit);
}

int insertPtzField(const DescriptorStore* store, const DescriptorRecord& record, std::int32_t speed,
                   std::uint8_t* frame, std::int32_t length) {
  AxisField f;
  if (!readAxisField(record, speed, f)) return -1;
  if (f.inputMin == f.inputMax) return -1;
  if (insertByteString(frame, length, f.direction, f.directionBit) != 0) return -1;
  const std::int32_t y =
      scaleMagnitude(magnitude(speed), f.inputMin, f.inputMax, f.outputMin, f.outputMax);
  insertValueField(store, y, f.valueBit, f.mask, frame, length);
  return 0;
}

std::int32_t encodePtzFrame(const DescriptorStore* store, std::int32_t pan, std::int32_t tilt,
                            std::int32_t zoom, std::uint8_t* frame, std::int32_t capacity,
                            bool writeChecksum) {
  if (store == nullptr || frame == nullptr) return -1;
  if (capacity < 0) capacity = 0;
  const DescriptorRecord tmpl = findRecord(store, kFrameTemplateTag, 0);
  const DescriptorRecord zoomField = findRecord(store, kZoomFieldTag, 0);
  if (tmpl && (zoomField || pan != 0 || tilt != 0))
    return encodeFromTemplate(store, tmpl, zoomField, pan, tilt, zoom, frame, capacity,
                              writeChecksum);
  const std::int32_t n = encodeFromSpeedRecords(store, pan, tilt, zoom, frame, capacity);
  // A full stop is never lost: without a stop record it comes from the
  // template, with the stop bytes and magnitude 0 of every axis.
  if (n == -1 && tmpl && pan == 0 && tilt == 0 && zoom == 0)
    return encodeFromTemplate(store, tmpl, zoomField, 0, 0, 0, frame, capacity, writeChecksum);
  return n;
}

}  // namespace kx
