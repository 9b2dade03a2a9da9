// Descriptors and directories that the benchmarks run on: a Pelco-D style
// model padded to a given size with records the commands never use.
#ifndef KXDLL_BENCH_FIXTURES_H
#define KXDLL_BENCH_FIXTURES_H

#include <cstdint>
#include <string>
#include <vector>

namespace kxbench {

using Bytes = std::vector<std::uint8_t>;

// The model's records after padding records (tag 200) that bring the whole
// descriptor to about paddedSize bytes; the used records come last.
// With moveTemplate, moves use a frame template with pan and tilt axes;
// without it, the pan speed records (table mode).
// The model's name is name (at most 30 characters).
Bytes pelcoStyleDescriptor(std::size_t paddedSize, bool moveTemplate = true,
                           const std::string& name = "Bench");

// The tag of the padding records.
constexpr int kPaddingTag = 200;

// Empty when descriptor is laid out as the benchmarks need: between
// paddedSize - 102 and paddedSize bytes, its name record first, then every
// padding record, then the used records, none of them cut. Otherwise what
// is wrong.
std::string checkPadding(const Bytes& descriptor, std::size_t paddedSize);

// Model "Panel": elements buttons, each after its own button command, the
// first two a radio group.
Bytes panelDescriptor(int elements);

// A fresh directory in the run's scratch folder holding count descriptor
// files, removed when the object goes (and with the folder at the end).
class Directory {
 public:
  Directory(std::size_t count, const Bytes& descriptor);
  // One file per descriptor, in this order.
  explicit Directory(const std::vector<Bytes>& descriptors);
  ~Directory();
  const std::string& path() const { return path_; }

 private:
  void make();
  void write(std::size_t i, const Bytes& descriptor) const;
  std::string path_;
};

}  // namespace kxbench

#endif
