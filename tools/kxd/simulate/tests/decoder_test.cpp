// Frames in, calls out: each record class, BCD and one-based values,
// address masks, checksum forms, and damaged frames told apart from
// unknown ones.
#include "simulate/decoder.h"

#include <gtest/gtest.h>

#include "fixture.h"
#include "simulate/device_state.h"
#include "simulate/reporter.h"
#include "sources.h"

namespace {

using kxsim::Decoding;
using kxsimtest::hex;
using Status = Decoding::Status;

constexpr int kNone = -1;

std::string callList(const Decoding& d) {
  std::string s;
  for (const kxsim::Call& c : d.calls) s += (s.empty() ? "" : ", ") + kxsim::formatCall(c);
  return s;
}

struct Case {
  const char* label;
  const char* source;
  int configured;  // the device's address, kNone for any
  const char* frame;
  Status status;
  const char* calls;  // every call, in order
  int address;        // the address decoded, kNone when frames carry none
  int expectedChecksum = kNone;
};

const Case kCases[] = {
    {"first numbered record", kxsimtest::kNumbered, kNone, "31", Status::ok, "exec 3 0", kNone},
    {"second numbered record", kxsimtest::kNumbered, kNone, "32 33", Status::ok, "exec 3 1", kNone},
    {"multiplexer record", kxsimtest::kNumbered, kNone, "B0 02", Status::ok, "exec 101 1", kNone},
    {"two buttons share a frame", kxsimtest::kNumbered, kNone, "A0 00", Status::ok,
     "exec 104 1, exec 104 3", kNone},
    {"button record", kxsimtest::kNumbered, kNone, "C0 02", Status::ok, "exec 104 2", kNone},
    {"fixed record", kxsimtest::kNumbered, kNone, "D1 33", Status::ok, "exec 33 0", kNone},
    {"second fixed record is never sent", kxsimtest::kNumbered, kNone, "D2 33", Status::unknown, "",
     kNone},
    {"negative speed", kxsimtest::kNumbered, kNone, "F1 01", Status::ok, "exec 19 -50", kNone},
    {"positive speed", kxsimtest::kNumbered, kNone, "F1 02", Status::ok, "exec 19 50", kNone},
    {"second record of a speed is never sent", kxsimtest::kNumbered, kNone, "F1 03",
     Status::unknown, "", kNone},
    {"unknown byte", kxsimtest::kNumbered, kNone, "99", Status::unknown, "", kNone},

    {"preset beyond the records", kxsimtest::kPelco, 1, "FF 01 00 07 00 05 0D", Status::ok,
     "exec 102 5, exec 70 5", 1},
    {"preset record and value 0 alike", kxsimtest::kPelco, 1, "FF 01 00 07 00 00 08", Status::ok,
     "exec 102 0, exec 70 0", 1},
    {"set preset", kxsimtest::kPelco, 1, "FF 01 00 03 00 0C 10", Status::ok,
     "exec 103 12, exec 71 12", 1},
    {"pan left and tilt up, tilt read as the lowest speed of its step", kxsimtest::kPelco, 1,
     "FF 01 00 0C 1F 0F 3B", Status::ok, "ptz -50 24 0", 1},
    {"full pan right", kxsimtest::kPelco, 1, "FF 01 00 02 3F 00 42", Status::ok, "ptz 100 0 0", 1},
    {"stop is a move and the stop command", kxsimtest::kPelco, 1, "FF 01 00 00 00 00 01",
     Status::ok, "ptz 0 0 0, exec 32 0", 1},
    {"zoom without speeds reads as full speed", kxsimtest::kPelco, 1, "FF 01 00 20 00 00 21",
     Status::ok, "ptz 0 0 100", 1},
    {"pan left with zoom wide", kxsimtest::kPelco, 1, "FF 01 00 44 0A 00 4F", Status::ok,
     "ptz -16 0 -100", 1},
    {"bad checksum", kxsimtest::kPelco, 1, "FF 01 00 07 00 05 0E", Status::badChecksum,
     "exec 102 5, exec 70 5", 1, 0x0D},
    {"another device's frame", kxsimtest::kPelco, 1, "FF 02 00 07 00 05 0E", Status::otherAddress,
     "exec 102 5, exec 70 5", 2},
    {"another device's frame, damaged", kxsimtest::kPelco, 1, "FF 02 00 07 00 05 0F",
     Status::badChecksum, "exec 102 5, exec 70 5", 2, 0x0E},
    {"cut frame", kxsimtest::kPelco, 1, "FF 01 00 07 00 05", Status::unknown, "", kNone},
    {"a bit the device never sets", kxsimtest::kPelco, 1, "FF 01 00 80 00 00 81", Status::unknown,
     "", kNone},
    {"address read from the frame", kxsimtest::kPelco, kNone, "FF 02 00 07 00 05 0E", Status::ok,
     "exec 102 5, exec 70 5", 2},
    {"address 0", kxsimtest::kPelco, kNone, "FF 00 00 07 00 05 0C", Status::ok,
     "exec 102 5, exec 70 5", 0},
    {"address 255", kxsimtest::kPelco, kNone, "FF FF 00 07 00 05 0B", Status::ok,
     "exec 102 5, exec 70 5", 255},

    {"one-based BCD value and address", kxsimtest::kBcd, 12, "A0 11 11", Status::ok,
     "exec 102 12, exec 70 12", 12},
    {"value 0 of a one-based BCD field", kxsimtest::kBcd, 12, "A0 FF 11", Status::ok, "exec 70 0",
     12},
    {"three BCD digits do not fit", kxsimtest::kBcd, 12, "A0 99 11", Status::ok,
     "exec 102 100, exec 70 100", 12},
    // The field gives the host's number: preset 1 is the protocol's 0.
    {"the record and value 1 alike, the field's reading first", kxsimtest::kBcd, 12, "A0 00 11",
     Status::ok, "exec 102 1, exec 102 0, exec 70 1", 12},
    {"not a BCD digit", kxsimtest::kBcd, 12, "A0 1A 11", Status::unknown, "", kNone},
    {"one-based BCD address read from the frame", kxsimtest::kBcd, kNone, "A0 11 09", Status::ok,
     "exec 102 12, exec 70 12", 10},

    {"table pan step", kxsimtest::kTable, kNone, "E0 02 1E", Status::ok, "ptz 30 0 0, exec 16 30",
     kNone},
    {"table pan stop", kxsimtest::kTable, kNone, "E0 00 00", Status::ok, "ptz 0 0 0, exec 16 0",
     kNone},
    {"table tilt step", kxsimtest::kTable, kNone, "E0 08 32", Status::ok, "ptz 0 50 0, exec 17 50",
     kNone},
    {"table zoom wide", kxsimtest::kTable, kNone, "E0 40 00", Status::ok,
     "ptz 0 0 -100, exec 18 -100", kNone},
    {"table frame with a changed byte", kxsimtest::kTable, kNone, "E0 02 1F", Status::unknown, "",
     kNone},

    {"nibble address", kxsimtest::kNibbleAddress, kNone, "81 01 04 38 02 FF", Status::ok,
     "exec 33 0", 1},
    {"nibble address 7, shorter frame", kxsimtest::kNibbleAddress, kNone, "87 01 06 01 FF",
     Status::ok, "exec 32 0", 7},
    {"nibble address of another device", kxsimtest::kNibbleAddress, 1, "83 01 06 01 FF",
     Status::otherAddress, "exec 32 0", 3},
    {"nine-bit address beyond the usual range", kxsimtest::kWideAddress, kNone, "01 FF C0",
     Status::ok, "exec 33 0", 511},
    {"nine-bit address 5", kxsimtest::kWideAddress, 5, "00 05 C0", Status::ok, "exec 33 0", 5},
    {"nine-bit address of another device", kxsimtest::kWideAddress, 5, "00 06 C0",
     Status::otherAddress, "exec 33 0", 6},
};

TEST(Decoder, FramesOfEveryRecordClass) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    kxsimtest::StorePtr store = kxsimtest::storeFromSource(c.source);
    const std::optional<std::int32_t> configured =
        c.configured == kNone ? std::nullopt : std::optional<std::int32_t>(c.configured);
    const kxsim::FrameDecoder decoder(store.get(), configured);
    const Decoding d = decoder.decode(hex(c.frame));
    EXPECT_EQ(kxsim::statusName(d.status), std::string(kxsim::statusName(c.status)));
    EXPECT_EQ(callList(d), c.calls);
    EXPECT_EQ(d.address.value_or(kNone), c.address);
    EXPECT_EQ(d.expectedChecksum, c.expectedChecksum);
    EXPECT_EQ(d.frame, hex(c.frame));
  }
}

