// Every call that sends a ready-made frame, tried once through the driver's
// encoders when the descriptor is loaded: the records of the numbered tags
// by position, the first record of each fixed tag, each distinct speed of
// each speed tag, and each pan, tilt and zoom speed as a move.
#include "simulate/known_frames.h"

#include <algorithm>

#include "descriptor/command_classes.h"
#include "encoding/command.h"
#include "encoding/ptz.h"
#include "simulate/address_field.h"

namespace kxsim {

namespace {

kxd::Bytes encodedCommand(const DescriptorStore* store, int code, int argument) {
  std::uint8_t frame[kx::kCommandFrameCapacity];
  const std::int32_t n = kx::encodeCommand(store, code, argument, frame, kx::kCommandFrameCapacity);
  return n > 0 ? kxd::Bytes(frame, frame + n) : kxd::Bytes();
}

kxd::Bytes encodedMove(const DescriptorStore* store, int pan, int tilt, int zoom) {
  std::uint8_t frame[kx::kPtzFrameCapacity];
  const std::int32_t n = kx::encodePtzFrame(store, pan, tilt, zoom, frame, kx::kPtzFrameCapacity);
  return n > 0 ? kxd::Bytes(frame, frame + n) : kxd::Bytes();
}

// The distinct speeds of a speed tag's records, in file order.
std::vector<int> speedsOf(const DescriptorStore* store, int tag) {
  std::vector<int> speeds;
  for (std::int32_t i = 0;; ++i) {
    kx::DescriptorRecord r = kx::findRecord(store, tag, i);
    if (!r) break;
    if (r.payload().empty()) continue;
    const int s = static_cast<std::int8_t>(r.payload().at(0));
    if (std::find(speeds.begin(), speeds.end(), s) == speeds.end()) speeds.push_back(s);
  }
  return speeds;
}

}  // namespace

KnownFrames::KnownFrames(const DescriptorStore* store) : store_(store) {
  // Numbered codes first, then fixed and speed ones: the order in which a
  // frame that several of them give lists them.
  for (int tag = 0; tag <= 255; ++tag)
    if (kx::commandClassOf(tag) == kx::CommandClass::kNumbered)
      for (std::int32_t i = 0, count = kx::countRecords(store, tag); i < count; ++i)
        add(encodedCommand(store, tag, i), Call::command(tag, i));
  for (int tag = 0; tag <= 255; ++tag)
    if (kx::commandClassOf(tag) == kx::CommandClass::kFixed && kx::hasRecord(store, tag))
      add(encodedCommand(store, tag, 0), Call::command(tag, 0));
  for (int tag = 0; tag <= 255; ++tag)
    if (kx::commandClassOf(tag) == kx::CommandClass::kSpeed)
      for (int s : speedsOf(store, tag)) add(encodedCommand(store, tag, s), Call::command(tag, s));
  for (int s : speedsOf(store, kx::kPanSpeedTag))
    add(encodedMove(store, s, 0, 0), Call::move(s, 0, 0, Call::kPan));
  for (int s : speedsOf(store, kx::kTiltSpeedTag))
    add(encodedMove(store, 0, s, 0), Call::move(0, s, 0, Call::kTilt));
  for (int s : speedsOf(store, kx::kZoomSpeedTag))
    add(encodedMove(store, 0, 0, s), Call::move(0, 0, s, Call::kZoom));
}

void KnownFrames::add(const kxd::Bytes& frame, const Call& call) {
  if (frame.empty()) return;  // the driver never sends an empty frame
  std::vector<Entry>& entries = byLength_[static_cast<std::int32_t>(frame.size())];
  for (Entry& e : entries) {
    if (e.frame != frame) continue;
    if (std::find(e.calls.begin(), e.calls.end(), call) == e.calls.end()) e.calls.push_back(call);
    return;
  }
  entries.push_back(Entry{frame, {call}});
}

void KnownFrames::match(const std::uint8_t* frame, std::int32_t length, const kxd::Bytes& mask,
                        std::vector<Call>& calls) const {
  auto it = byLength_.find(length);
  if (it == byLength_.end()) return;
  kxd::Bytes sent;
  for (const Entry& e : it->second) {
    sent = e.frame;
    addressFrame(store_, sent.data(), length, mask);
    if (std::equal(sent.begin(), sent.end(), frame))
      calls.insert(calls.end(), e.calls.begin(), e.calls.end());
  }
}

void KnownFrames::shapes(std::vector<FrameShape>& out) const {
  for (const auto& [length, entries] : byLength_)
    for (const Entry& e : entries)
      out.push_back(FrameShape{e.frame, kxd::Bytes(e.frame.size(), 0)});
}

bool KnownFrames::all(bool (*test)(const std::uint8_t*, std::size_t)) const {
  for (const auto& [length, entries] : byLength_)
    for (const Entry& e : entries)
      if (!test(e.frame.data(), e.frame.size())) return false;
  return true;
}

std::vector<std::int32_t> KnownFrames::lengths() const {
  std::vector<std::int32_t> out;
  for (const auto& [length, entries] : byLength_) out.push_back(length);
  return out;
}

}  // namespace kxsim
