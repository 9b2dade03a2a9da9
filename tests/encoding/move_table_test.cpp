// The compiled move form's axis tables against the encoder: the scaling walk against
// scaleMagnitude over the extremes of every range, and every entry of every
// table of random axis records against what insertPtzField writes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "descriptor/axis_field.h"
#include "descriptor/store.h"
#include "encoding/axis_record.h"
#include "encoding/compiled_frames.h"
#include "encoding/ptz.h"
#include "support/descriptor_builder.h"

using namespace kxtest;

namespace {

constexpr std::uint32_t kUntouched = 0xDEADBEEFu;

std::string rangesOf(const kx::AxisField& f) {
  return "input " + std::to_string(f.inputMin) + ".." + std::to_string(f.inputMax) + " output " +
         std::to_string(f.outputMin) + ".." + std::to_string(f.outputMax);
}

kx::AxisField ranges(int inputMin, int inputMax, int outputMin, int outputMax) {
  kx::AxisField f{};
  f.inputMin = inputMin;
  f.inputMax = inputMax;
  f.outputMin = outputMin;
  f.outputMax = outputMax;
  return f;
}

// scaleMagnitudes over count magnitudes against scaleMagnitude, and
// nothing written past them.
void expectWalkAgrees(const kx::AxisField& f, std::int32_t count) {
  std::vector<std::uint32_t> walked(static_cast<std::size_t>(count) + 1, kUntouched);
  kx::scaleMagnitudes(f, count, walked.data());
  for (std::int32_t x = 0; x < count; ++x)
    ASSERT_EQ(walked[x], static_cast<std::uint32_t>(kx::scaleMagnitude(x, f)))
        << rangesOf(f) << " magnitude " << x << " of " << count;
  ASSERT_EQ(walked[count], kUntouched) << rangesOf(f) << " count " << count;
}

// Every combination of these as the four ends: rising and falling input
// ranges, reversed output ranges, empty output ranges (range 0), runs that
// start inside, at and past the tables' magnitudes, and the 16-bit ends.
const int kEnds[] = {0, 1, 2, 63, 100, 127, 128, 129, 255, 40000, 65521, 65534, 65535};

TEST(ScaleMagnitudes, AgreeWithScaleMagnitudeOverEveryPairOfEnds) {
  for (int inputMin : kEnds)
    for (int inputMax : kEnds) {
      if (inputMin == inputMax) continue;  // no axis: never scaled
      for (int outputMin : kEnds)
        for (int outputMax : kEnds)
          for (std::int32_t count : {0, 1, 2, 129}) {
            expectWalkAgrees(ranges(inputMin, inputMax, outputMin, outputMax), count);
            if (HasFatalFailure()) return;
          }
    }
}

// Runs as long as a 16-bit range allows, where the walk's rounding would
// show first.
TEST(ScaleMagnitudes, AgreeOverWholeSixteenBitRuns) {
  const int ends[] = {0, 1, 3, 65521, 65534, 65535};
  for (int inputMin : ends)
    for (int inputMax : ends) {
      if (inputMin == inputMax) continue;
      for (int outputMin : ends)
        for (int outputMax : ends) {
          expectWalkAgrees(ranges(inputMin, inputMax, outputMin, outputMax), 65536 + 200);
          if (HasFatalFailure()) return;
        }
    }
}

TEST(ScaleMagnitudes, AgreeOnRandomRanges) {
  std::mt19937 rng(25);
  for (int n = 0; n < 20000; ++n) {
    const int small = static_cast<int>(rng() % 2);
    const auto end = [&] { return static_cast<int>(small ? rng() % 300 : rng() % 65536); };
    const kx::AxisField f = ranges(end(), end(), end(), end());
    if (f.inputMin == f.inputMax) continue;
    expectWalkAgrees(f, 129);
    if (HasFatalFailure()) return;
  }
}

// Random axis records over a random template: ranges with extremes, masks
// of every shape a plan takes (and some it does not), bit positions that
// split bytes, direction strings that do not fit.
class AxisMaker {
 public:
  explicit AxisMaker(std::uint32_t seed) : rng_(seed) {}

  int below(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }

  int end() {
    static const int kPicks[] = {0, 1, 63, 100, 127, 128, 255, 65535};
    if (below(3) == 0) return kPicks[below(8)];
    return below(4) == 0 ? below(65536) : below(200);
  }

