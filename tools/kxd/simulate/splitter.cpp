// The stream split: longest intact frame first, then the longest damaged
// one, else skip a byte. Runs of skipped bytes are reported as one item.
#include "simulate/splitter.h"

namespace kxsim {

void FrameSplitter::feed(const std::uint8_t* bytes, std::size_t count) {
  buffer_.insert(buffer_.end(), bytes, bytes + count);
}

std::vector<StreamItem> FrameSplitter::take(bool end) {
  std::vector<StreamItem> items;
  const std::vector<std::int32_t>& lengths = decoder_.frameLengths();
  const std::size_t longest = lengths.empty() ? 0 : static_cast<std::size_t>(lengths.front());
  std::size_t at = 0;
  kxd::Bytes skipped;
  auto flushSkipped = [&] {
    if (skipped.empty()) return;
    StreamItem item;
    item.skipped = true;
    item.skippedBytes.swap(skipped);
    items.push_back(std::move(item));
    skipped.clear();
  };
  while (at < buffer_.size()) {
    const std::size_t left = buffer_.size() - at;
    if (!end && left < longest) break;  // a longer frame may still be arriving
    std::optional<Decoding> intact;
    std::optional<Decoding> damaged;
    for (std::int32_t n : lengths) {
      if (static_cast<std::size_t>(n) > left) continue;
      if (!decoder_.mayDecode(buffer_.data() + at, static_cast<std::size_t>(n))) continue;
      Decoding d = decoder_.decode(buffer_.data() + at, static_cast<std::size_t>(n));
      if (d.status == Decoding::Status::ok) {
        intact = std::move(d);
        break;
      }
      if (d.damaged() && !damaged) damaged = std::move(d);
    }
    std::optional<Decoding>& found = intact ? intact : damaged;
    if (!found) {
      skipped.push_back(buffer_[at++]);
      continue;
    }
    flushSkipped();
    at += found->frame.size();
    StreamItem item;
    item.decoding = std::move(*found);
    items.push_back(std::move(item));
  }
  flushSkipped();
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(at));
  return items;
}

}  // namespace kxsim
