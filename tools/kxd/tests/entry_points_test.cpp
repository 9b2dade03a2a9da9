// A host over a table that is not the linked-in driver, as kxd.exe's over
// kxdll.dll: a table that does as the driver does is called once a call,
// while the reference instance keeps the state that explanations read; a
// table that gives other results, frames, values, texts or icons is named.
#include "instance/entry_points.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "check_support.h"
#include "format/bytes.h"
#include "host/host.h"
#include "host/output.h"

namespace {

const std::string kFixture = std::string(KXD_FIXTURES_DIR) + "/check-camera.yaml";
const char* const kModel = "Test Dome";

int executeCalls = 0;

int KXDLL_CALL countedExecute(DriverInstance* instance, int code, int argument) {
  ++executeCalls;
  return kxdll_execute(instance, code, argument);
}

// A table that does as the linked-in driver does, through functions of its
// own, with instances of its own.
kxd::EntryPoints agreeing() {
  kxd::EntryPoints t = kxd::linkedInEntryPoints();
  t.name = "the fake kxdll.dll";
  t.linkedIn = false;
  t.execute = &countedExecute;
  return t;
}

// One fault each.
const char** KXDLL_CALL oneModelMore(const char* directory) {
  kxdll_getModelList(directory);
  static const char* names[] = {kModel, "Ghost", nullptr};
  return names;
}
DriverInstance* KXDLL_CALL noInstance(std::uint32_t, const char*, const char*, SendFrameCallback,
                                      ElementValueCallback, const char*) {
  return nullptr;
}
int KXDLL_CALL nextArgument(DriverInstance* instance, int code, int argument) {
  return kxdll_execute(instance, code, argument + 1);
}
int KXDLL_CALL silentMove(DriverInstance*, int, int, int) {
  return 0;
}
int KXDLL_CALL refusedEvent(DriverInstance*, const char*, const char*) {
  return -1;
}
const char* KXDLL_CALL longerDocument(DriverInstance* instance) {
  static std::string document;
  document = std::string(kxdll_getCapabilities(instance)).insert(6, "!");
  return document.c_str();
}
const unsigned char* KXDLL_CALL noIcon(DriverInstance*, int, int*) {
  return nullptr;
}

class EntryPointsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.compile(kFixture, "check-camera.kxd");
    executeCalls = 0;
  }
  kxdtest::ScratchDir dir_;
};

TEST_F(EntryPointsTest, AnAgreeingTableIsCalledOnceAndTheReferenceKeepsInStep) {
  const kxd::EntryPoints table = agreeing();
  kxd::Host host(table, dir_.path(), kModel, kxd::parameterText("", 1));
  EXPECT_NE(host.reference(), nullptr);
  EXPECT_EQ(kxd::callText(host.execute(70, 5)), "FF 01 00 07 00 05 0D\n");
  EXPECT_EQ(executeCalls, 1);
  host.capabilities();
  EXPECT_EQ(kxd::callText(host.event("1:1", "1")), "FF 01 00 23 00 02 26\nset 0 = 0\nset 2 = 0\n");
  // The explanation reads the reference's address mask: address 2 there
  // too, after the change made through the table.
  EXPECT_EQ(kxd::callText(host.address(2)), "");
  const kxd::CallResult r = host.execute(70, 5, true);
  EXPECT_EQ(r.effects.size(), 1u);
  EXPECT_EQ(kxd::formatHex(r.effects[0].frame), "FF 02 00 07 00 05 0E");
  EXPECT_EQ(r.explanation.at(r.explanation.size() - 2),
            "address mask 00 02 ORed over the frame's first bytes, then the checksum computed "
            "again (sum checksum from byte 1 into the last byte)");
  EXPECT_EQ(executeCalls, 2);
  EXPECT_EQ(host.icon(5), kxd::Bytes({'M', 'e', 'n', 'u'}));
  EXPECT_EQ(host.addressProblem(256), "address 256 is outside Test Dome's range 0-255");
}

struct FaultCase {
  const char* label;
  std::function<void(kxd::EntryPoints&)> fault;
  std::function<void(kxd::Host&)> call;
  const char* message;
};

TEST_F(EntryPointsTest, ATableThatDoesOtherwiseIsNamed) {
  const auto none = [](kxd::Host&) {};
  const FaultCase cases[] = {
      {"model list", [](kxd::EntryPoints& t) { t.getModelList = &oneModelMore; }, none,
       "kxdll_getModelList gives 'Test Dome', 'Ghost', where the driver linked into kxd gives "
       "'Test Dome'"},
      {"init", [](kxd::EntryPoints& t) { t.init = &noInstance; }, none,
       "kxdll_init gives none, where the driver linked into kxd gives one"},
      {"execute", [](kxd::EntryPoints& t) { t.execute = &nextArgument; },
       [](kxd::Host& h) { h.execute(70, 5); },
       "kxdll_execute(70, 5) gives result 0, FF 01 00 07 00 06 0E, where the driver linked into "
       "kxd gives result 0, FF 01 00 07 00 05 0D"},
      {"move", [](kxd::EntryPoints& t) { t.movePtz = &silentMove; },
       [](kxd::Host& h) { h.move(0, 0, 0); },
       "kxdll_movePtz(0, 0, 0) gives result 0, nothing, where the driver linked into kxd gives "
       "result 0, FF 01 00 00 00 00 01"},
      {"event", [](kxd::EntryPoints& t) { t.handleEvent = &refusedEvent; },
       [](kxd::Host& h) {
         h.capabilities();
         h.event("1:1", "1");
       },
       "kxdll_handleEvent(\"1:1\", \"1\") gives result -1, nothing, where the driver linked into "
       "kxd gives result 0, FF 01 00 23 00 02 26, set 0 = 0, set 2 = 0"},
      {"document", [](kxd::EntryPoints& t) { t.getCapabilities = &longerDocument; },
       [](kxd::Host& h) { h.capabilities(); },
       "kxdll_getCapabilities gives a document of 767 characters, where the driver linked into "
       "kxd gives one of 766 that parts from it at character 7"},
      {"icon", [](kxd::EntryPoints& t) { t.getIcon = &noIcon; }, [](kxd::Host& h) { h.icon(5); },
       "kxdll_getIcon(5) gives no element, where the driver linked into kxd gives 4 bytes (4D 65 "
       "6E 75)"},
  };
  for (const FaultCase& c : cases) {
    kxd::EntryPoints table = agreeing();
    c.fault(table);
    try {
      kxd::Host host(table, dir_.path(), kModel, kxd::parameterText("", 1));
      c.call(host);
      ADD_FAILURE() << c.label << ": no disagreement";
    } catch (const kxd::DriverDisagreement& e) {
      EXPECT_EQ(e.what(), "a fault of the fake kxdll.dll: " + std::string(c.message)) << c.label;
    }
  }
}

}  // namespace