// The settings of the checksum rows over one frame: template 90 20 30 00,
// value 5 into byte 2 (code 65).
std::string checksumSource(const std::string& settings) {
  return "records:\n  - name: \"Sum\\0\"\n  - settings: " + settings +
         "\n  - template: {code: 65, frame: \"90 20 30 00\"}\n"
         "  - value: {code: 65, bit: 8, mask: \"FF\"}\n";
}

struct ChecksumCase {
  const char* settings;
  const char* frame;
  Status status;
  int expectedChecksum;
};

const ChecksumCase kChecksumCases[] = {
    {"{checksum: xor}", "90 20 35 85", Status::ok, kNone},
    {"{checksum: xor}", "90 20 35 86", Status::badChecksum, 0x85},
    {"{checksum: xor, form: invert}", "90 20 35 7A", Status::ok, kNone},
    {"{checksum: xor, form: invert}", "90 20 35 85", Status::badChecksum, 0x7A},
    {"{checksum: sum, form: negate}", "90 20 35 1B", Status::ok, kNone},
    {"{checksum: sum, clearBit7: true}", "90 20 35 65", Status::ok, kNone},
    {"{checksum: sum, clearBit7: true}", "90 20 35 E5", Status::badChecksum, 0x65},
    {"{checksum: sum, first: 1, leftOut: 1}", "90 20 35 20", Status::ok, kNone},
    {"{checksum: sum, form: keep}", "90 20 35 00", Status::ok, kNone},
    // Kept bytes are not a checksum: nothing to mend.
    {"{checksum: sum, form: keep}", "90 20 35 01", Status::unknown, kNone},
    {"{checksum: none}", "90 20 35 00", Status::ok, kNone},
};

