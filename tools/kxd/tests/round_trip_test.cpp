// compile(decompile(x)) == x: over the samples, over hand-picked awkward
// descriptors, and over 10,000 generated ones.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "format/compile.h"
#include "format/decode.h"
#include "format/encode.h"
#include "format/view.h"
#include "generator.h"

namespace {

using kxd::Bytes;

kxd::ParseContext context() {
  return {"decompiled.yaml", ""};
}

// Turns a case's hex text into bytes. The text must be well-formed hex, since the result is
// dereferenced without a look at the error. Empty text has to give no bytes, which the case "empty
// file" relies on.
Bytes hex(const std::string& text) {
  std::string error;
  return *kxd::parseHex(text, &error);
}

TEST(RoundTrip, EverySampleCompilesAndComesBackByteForByte) {
  int samples = 0;
  for (const auto& entry : std::filesystem::directory_iterator(KXD_SAMPLES_DIR)) {
    if (entry.path().extension() != ".yaml") continue;
    ++samples;
    Bytes bytes = kxd::compileFile(entry.path().string());
    std::string source = kxd::decompile(bytes);
    EXPECT_EQ(kxd::compileSource(source, context()), bytes) << entry.path() << "\n" << source;
    // Samples use only the typed record kinds.
    EXPECT_EQ(source.find("raw:"), std::string::npos) << source;
  }
  // Without this count the test would pass on a folder that holds no .yaml file, as the loop would
  // check nothing.
  EXPECT_GT(samples, 0);
}

struct AwkwardCase {
  const char* label;
  const char* descriptorHex;
};

// Must stay in the namespace of its type, because gtest finds it by argument-dependent lookup.
// Without it a failure would show the struct as raw bytes, mere pointers.
void PrintTo(const AwkwardCase& c, std::ostream* os) {
  *os << c.label;
}

class AwkwardDescriptor : public ::testing::TestWithParam<AwkwardCase> {};

TEST_P(AwkwardDescriptor, ComesBackByteForByte) {
  Bytes bytes = hex(GetParam().descriptorHex);
  std::string source = kxd::decompile(bytes);
  EXPECT_EQ(kxd::compileSource(source, context()), bytes) << source;
}

// A record is a tag, a length and a payload. In "03 80 00 01 55 04 00", 80 marks the long header,
// 00 01 is the length, 55 the payload, and 04 00 a second, empty record. In "00 02 41 00 03 05 01
// 02" the last record declares five bytes but has two.
INSTANTIATE_TEST_SUITE_P(
    Cases, AwkwardDescriptor,
    ::testing::Values(
        AwkwardCase{"empty file", ""},
        AwkwardCase{"long header on a one-byte payload", "03 80 00 01 55 04 00"},
        AwkwardCase{"long header on an empty payload", "20 80 00 00"},
        AwkwardCase{"unknown tags", "02 01 AA FF 00 7E 02 01 02"},
        AwkwardCase{"settings with a reserved byte set", "01 05 10 01 20 00 00"},
        AwkwardCase{"settings of four bytes", "01 04 10 00 20 00"},
        AwkwardCase{"settings with value flag bits beyond BCD", "01 05 10 00 20 00 03"},
        AwkwardCase{"speed record without its speed byte", "10 00"},
        AwkwardCase{"address record with bits 4 to 6 set", "40 03 7F F8 FF"},
        AwkwardCase{"value field of one byte", "46 01 80"},
        AwkwardCase{"axis field whose counts overrun",
                    "30 0E 00 00 00 64 00 00 00 3F 00 08 00 00 05 3F"},
        AwkwardCase{"axis field with bytes left over",
                    "30 11 00 00 00 64 00 00 00 3F 00 08 00 00 00 00 00 00 EE"},
        AwkwardCase{"element with unread flag bits", "0A 04 00 00 24 01"},
        AwkwardCase{"element of three bytes", "0A 03 00 00 00"},
        AwkwardCase{"element text of zero and high bytes", "0A 08 01 02 10 01 00 41 E9 0D"},
        AwkwardCase{"preset count of three bytes", "56 03 00 01 02"},
        AwkwardCase{"model name without zero, with CR LF", "00 04 41 0D 0A 42"},
        AwkwardCase{"lone tag byte at the end", "04 00 07"},
        AwkwardCase{"long header cut after two bytes", "04 00 07 80"},
        AwkwardCase{"long header cut after three bytes", "07 81 00"},
        AwkwardCase{"payload shorter than declared", "00 02 41 00 03 05 01 02"},
        AwkwardCase{"cut record that looks like a long one", "03 80 00 02 55"}),
    [](const auto& info) {
      // gtest accepts only letters, digits and underscores here, and names must be unique, so two
      // labels must not differ in punctuation alone.
      std::string name;
      for (char c : std::string(info.param.label))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(RoundTrip, TenThousandGeneratedDescriptors) {
  // The constant seed means the test asks for the same sequence in each run, so the index in a
  // failure message can be used to get back to that descriptor.
  kxdtest::DescriptorGenerator generator(20260101);
  std::set<int> tags;
  std::set<std::string> kinds;
  int longShort = 0, tails = 0, failures = 0;
  // Stops at the fifth failure, since each one prints a whole source. The coverage checks after
  // the loop may then fail as well, simply because fewer descriptors were seen.
  for (int i = 0; i < 10000 && failures < 5; ++i) {
    Bytes bytes = generator.next();
    std::string source = kxd::decompile(bytes);
    Bytes again;
    // An exception is turned into a failure of this one descriptor, so the rest still run. Its
    // records are then left out of the coverage counts.
    try {
      again = kxd::compileSource(source, context());
    } catch (const std::exception& e) {
      ADD_FAILURE() << "descriptor " << i << " does not compile back: " << e.what() << "\n"
                    << source;
      ++failures;
      continue;
    }
    if (again != bytes) {
      ADD_FAILURE() << "descriptor " << i << " changed\n  was " << kxd::formatHex(bytes)
                    << "\n  now " << kxd::formatHex(again) << "\n"
                    << source;
      ++failures;
    }
    for (const kxd::Record& r : kxd::decodeDescriptor(bytes)) {
      kinds.insert(kxd::viewOf(r.body).kind);
      // A tail is loose bytes with no tag or header, so it counts as a kind but must not reach the
      // tag and header counts.
      if (std::holds_alternative<kxd::Tail>(r.body)) {
        ++tails;
        continue;
      }
      tags.insert(kxd::encodeBody(r.body).tag);
      longShort += r.header == kxd::HeaderForm::longForm;
    }
  }
  // The generator reached what it is for: every tag, every source kind, the
  // long header on short payloads and cut records.
  EXPECT_EQ(tags.size(), 256u);
  // Derived from the variant, so a new alternative raises the expected count and the generator
  // must then produce it too.
  EXPECT_EQ(kinds.size(), std::variant_size_v<kxd::RecordBody> + 2)  // three axis kinds
      << [&] {
           std::string s;
           for (const auto& k : kinds) s += k + " ";
           return s;
         }();
  EXPECT_GT(longShort, 0);
  EXPECT_GT(tails, 0);
}

}  // namespace
