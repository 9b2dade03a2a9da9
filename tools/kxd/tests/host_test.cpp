// kxd as a host, in-process: golden output of exec, ptz, caps and events
// for the fixture, their JSON form, explanations of calls that send
// nothing and the one-line reason without them, values their field cannot
// carry, addresses outside the model's range, and sessions.
#include "host/host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "check_support.h"
#include "host/output.h"
#include "host/session.h"

namespace {

using ::testing::Contains;
using Lines = std::vector<std::string>;

const std::string kFixture = std::string(KXD_FIXTURES_DIR) + "/check-camera.yaml";
const char* const kModel = "Test Dome";

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_.compile(kFixture, "check-camera.kxd"); }
  kxdtest::ScratchDir dir_;
};

TEST_F(HostTest, ListsTheModels) {
  EXPECT_EQ(kxd::Host::models(dir_.path()), Lines{kModel});
}

TEST_F(HostTest, AnUnknownModelNamesWhatTheDirectoryLists) {
  try {
    kxd::Host host(dir_.path(), "Test dome", "");
    FAIL() << "an instance for a name in the wrong case";
  } catch (const kxd::HostError& e) {
    EXPECT_EQ(std::string(e.what()),
              "model 'Test dome' is not in " + dir_.path() + ", which lists 'Test Dome'");
  }
}

TEST_F(HostTest, ExecGoldenAtAddressOne) {
  kxd::Host host(dir_.path(), kModel, kxd::parameterText("", 1));
  EXPECT_EQ(kxd::callText(host.execute(70, 5)), "FF 01 00 07 00 05 0D\n");
  EXPECT_EQ(kxd::callText(host.execute(32, 99)), "FF 01 00 00 00 00 01\n");
  EXPECT_EQ(kxd::callText(host.execute(19, -3)), "FF 01 01 00 00 00 02\n");
  EXPECT_EQ(kxd::callText(host.execute(50, 0)), "result -1\n");
}

TEST_F(HostTest, ExecExplainedGolden) {
  kxd::Host host(dir_.path(), kModel, kxd::parameterText("", 1));
  EXPECT_EQ(kxd::callText(host.execute(102, 3, true)),
            "FF 01 00 07 00 03 0B\n"
            "# command 102 is numbered: tag 102 (presetCommand) has 1 record, none for argument 3\n"
            "# beyond its records command 102 runs parametrised command 70 with 3 as its value\n"
            "# parametrised command 70: template tag 102 (presetCommand) at 0x0054, 7 bytes; value "
            "field tag 70 (valueField) at 0x005D, 3 bytes\n"
            "# value 3, through mask FF at frame bit 8\n"
            "# sum checksum from byte 1 into the last byte\n"
            "# address mask 00 01 ORed over the frame's first bytes, then the checksum computed "
            "again (sum checksum from byte 1 into the last byte)\n"
            "# result 0: one frame sent\n");
}

TEST_F(HostTest, PtzGolden) {
  kxd::Host host(dir_.path(), kModel, kxd::parameterText("", 1));
  EXPECT_EQ(kxd::callText(host.move(-50, 25, 0)), "FF 01 00 0C 1F 0F 3B\n");
  EXPECT_EQ(kxd::callText(host.move(0, 0, 0)), "FF 01 00 00 00 00 01\n");
  EXPECT_EQ(kxd::callText(host.move(0, 0, -100, true)),
            "FF 01 00 40 00 00 41\n"
            "# template mode (the frame template has a zoom field): frame template, tag 4 "
            "(ptzTemplate) at 0x006E, 7 bytes\n"
            "# pan 0: number 0 through mask 3F at frame bit 16; stop direction bytes none at "
            "frame bit 24\n"
            "# tilt 0: number 0 through mask 3F at frame bit 8; stop direction bytes none at "
            "frame bit 24\n"
            "# zoom -100: no number (the mask is empty); negative direction bytes 40 at frame "
            "bit 24\n"
            "# sum checksum from byte 1 into the last byte\n"
            "# address mask 00 01 ORed over the frame's first bytes, then the checksum computed "
            "again (sum checksum from byte 1 into the last byte)\n"
            "# result 0: one frame sent\n");
}