  std::string hexBytes(int n) {
    std::string s;
    for (int k = 0; k < n; ++k) {
      static const char* kDigits = "0123456789ABCDEF";
      const int b = below(256);
      if (!s.empty()) s += ' ';
      s += kDigits[b >> 4];
      s += kDigits[b & 15];
    }
    return s;
  }

  std::string mask() {
    static const char* kMasks[] = {"FF",       "3F",    "7F",       "01",       "80",
                                   "F0",       "0F F0", "F0 0F",    "FF FF",    "07 FF",
                                   "FF FF FF", "",      "00 FF",    "FF 00",    "03 FC",
                                   "1F E0 00", "55",    "FF 00 FF", "0F 0F 0F", "FF FF FF FF FF"};
    return below(6) == 0 ? hexBytes(1 + below(3)) : kMasks[below(20)];
  }

  int bit(int frameLength) {
    const int bytes = frameLength > 0 ? frameLength : 1;
    if (below(10) == 0) return below(600);
    return 8 * below(bytes) + (below(3) == 0 ? below(8) : 0);
  }

  Bytes descriptor(bool bcd, int* templateLength) {
    *templateLength = 2 + below(12);
    Bytes out = cat({rec(1, Bytes{0x10, 0, 0x20, 0, static_cast<std::uint8_t>(bcd ? 1 : 0)}),
                     rec(4, hex(hexBytes(*templateLength)))});
    for (int tag = 48; tag <= 50; ++tag) {
      if (below(5) == 0) continue;
      int inputMin = end(), inputMax = end();
      if (inputMin == inputMax) inputMax = inputMin ^ 1;
      const Bytes a =
          axis({inputMin, inputMax, end(), end()}, bit(*templateLength), bit(*templateLength),
               mask(), hexBytes(below(3)), hexBytes(below(2)), hexBytes(below(3)));
      const Bytes r = rec(tag, a);
      out.insert(out.end(), r.begin(), r.end());
    }
    return out;
  }

 private:
  std::mt19937 rng_;
};

TEST(MoveTables, EveryEntryIsWhatTheEncoderWrites) {
  int axes = 0, bcdAxes = 0, bySize[kx::kMaxAxisBytes + 1] = {}, forms[2] = {};
  for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
    AxisMaker maker(seed);
    const bool bcd = seed % 3 == 0;
    int length = 0;
    const StorePtr store = makeStore(maker.descriptor(bcd, &length));
    ASSERT_NE(store, nullptr);
    ASSERT_NE(store->moves, nullptr);
    const kx::MoveForm& move = store->moves->form;
    if (!move.compiled) continue;
    ASSERT_EQ(move.length, static_cast<std::uint32_t>(length));
    for (int a = 0; a < 3; ++a) {
      const kx::AxisForm& axis = move.axes[a];
      ++forms[move.wordForm];
      const kx::DescriptorRecord record = kx::findRecord(store.get(), kx::kPanFieldTag + a, 0);
      ++bySize[axis.count];
      if (axis.count > 0) {
        ++axes;
        bcdAxes += bcd;
      }
      for (int k = 0; k < axis.count; ++k) ASSERT_LT(axis.at[k], length) << "seed " << seed;
      for (std::int32_t speed = -kx::kAxisTableTop; speed <= kx::kAxisTableTop; ++speed) {
        std::uint8_t encoded[kx::kPtzFrameCapacity] = {};
        if (record) kx::insertPtzField(store.get(), record, speed, encoded, length);
        // The axis alone as the compiled move writes it.
        std::uint8_t compiled[kx::kPtzFrameCapacity] = {};
        const std::uint8_t* entry = kx::axisEntry(axis, speed);
        for (int k = 0; k < axis.count; ++k) compiled[axis.at[k]] = entry[k];
        for (int at = 0; at < length; ++at)
          ASSERT_EQ(compiled[at], encoded[at])
              << "seed " << seed << " axis " << a << " speed " << speed << " byte " << at;
      }
    }
  }
  // Tables of every entry size, with and without BCD, were compared.
  EXPECT_GT(axes, 3000);
  EXPECT_GT(bcdAxes, 800);
  for (int n = 1; n <= kx::kMaxAxisBytes; ++n) EXPECT_GT(bySize[n], 50) << n << "-byte entries";
  EXPECT_GT(forms[0], 1000);  // the byte form
  if (kx::kWordForms)
    EXPECT_GT(forms[1], 1000);  // the word form
  else
    EXPECT_EQ(forms[1], 0);  // a 32-bit host builds every frame byte by byte
}

}  // namespace