TEST(Decoder, ChecksumFormsAndBadChecksums) {
  for (const ChecksumCase& c : kChecksumCases) {
    SCOPED_TRACE(std::string(c.settings) + " " + c.frame);
    kxsimtest::StorePtr store = kxsimtest::storeFromSource(checksumSource(c.settings));
    const Decoding d = kxsim::FrameDecoder(store.get(), std::nullopt).decode(hex(c.frame));
    EXPECT_EQ(kxsim::statusName(d.status), std::string(kxsim::statusName(c.status)));
    EXPECT_EQ(d.expectedChecksum, c.expectedChecksum);
    if (c.status != Status::unknown) {
      // The template's own 0x30 under the value may or may not be the value's.
      EXPECT_EQ(callList(d), "exec 65 5, exec 65 21, exec 65 37, exec 65 53");
    }
  }
}

TEST(Decoder, FrameLengthsAreEveryLengthTheDescriptorSends) {
  kxsimtest::StorePtr numbered = kxsimtest::storeFromSource(kxsimtest::kNumbered);
  EXPECT_EQ(kxsim::FrameDecoder(numbered.get(), std::nullopt).frameLengths(),
            (std::vector<std::int32_t>{2, 1}));
  kxsimtest::StorePtr nibble = kxsimtest::storeFromSource(kxsimtest::kNibbleAddress);
  EXPECT_EQ(kxsim::FrameDecoder(nibble.get(), std::nullopt).frameLengths(),
            (std::vector<std::int32_t>{6, 5}));
}

TEST(Decoder, LongFramesAreCutToTheCommandBuffer) {
  // A 200-byte record goes out as its first 128 bytes; a move template of
  // 65 bytes sends nothing.
  std::string frame;
  for (int i = 0; i < 200; ++i) frame += "AB ";
  std::string move;
  for (int i = 0; i < 65; ++i) move += "CD ";
  kxsimtest::StorePtr store =
      kxsimtest::storeFromSource("records:\n  - command: {code: 3, frame: \"" + frame +
                                 "\"}\n  - ptzTemplate: \"" + move + "\"\n");
  const kxsim::FrameDecoder decoder(store.get(), std::nullopt);
  EXPECT_EQ(decoder.frameLengths(), (std::vector<std::int32_t>{128}));
  EXPECT_EQ(callList(decoder.decode(kxd::Bytes(128, 0xAB))), "exec 3 0");
  EXPECT_EQ(decoder.decode(kxd::Bytes(200, 0xAB)).status, Status::unknown);
}

}  // namespace

// Presets as a VISCA camera numbers them: memory m is the host's preset
// m + 1, and the first record (memory 0) is also what preset 1 sends. The
// device reports the host's numbers, the protocol's beside them.
TEST(Decoder, PresetsInTheHostsNumbering) {
  kxsimtest::StorePtr store = kxsimtest::storeFromSource(R"(records:
  - command: {code: 102, frame: "81 01 04 3F 02 00 FF"}
  - command: {code: 103, frame: "81 01 04 3F 01 00 FF"}
  - value: {code: 70, byte: 5, of: 7, mask: "7F", oneBased: true}
  - value: {code: 71, byte: 5, of: 7, mask: "7F", oneBased: true}
)");
  const kxsim::FrameDecoder decoder(store.get(), std::nullopt);
  kxsim::DeviceState state;
  const struct {
    const char* frame;
    const char* call;
    const char* meaning;
  } steps[] = {
      {"81 01 04 3F 01 00 FF", "exec 103 1", "set preset 1 (protocol number 0)"},
      {"81 01 04 3F 01 04 FF", "exec 103 5", "set preset 5 (protocol number 4)"},
      {"81 01 04 3F 02 00 FF", "exec 102 1", "go to preset 1 (protocol number 0)"},
  };
  for (const auto& s : steps) {
    const Decoding d = decoder.decode(hex(s.frame));
    ASSERT_EQ(d.status, Status::ok) << s.frame;
    EXPECT_EQ(kxsim::formatCall(kxsim::chooseCall(d.calls)), s.call) << callList(d);
    EXPECT_EQ(state.carryOut(d.calls), s.meaning) << callList(d);
  }
  EXPECT_NE(state.summary().find("at preset 1 presets 1,5"), std::string::npos) << state.summary();
  const Decoding d = decoder.decode(hex("81 01 04 3F 01 00 FF"));
  EXPECT_EQ(kxsim::callJson(kxsim::chooseCall(d.calls)),
            (nlohmann::ordered_json{
                {"kind", "exec"}, {"code", 103}, {"argument", 1}, {"protocolNumber", 0}}));
}
