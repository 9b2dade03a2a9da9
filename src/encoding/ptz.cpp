// The pan/tilt/zoom encoder: the choice between template and table mode,
// and the axis field records of template mode. Speeds are signed 32-bit;
// their magnitudes and the scaling are worked in 64 bits so that every
// speed has a defined result.
#include "encoding/ptz.h"

#include "descriptor/axis_field.h"
#include "encoding/bits.h"
#include "encoding/command.h"
#include "encoding/settings.h"

namespace kx {
namespace {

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
  const std::int64_t p = speedMagnitude(pan);
  const std::int64_t t = speedMagnitude(tilt);
  const std::int64_t z = speedMagnitude(zoom);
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
  if (!readAxisField(record, f)) return -1;
  if (f.inputMin == f.inputMax) return -1;
  if (insertByteString(frame, length, f.directions[directionOf(speed)], f.directionBit) != 0)
    return -1;
  const std::int32_t y = scaleMagnitude(speedMagnitude(speed), f);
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