TEST_F(HostTest, CapsGolden) {
  kxd::Host host(dir_.path(), kModel, "");
  EXPECT_EQ(host.capabilities(),
            "<caps><panRange>0-7999</panRange><tiltRange>0-4999</tiltRange><interface><type>RS485"
            "</type><settings>2400,8,N,1</settings></interface><presetRange>1-16</presetRange>"
            "<supports ptz='1' focus='auto' /><parameter name='address'>0</parameter>"
            "<element pos='0,3' type='button' id='ind-70' indexed='1' icon='preset' ></element>"
            "<element pos='0,0' type='button' id='0:1' checked='0' icon='pat1' ></element>"
            "<element pos='1,0' type='button' id='1:1' checked='0' icon='pat2' ></element>"
            "<element pos='2,0' type='button' id='2:1' checked='0' icon='pat3' ></element>"
            "<element pos='0,1' type='button' id='3:2' tiles='2' icon='wiper' label='Wiper'>"
            "</element><element pos='1,1' type='softkey' id='5:1' label='Menu' ></element>"
            "<element pos='3,3' type='image' id='1006' ></element></caps>");
}

TEST_F(HostTest, JsonGolden) {
  kxd::Host host(dir_.path(), kModel, "");
  host.capabilities();
  EXPECT_EQ(kxd::callJson(host.event("1:1", "1")).dump(),
            "{\"frames\":[\"FF 00 00 23 00 02 25\"],\"result\":0,\"sets\":[{\"id\":\"0\",\"value\":"
            "\"0\"},{\"id\":\"2\",\"value\":\"0\"}]}");
  EXPECT_EQ(
      kxd::callJson(host.execute(3, 0, true)).dump(),
      "{\"cause\":\"command 3 is numbered: tag 3 (numberedCommand) has 0 records, none for "
      "argument 0\",\"explain\":[\"command 3 is numbered: tag 3 (numberedCommand) has 0 "
      "records, none for argument 0\",\"result -1: nothing sent\"],\"frames\":[],\"result\":-1,"
      "\"sets\":[]}");
}

TEST_F(HostTest, IconsComeFromTheDriver) {
  kxd::Host host(dir_.path(), kModel, "");
  EXPECT_EQ(host.icon(1006), kxd::Bytes({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00,
                                         0x00, 0x0D, 0x49, 0x48, 0x44, 0x52}));
  EXPECT_EQ(host.icon(5), kxd::Bytes({'M', 'e', 'n', 'u'}));
  EXPECT_EQ(host.icon(3), std::nullopt);  // a two-command button: the element follows 4
  EXPECT_EQ(host.icon(1007), std::nullopt);
}

// One small descriptor per reason a call sends nothing.
struct ExplainCase {
  const char* label;
  const char* items;
  bool move;
  int a, b, c;
  const char* reason;
  const char* params = "";
};

void PrintTo(const ExplainCase& c, std::ostream* os) {
  *os << c.label;
}

class Explain : public ::testing::TestWithParam<ExplainCase> {};

