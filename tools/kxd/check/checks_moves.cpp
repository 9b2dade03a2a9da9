// Checks of pan/tilt/zoom moves: a template without axis fields makes every
// move the same frame; without a zoom field, stops and pure zoom moves come
// from the speed records, zoom speed 0 first, and a stop can leave pan and
// tilt moving. Every frame shown is the driver's encoder's.
#include <memory>
#include <optional>

#include "check/checks.h"
#include "encoding/ptz.h"
#include "format/decode.h"

namespace kxd {

namespace {

struct StoreDeleter {
  void operator()(DescriptorStore* s) const { kx::destroyStore(s); }
};
using StorePtr = std::unique_ptr<DescriptorStore, StoreDeleter>;

std::optional<Bytes> move(const DescriptorStore* store, int pan, int tilt, int zoom) {
  Bytes frame(kx::kPtzFrameCapacity);
  std::int32_t n = kx::encodePtzFrame(store, pan, tilt, zoom, frame.data(), kx::kPtzFrameCapacity);
  if (n <= 0) return std::nullopt;  // the driver sends no empty frame
  frame.resize(static_cast<std::size_t>(n));
  return frame;
}

std::string sends(const std::optional<Bytes>& frame) {
  return frame ? hex(*frame) : std::string("nothing");
}

// The stop that the template gives with every axis at speed 0: what the
// driver encodes for (0, 0, 0) when there are no speed records to ask.
std::optional<Bytes> templateStop(const Subject& s) {
  const Bytes kept = withoutTags(s, {kx::kPanSpeedTag, kx::kTiltSpeedTag, kx::kZoomSpeedTag});
  StorePtr store(kx::buildStore(kept.data(), static_cast<std::int32_t>(kept.size())));
  return move(store.get(), 0, 0, 0);
}

std::string zoomMoves(const DescriptorStore* store) {
  return "zoom in (0, 0, 1) sends " + sends(move(store, 0, 0, 1)) + ", zoom out (0, 0, -1) sends " +
         sends(move(store, 0, 0, -1));
}

bool hasAxisField(const DescriptorStore* store) {
  return kx::findRecord(store, kx::kPanFieldTag, 0) ||
         kx::findRecord(store, kx::kTiltFieldTag, 0) || kx::findRecord(store, kx::kZoomFieldTag, 0);
}

}  // namespace

void checkTemplateAxes(const Subject& s, Findings& out) {
  const DescriptorStore* store = s.store();
  const kx::DescriptorRecord tmpl = kx::findRecord(store, kx::kFrameTemplateTag, 0);
  if (!tmpl || hasAxisField(store)) return;
  out.error(s.at(tmpl), "ptz-no-axis-fields",
            "frame template without axis fields (panAxis, tiltAxis, zoomAxis): every move sends "
            "the bare template whatever its speeds, so pan left (-50, 0, 0) and pan right (50, 0, "
            "0) both send " +
                sends(move(store, -50, 0, 0)) +
                " and the driver reports each as sent; add the axis fields that put speeds and "
                "directions into the template, or leave the template out if the model makes no "
                "moves");
}

void checkMoveStops(const Subject& s, Findings& out) {
  const DescriptorStore* store = s.store();
  const kx::DescriptorRecord tmpl = kx::findRecord(store, kx::kFrameTemplateTag, 0);
  if (tmpl && !hasAxisField(store)) return;  // checkTemplateAxes reports it
  const bool zoomField = static_cast<bool>(kx::findRecord(store, kx::kZoomFieldTag, 0));
  const bool panTiltFields =
      kx::findRecord(store, kx::kPanFieldTag, 0) || kx::findRecord(store, kx::kTiltFieldTag, 0);
  const kx::DescriptorRecord zoomStop = kx::findNearestRecord(store, kx::kZoomSpeedTag, 0);
  const kx::DescriptorRecord panStop = kx::findNearestRecord(store, kx::kPanSpeedTag, 0);
  const std::optional<Bytes> stop = move(store, 0, 0, 0);

  if (tmpl && !zoomField) {
    const std::string head =
        "frame template without a zoom field: stops and pure zoom moves are encoded from the "
        "speed records (zoom speed 0 first, then pan speed 0), not from the template; ";
    const std::optional<Bytes> full = templateStop(s);
    if (zoomStop && panTiltFields && stop != full) {
      out.error(s.at(tmpl), "ptz-stop-zoom-only",
                head + "a stop (0, 0, 0) sends the zoom stop record (" + sends(stop) +
                    ") and leaves pan and tilt moving; " + zoomMoves(store) +
                    ". A zoomAxis field makes every move, stops included, come from the template");
      return;
    }
    // Without speed records every move comes from the template: a stop is
    // the template with every axis at stop, and a pure zoom move sends
    // nothing, which is what a model whose moves carry no zoom means (its
    // zoom, if it has one, goes through the zoom speed command, code 21, as
    // the host guide's recipe says). Nothing to say then.
    if (!zoomStop && !panStop && stop && stop == full) return;
    const std::string what = zoomStop  ? "the zoom stop record, "
                             : panStop ? "the pan stop record, "
                             : stop    ? "the template with every axis at stop, "
                                       : "";
    out.warning(s.at(tmpl), "ptz-no-zoom-field",
                head + "a stop (0, 0, 0) sends " + what + sends(stop) + "; " + zoomMoves(store));
    return;
  }
  if (tmpl) return;  // every move comes from the template
  const bool speedRecords = kx::findRecord(store, kx::kPanSpeedTag, 0) ||
                            kx::findRecord(store, kx::kTiltSpeedTag, 0) ||
                            kx::findRecord(store, kx::kZoomSpeedTag, 0);
  if (!speedRecords) return;
  if (!stop) {
    const SubjectRecord* first = nullptr;
    for (const SubjectRecord& r : s.records())
      if (!first && r.tag() >= kx::kPanSpeedTag && r.tag() <= kx::kZoomSpeedTag) first = &r;
    out.warning(s.at(*first), "ptz-no-stop",
                "no move stops the camera: a stop (0, 0, 0) finds neither a zoom nor a pan speed "
                "record of speed 0, so the driver sends nothing");
    return;
  }
  const bool panTiltRecords =
      kx::findRecord(store, kx::kPanSpeedTag, 0) || kx::findRecord(store, kx::kTiltSpeedTag, 0);
  if (zoomStop && panTiltRecords) {
    std::optional<Bytes> panFrame;
    if (panStop) panFrame = toBytes(panStop.payload().sub(1));
    if (panFrame != stop)
      out.warning(s.at(zoomStop), "ptz-stop-zoom-only",
                  "a stop (0, 0, 0) sends the zoom stop record (" + sends(stop) +
                      "), which the driver asks before any pan stop: pan and tilt keep moving "
                      "unless that frame stops them too");
  }
}

}  // namespace kxd
