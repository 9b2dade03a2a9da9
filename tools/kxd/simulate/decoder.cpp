// One frame against everything the descriptor can send: ready-made frames,
// parametrised commands and template moves, at the device's address (or at
// each address the frame may carry), then the diagnoses of a frame that
// none of them gives.
#include "simulate/decoder.h"

#include <algorithm>

#include "descriptor/command_classes.h"
#include "descriptor/settings_record.h"
#include "encoding/settings.h"
#include "instance/host_codes.h"

namespace kxsim {

namespace {

// The order in which the calls of one frame are offered, likeliest first:
// moves, then fixed, speed, numbered and parametrised commands, and panel
// button commands last, whose frames mostly repeat another command's. A
// numbered command read through its value field comes before one of its
// records: the field gives the host's number (VISCA's first memory record
// is "exec 102 0", and preset 0 is no preset; the field reads it as
// "exec 102 1", the host's preset 1).
int rank(const Call& call) {
  if (call.isMove()) return 0;
  if (call.code == kxd::kButtonCode) return 6;
  switch (kx::commandClassOf(call.code)) {
    case kx::CommandClass::kFixed: return 1;
    case kx::CommandClass::kSpeed: return 2;
    case kx::CommandClass::kNumbered: return call.fieldNumber ? 3 : 4;
    case kx::CommandClass::kParametrised: return 5;
    default: return 7;
  }
}

constexpr std::int32_t kLongestFrame = 128;  // the driver's command frame buffer

}  // namespace

const char* statusName(Decoding::Status status) {
  switch (status) {
    case Decoding::Status::ok: return "ok";
    case Decoding::Status::badChecksum: return "bad checksum";
    case Decoding::Status::otherAddress: return "other address";
    default: return "unknown";
  }
}

FrameDecoder::FrameDecoder(const DescriptorStore* store, std::optional<std::int32_t> address)
    : store_(store),
      address_(address),
      addressField_(store),
      known_(store),
      values_(store),
      moves_(store),
      filter_(filterFor(store, addressField_, known_, values_, moves_)) {
  if (address_ && addressField_.present()) ownMask_ = addressField_.mask(*address_);
  std::vector<std::int32_t> all = known_.lengths();
  for (std::int32_t n : values_.lengths()) all.push_back(n);
  if (moves_.length() > 0) all.push_back(moves_.length());
  for (std::int32_t n : all)
    if (n > 0 && n <= kLongestFrame &&
        std::find(lengths_.begin(), lengths_.end(), n) == lengths_.end())
      lengths_.push_back(n);
  std::sort(lengths_.rbegin(), lengths_.rend());
}

std::vector<Call> FrameDecoder::match(const std::uint8_t* frame, std::int32_t length,
                                      const kxd::Bytes& mask) const {
  std::vector<Call> found;
  known_.match(frame, length, mask, found);
  values_.match(frame, length, mask, found);
  if (std::optional<Call> move = moves_.match(frame, length, mask)) found.push_back(*move);
  std::vector<Call> calls;
  bool haveMove = false;
  for (const Call& c : found) {
    // One move stands for all the moves a frame gives.
    if (c.isMove() && haveMove) continue;
    haveMove = haveMove || c.isMove();
    if (std::find(calls.begin(), calls.end(), c) == calls.end()) calls.push_back(c);
  }
  std::stable_sort(calls.begin(), calls.end(),
                   [](const Call& a, const Call& b) { return rank(a) < rank(b); });
  return calls;
}

Decoding FrameDecoder::decodeIntact(const std::uint8_t* frame, std::int32_t length) const {
  Decoding d;
  d.frame.assign(frame, frame + length);
  if (!addressField_.present()) {
    d.calls = match(frame, length, {});
    if (!d.calls.empty()) d.status = Decoding::Status::ok;
    return d;
  }
  if (address_) {
    d.calls = match(frame, length, ownMask_);
    if (!d.calls.empty()) {
      d.status = Decoding::Status::ok;
      d.address = address_;
      return d;
    }
  }
  const Decoding::Status elsewhere =
      address_ ? Decoding::Status::otherAddress : Decoding::Status::ok;
  for (std::int32_t a : addressField_.candidates(frame, length)) {
    if (address_ && a == *address_) continue;
    d.calls = match(frame, length, addressField_.mask(a));
    if (!d.calls.empty()) {
      d.status = elsewhere;
      d.address = a;
      return d;
    }
  }
  // A host that set no address sends frames as the descriptor holds them.
  d.calls = match(frame, length, {});
  if (!d.calls.empty()) d.status = elsewhere;
  return d;
}

FrameFilter FrameDecoder::filterFor(const DescriptorStore* store, const AddressField& address,
                                    const KnownFrames& known, const ValueCommands& values,
                                    const MoveDecoder& moves) {
  // Any address ORs its mask over the block of first bytes; a checksum
  // rewrites the last byte, and a damaged one may hold anything.
  const bool checksum = kx::checksumRuleOf(store->settings).checksumClass != kx::kChecksumNone;
  FrameFilter filter(address.present() ? static_cast<std::size_t>(address.blockLength()) : 0,
                     checksum);
  std::vector<FrameShape> shapes;
  known.shapes(shapes);
  values.shapes(shapes);
  moves.shapes(shapes);
  for (const FrameShape& s : shapes) filter.add(s);
  return filter;
}

bool FrameDecoder::sendsOnly(bool (*test)(const std::uint8_t*, std::size_t)) const {
  const kxd::Bytes& tmpl = moves_.templateFrame();
  return !lengths_.empty() && known_.all(test) && (tmpl.empty() || test(tmpl.data(), tmpl.size()));
}

Decoding FrameDecoder::decode(const std::uint8_t* frame, std::size_t length) const {
  if (!mayDecode(frame, length)) {
    Decoding d;
    d.frame.assign(frame, frame + length);
    return d;  // unknown, as the whole decoding would find
  }
  return decodeUnfiltered(frame, length);
}

Decoding FrameDecoder::decodeUnfiltered(const std::uint8_t* frame, std::size_t length) const {
  if (length == 0 || length > static_cast<std::size_t>(kLongestFrame)) {
    Decoding d;
    d.frame.assign(frame, frame + length);
    return d;  // no frame of the driver's is this long
  }
  const std::int32_t n = static_cast<std::int32_t>(length);
  Decoding d = decodeIntact(frame, n);
  if (d.status != Decoding::Status::unknown) return d;
  // Damaged on the line? The same bytes with the checksum the settings give.
  kxd::Bytes mended(frame, frame + n);
  if (kx::applyChecksum(store_, mended.data(), n) == 0 && mended.back() != frame[n - 1]) {
    Decoding m = decodeIntact(mended.data(), n);
    if (m.status != Decoding::Status::unknown) {
      m.status = Decoding::Status::badChecksum;
      m.expectedChecksum = mended.back();
      m.frame.assign(frame, frame + n);
      return m;
    }
  }
  return d;
}

}  // namespace kxsim