TEST_P(Explain, SaysWhyNothingWasSent) {
  const ExplainCase& c = GetParam();
  kxdtest::ScratchDir dir;
  dir.write("cam.yaml", std::string("records:\n  - name: \"Cam\"\n") + c.items);
  dir.compile(dir.file("cam.yaml"), "cam.kxd");
  kxd::Host host(dir.path(), "Cam", c.params);
  // Without --explain: the reason alone, the line the tools print.
  kxd::CallResult plain = c.move ? host.move(c.a, c.b, c.c) : host.execute(c.a, c.b);
  EXPECT_EQ(plain.result, -1);
  EXPECT_EQ(plain.cause, c.reason);
  EXPECT_TRUE(plain.explanation.empty());
  EXPECT_EQ(kxd::callJson(plain)["cause"], c.reason);
  kxd::CallResult r = c.move ? host.move(c.a, c.b, c.c, true) : host.execute(c.a, c.b, true);
  EXPECT_EQ(r.result, -1);
  EXPECT_TRUE(r.effects.empty());
  // --explain shows the reason's steps, a numbered command's records and
  // what runs beyond them each on its line.
  const std::string reason = c.reason;
  const std::size_t beyond = reason.find("; beyond them ");
  if (beyond == std::string::npos) {
    EXPECT_THAT(r.explanation, Contains(reason));
  } else {
    EXPECT_THAT(r.explanation, Contains(reason.substr(0, beyond)));
    EXPECT_THAT(r.explanation, Contains(reason.substr(beyond + 14)));
  }
  EXPECT_EQ(r.explanation.back(), "result -1: nothing sent");
}

INSTANTIATE_TEST_SUITE_P(
    Calls, Explain,
    ::testing::Values(
        ExplainCase{"no record of the tag", "", false, 33, 0, 0,
                    "command 33 is a fixed command, but there is no record of tag 33 (autoFocus)"},
        ExplainCase{"code not served", "", false, 80, 0, 0,
                    "command 80 is not served: the driver serves codes 3, 16 to 47, 64 to 79 and "
                    "101 to 104"},
        ExplainCase{"numbered command beyond its records",
                    "  - command: {code: 3, frame: \"31\"}\n", false, 3, 1, 0,
                    "command 3 is numbered: tag 3 (numberedCommand) has 1 record, none for "
                    "argument 1"},
        ExplainCase{"speed of the other sign", "  - command: {code: 16, speed: 5, frame: \"A5\"}\n",
                    false, 16, -4, 0,
                    "command 16 is a speed command: no record of speed -4 or of its sign among "
                    "the 1 of tag 16 (panSpeed)"},
        ExplainCase{"an empty frame", "  - command: {code: 32, frame: \"\"}\n", false, 32, 0, 0,
                    "the frame is empty: the driver sends no empty frame"},
        ExplainCase{"a template without its value field",
                    "  - template: {code: 65, frame: \"00\"}\n", false, 65, 1, 0,
                    "parametrised command 65 is not served: the descriptor has no value field "
                    "(tag 65)"},
        ExplainCase{"a template too long for a move",
                    "  - ptzTemplate: \"00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\"\n",
                    true, 5, 0, 0,
                    "the template is longer than the 64-byte move frame: the driver refuses the "
                    "move"},
        ExplainCase{"tilt asked without tilt records",
                    "  - command: {code: 16, speed: 5, frame: \"A5\"}\n", true, 0, 5, 0,
                    "tilt is asked (|tilt| > |pan|), but there are no tilt speed records: no "
                    "record of tag 17 (tiltSpeed) at all"},
        ExplainCase{"a zoom on a model whose moves carry none",
                    "  - ptzTemplate: \"80 00\"\n"
                    "  - panAxis: {input: [0, 100], output: [0, 15], bit: 0, mask: \"0F\"}\n",
                    true, 0, 0, 50,
                    "zoom's magnitude is the largest (zoom wins ties), so zoom is asked first: "
                    "no record of tag 18 (zoomSpeed) at all (the frame template has no zoom "
                    "field either)"},
        ExplainCase{"a move on a model without moves", "", true, -50, 25, 0,
                    "the model has no moves: no frame template (tag 4) and no speed records "
                    "(tags 16 to 18)"},
        ExplainCase{"a preset beyond the records without a value field",
                    "  - command: {code: 102, frame: \"07\"}\n", false, 102, 300, 0,
                    "command 102 is numbered: tag 102 (presetCommand) has 1 record, none for "
                    "argument 300; beyond them parametrised command 70 is not served: the "
                    "descriptor has no value field (tag 70)"},
        ExplainCase{"an address the field cannot carry, given in the parameter text",
                    "  - address: {byte: 0, mask: \"0F\"}\n"
                    "  - command: {code: 32, frame: \"A0 00\"}\n",
                    false, 32, 0, 0,
                    "the instance refuses to send: the last address set is outside the model's "
                    "range 0-15, or its mask found no memory",
                    "<parameter name='address'>16</parameter>"}));

