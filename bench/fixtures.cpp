// Benchmark fixtures.
#include "fixtures.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "scratch.h"

namespace kxbench {
namespace {

// The length goes into a single byte, so a payload may hold at most 255 bytes; a longer one would
// make every reader step to the wrong next record.
void append(Bytes& out, int tag, const Bytes& payload) {
  out.push_back(static_cast<std::uint8_t>(tag));
  out.push_back(static_cast<std::uint8_t>(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
}

// An axis field: input 0..100 scaled to 0..63 at valueBit, direction
// bytes at bit 24.
Bytes axis(int valueBit, std::uint8_t negative, std::uint8_t positive) {
  return {0x00,     0x00, 0x00, 0x64,    0x00,
          0x00,     0x00, 0x3F, 0x00,    static_cast<std::uint8_t>(valueBit),
          0x00,     0x18, 0x01, 0xFF,    0x01,
          negative, 0x00, 0x01, positive};
}

}  // namespace

Bytes pelcoStyleDescriptor(std::size_t paddedSize, bool moveTemplate, const std::string& name) {
  Bytes used;
  append(used, 1, {0x10, 0x00, 0x20, 0x00, 0x00});              // sum of bytes 1..5
  append(used, 64, {0x0F, 0xF0, 0x00, 0xFF});                   // address on byte 1
  append(used, 3, {0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});  // numbered: stop
  append(used, 3, {0xFF, 0x00, 0x00, 0x02, 0x20, 0x00, 0x22});  // numbered: right
  // Seven records in rising order, which the benchmarks' own speed table has to match. Speed -60
  // is stored as 0xC4 with direction 4 and magnitude 60; speed 0 takes direction 2.
  for (int s = -60; s <= 60; s += 20)                           // speed records
    append(
        used, 16,
        {static_cast<std::uint8_t>(s), 0xFF, 0x00, 0x00, static_cast<std::uint8_t>(s < 0 ? 4 : 2),
         static_cast<std::uint8_t>(s < 0 ? -s : s), 0x00, 0x00});
  append(used, 32, {0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});   // fixed: stop
  append(used, 102, {0xFF, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00});  // go to preset
  append(used, 70, {0x00, 0x08, 0xFF});                           // its value field
  if (moveTemplate) {
    append(used, 4, {0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    // Value bit 16 puts the pan speed in frame byte 4 and value bit 8 puts the tilt speed in byte
    // 5, while both directions share byte 3, so their bits must not overlap.
    append(used, 48, axis(16, 0x04, 0x02));
    append(used, 49, axis(8, 0x10, 0x08));
  }
  Bytes out;
  out.push_back(0);
  // The count includes the closing zero byte: "Bench" gives 6.
  out.push_back(static_cast<std::uint8_t>(name.size() + 1));
  for (char c : name) out.push_back(static_cast<std::uint8_t>(c));
  out.push_back(0);
  while (out.size() + used.size() + 102 <= paddedSize) append(out, kPaddingTag, Bytes(100, 0xA5));
  // Each padding record takes 102 bytes, and padding stops before one would overshoot. With the
  // defaults and paddedSize 1024, 8 name bytes, 175 used bytes and 8 padding records make 999. A
  // size too small for the used records gets no padding and a longer result.
  out.insert(out.end(), used.begin(), used.end());
  return out;
}

std::string checkPadding(const Bytes& d, std::size_t paddedSize) {
  // Adding 102 on the left, not subtracting it on the right, keeps a small paddedSize from
  // wrapping below zero.
  if (d.size() > paddedSize || d.size() + 102 < paddedSize)
    return "descriptor of " + std::to_string(d.size()) + " bytes for " + std::to_string(paddedSize);
  // The short header form only: the fixture writes no other.
  std::size_t at = 0;
  int records = 0;
  bool used = false;
  while (at < d.size()) {
    // The header test comes first, so the length byte is read only when it exists.
    if (at + 2 > d.size() || at + 2 + d[at + 1] > d.size()) return "cut record";
    const int tag = d[at];
    if (records == 0 && tag != 0) return "no name record first";
    if (records > 0 && tag == kPaddingTag && used) return "padding after a used record";
    // The name record is left out here, or the first padding record would already count as
    // misplaced.
    if (records > 0 && tag != kPaddingTag) used = true;
    at += 2u + d[at + 1];
    ++records;
  }
  return used ? "" : "no used records";
}

Bytes panelDescriptor(int elements) {
  Bytes out;
  out.push_back(0);
  out.push_back(6);
  for (char c : std::string("Panel")) out.push_back(static_cast<std::uint8_t>(c));
  out.push_back(0);
  append(out, 1, {0x10, 0x00, 0x20, 0x00, 0x00});
  append(out, 13, {'s', 'e', 'r', 'i', 'a', 'l', ':', '9', '6', '0', '0'});
  for (int i = 0; i < elements; ++i) {
    // The element number is cut to one byte, so element 256 sends 0 again.
    append(out, 104, {0xFF, 0x01, 0x00, 0x09, 0x00, static_cast<std::uint8_t>(i), 0x00});
    const std::uint8_t kind = i < 2 ? 24 : 32;
    // Sixteen elements fill a row: element 17 lands in column 1, row 1, with icon "b7".
    append(out, 10,
           {static_cast<std::uint8_t>(i % 16), static_cast<std::uint8_t>(i / 16), 0x00, kind, 'b',
            static_cast<std::uint8_t>('0' + i % 10)});
  }
  return out;
}

Directory::Directory(std::size_t count, const Bytes& descriptor) {
  // The folder must exist before write opens files in it.
  make();
  for (std::size_t i = 0; i < count; ++i) write(i, descriptor);
}

Directory::Directory(const std::vector<Bytes>& descriptors) {
  make();
  for (std::size_t i = 0; i < descriptors.size(); ++i) write(i, descriptors[i]);
}

void Directory::make() {
  // Inside the run's scratch folder, which the waiting parent removes.
  static int made = 0;
  // The counter only grows, so a later Directory gets a new name even after an earlier one is
  // removed.
  path_ = scratchRoot() + "/dir" + std::to_string(made++);
  std::filesystem::create_directory(path_);
}

void Directory::write(std::size_t i, const Bytes& descriptor) const {
  std::ofstream out(path_ + "/model" + std::to_string(i) + ".kxd", std::ios::binary);
  out.write(reinterpret_cast<const char*>(descriptor.data()),
            static_cast<std::streamsize>(descriptor.size()));
}

Directory::~Directory() {
  // With an error code, remove_all reports a failed removal there instead of throwing out of the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace kxbench