// The number after "number " on the explanation line that starts with
// prefix, or -1 without one.
int reportedNumber(const Lines& explanation, const std::string& prefix) {
  for (const std::string& line : explanation) {
    if (line.rfind(prefix, 0) != 0) continue;
    const std::size_t at = line.find("number ");
    if (at == std::string::npos) return -1;
    return std::stoi(line.substr(at + 7));
  }
  return -1;
}

// The number --explain reports for an axis is the one its frame carries:
// each axis has a whole frame byte for its number and there is no checksum,
// so that byte is the number. Pan scales up a rising range, tilt has a
// falling input range, and speeds past either end are clamped.
TEST(ExplainedMove, ReportsTheNumberTheDriverSends) {
  kxdtest::ScratchDir dir;
  dir.write("cam.yaml",
            "records:\n"
            "  - name: \"Cam\"\n"
            "  - ptzTemplate: \"00 00 00\"\n"
            "  - panAxis: {input: [0, 100], output: [0, 63], bit: 8, mask: \"FF\", negative: "
            "\"01\", positive: \"02\"}\n"
            "  - tiltAxis: {input: [90, 10], output: [5, 250], bit: 16, mask: \"FF\", negative: "
            "\"04\", positive: \"08\"}\n");
  dir.compile(dir.file("cam.yaml"), "cam.kxd");
  kxd::Host host(dir.path(), "Cam", "");
  for (int speed : {1, 7, 33, 50, 99, 100, 127, -3, -64, -100, -128}) {
    const kxd::CallResult r = host.move(speed, speed, 0, true);
    ASSERT_EQ(r.result, 0) << speed;
    ASSERT_EQ(r.effects.size(), 1u) << speed;
    const kxd::Bytes& frame = r.effects[0].frame;
    ASSERT_EQ(frame.size(), 3u) << speed;
    EXPECT_EQ(reportedNumber(r.explanation, "pan " + std::to_string(speed) + ": "), frame[1])
        << speed;
    EXPECT_EQ(reportedNumber(r.explanation, "tilt " + std::to_string(speed) + ": "), frame[0])
        << speed;
  }
}

TEST_F(HostTest, AFailedEventSaysWhy) {
  kxd::Host host(dir_.path(), kModel, "");
  host.capabilities();
  const struct {
    const char* id;
    const char* value;
    const char* cause;
  } cases[] = {
      {"ind-50", "1",
       "command 50 is not served: the driver serves codes 3, 16 to 47, 64 to 79 and 101 to 104"},
      {"ind-33", "", ""},  // a fixed command: sent
      {"pan", "1",
       "'pan' is not an element id: ids are N:C (buttons), ind-CODE (number buttons) and "
       "address"},
  };
  for (const auto& c : cases) {
    kxd::CallResult r = host.event(c.id, c.value);
    EXPECT_EQ(r.cause, c.cause) << c.id;
    EXPECT_EQ(r.result, *c.cause == '\0' ? 0 : -1) << c.id;
  }
}

// Values beyond their field: the frame goes, and the warning names the
// number it carries. Negative values that the field's width holds are
// what a signed field takes, and records are sent as they stand.
TEST_F(HostTest, ValuesTheirFieldCannotCarryAreSentWithAWarning) {
  kxd::Host host(dir_.path(), kModel, "");
  const struct {
    int code, argument;
    const char* frame;
    const char* warning;
  } cases[] = {
      {70, 300, "FF 00 00 07 00 2C 33",
       "the value field (tag 70: 8 bits) cannot carry 300: the frame carries 44 instead"},
      {102, 300, "FF 00 00 07 00 2C 33",
       "the value field (tag 70: 8 bits) cannot carry 300: the frame carries 44 instead"},
      {70, -129, "FF 00 00 07 00 7F 86",
       "the value field (tag 70: 8 bits) cannot carry -129: the frame carries 127 instead"},
      {70, 255, "FF 00 00 07 00 FF 06", ""},
      {70, -1, "FF 00 00 07 00 FF 06", ""},
      {70, -128, "FF 00 00 07 00 80 87", ""},
      {102, 0, "FF 00 00 07 00 00 07", ""},
      {32, 300, "FF 00 00 00 00 00 00", ""},
  };
  for (const auto& c : cases) {
    kxd::CallResult r = host.execute(c.code, c.argument);
    EXPECT_EQ(kxd::callText(r), std::string(c.frame) + "\n") << c.code << " " << c.argument;
    EXPECT_EQ(r.warning, c.warning) << c.code << " " << c.argument;
    EXPECT_EQ(kxd::callJson(r).value("warning", ""), c.warning);
  }
  host.capabilities();
  EXPECT_EQ(host.event("ind-70", "300").warning,
            "the value field (tag 70: 8 bits) cannot carry 300: the frame carries 44 instead");
}

TEST_F(HostTest, AddressesOutsideTheModelsRange) {
  kxd::Host host(dir_.path(), kModel, "");
  EXPECT_EQ(host.addressProblem(255), std::nullopt);
  EXPECT_EQ(host.addressProblem(0), std::nullopt);
  EXPECT_EQ(host.addressProblem(256), "address 256 is outside Test Dome's range 0-255");
  EXPECT_EQ(host.addressProblem(-1), "address -1 is outside Test Dome's range 0-255");
}

const char* const kScript =
    "# A radio group, then a new address.\n"
    "caps\n"
    "event 1:1 1      # pattern 2: patterns 1 and 3 go off\n"
    "\n"
    "address 2\n"
    "event 2:1 1\n"
    "exec 70 5\n"
    "ptz -50 25 0\n"
    "event 3:2 release\n"
    "icon 5\n";

TEST_F(HostTest, SessionWithARadioGroupAndAnAddressChange) {
  kxd::Host host(dir_.path(), kModel, "");
  std::istringstream in(kScript);
  std::ostringstream out, err;
  kxd::SessionOptions options;
  options.name = "s.txt";
  EXPECT_EQ(kxd::runSession(host, in, out, err, options), 0);
  EXPECT_EQ(err.str(), "");
  const std::string caps = host.capabilities();
  EXPECT_EQ(out.str(), "> caps\n" + caps +
                           "\n"
                           "> event 1:1 1\n"
                           "FF 00 00 23 00 02 25\n"
                           "set 0 = 0\n"
                           "set 2 = 0\n"
                           "> address 2\n"
                           "> event 2:1 1\n"
                           "FF 02 00 23 00 03 28\n"
                           "set 0 = 0\n"
                           "set 1 = 0\n"
                           "> exec 70 5\n"
                           "FF 02 00 07 00 05 0E\n"
                           "> ptz -50 25 0\n"
                           "FF 02 00 0C 1F 0F 3C\n"
                           "> event 3:2 release\n"
                           "FF 02 00 0B 00 01 0E\n"
                           "> icon 5\n"
                           "icon 5: 4 bytes: 4D 65 6E 75\n");
}

TEST_F(HostTest, SessionAsJsonLines) {
  kxd::Host host(dir_.path(), kModel, "");
  std::istringstream in("exec 32\naddress 3\nexec 33 0\n");
  std::ostringstream out, err;
  kxd::SessionOptions options;
  options.json = true;
  EXPECT_EQ(kxd::runSession(host, in, out, err, options), 0);
  EXPECT_EQ(
      out.str(),
      "{\"argument\":0,\"call\":\"exec\",\"code\":32,\"frames\":[\"FF 00 00 00 00 00 00\"],"
      "\"line\":1,\"result\":0,\"sets\":[]}\n"
      "{\"address\":3,\"call\":\"address\",\"frames\":[],\"line\":2,\"result\":0,\"sets\":[]}\n"
      "{\"argument\":0,\"call\":\"exec\",\"code\":33,\"frames\":[\"FF 03 00 2B 00 01 2F\"],"
      "\"line\":3,\"result\":0,\"sets\":[]}\n");
}

TEST_F(HostTest, ABadScriptLineIsNamedAndEndsTheScript) {
  struct Bad {
    const char* line;
    const char* message;
  };
  const Bad bad[] = {
      {"exec x 1", "s.txt:2: exec: CODE must be a whole number, not 'x'"},
      {"ptz 1 2", "s.txt:2: ptz takes PAN, TILT and ZOOM"},
      {"exec 1 99999999999", "s.txt:2: exec: ARG must be a whole number, not '99999999999'"},
      {"frob 1",
       "s.txt:2: 'frob' is not a session command; they are exec, ptz, caps, event, "
       "address and icon"},
      {"caps now", "s.txt:2: caps takes nothing"},
      {"address 999", "s.txt:2: address 999 is outside Test Dome's range 0-255"},
      {"address -1", "s.txt:2: address -1 is outside Test Dome's range 0-255"},
      {"address 99999999999", "s.txt:2: address 99999999999 is outside Test Dome's range 0-255"},
      {"event address 256", "s.txt:2: address 256 is outside Test Dome's range 0-255"},
  };
  for (const Bad& b : bad) {
    kxd::Host host(dir_.path(), kModel, "");
    std::istringstream in(std::string("exec 32\n") + b.line + "\nexec 32\n");
    std::ostringstream out, err;
    kxd::SessionOptions options;
    options.name = "s.txt";
    EXPECT_EQ(kxd::runSession(host, in, out, err, options), 2) << b.line;
    EXPECT_EQ(err.str(), std::string(b.message) + "\n");
    EXPECT_EQ(out.str(), "> exec 32\nFF 00 00 00 00 00 00\n") << "the third line never runs";
  }
}

TEST_F(HostTest, SessionSaysWhyACallSentNothingAndWarnsOfValues) {
  kxd::Host host(dir_.path(), kModel, "");
  std::istringstream in("exec 50 0\nexec 70 300\nptz 1 0 0\n");
  std::ostringstream out, err;
  kxd::SessionOptions options;
  options.name = "s.txt";
  EXPECT_EQ(kxd::runSession(host, in, out, err, options), 1) << "a call sent nothing";
  EXPECT_EQ(out.str(),
            "> exec 50 0\nresult -1\n> exec 70 300\nFF 00 00 07 00 2C 33\n> ptz 1 0 0\n"
            "FF 00 00 02 00 00 02\n");
  EXPECT_EQ(err.str(),
            "s.txt:1: exec 50 0 sends nothing: command 50 is not served: the driver serves codes "
            "3, 16 to 47, 64 to 79 and 101 to 104\n"
            "s.txt:2: warning: the value field (tag 70: 8 bits) cannot carry 300: the frame "
            "carries 44 instead\n");
}

TEST_F(HostTest, AnInteractiveSessionPromptsAndGoesOnAfterABadLine) {
  kxd::Host host(dir_.path(), kModel, "");
  std::istringstream in("exec x\nexec 32\nquit\nexec 32\n");
  std::ostringstream out, err;
  kxd::SessionOptions options;
  options.name = "stdin";
  options.interactive = true;
  EXPECT_EQ(kxd::runSession(host, in, out, err, options), 0);
  EXPECT_EQ(err.str(), "stdin:1: exec: CODE must be a whole number, not 'x'\n");
  EXPECT_EQ(out.str(), "kxd> kxd> FF 00 00 00 00 00 00\nkxd> \n");
}

}  // namespace
