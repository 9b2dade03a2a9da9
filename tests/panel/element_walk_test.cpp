// The element walk of the capability document: element pieces, ids of both
// forms, labels from aux text records, icon names, image numbering, and
// the registration of radio buttons.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kxdll/kxdll.h"
#include "panel_support.h"
#include "platform/memory.h"

using namespace kxtest;

namespace {

// One row of the walk table. The descriptors mostly leave out head records, so the walk text is
// all that differs from the empty document.
struct WalkCase {
  const char* label;
  Bytes descriptor;
  std::string walk;  // the document between its head and "</caps>"
};

// A button record. The walk uses only its position among the tag-104 records and its neighbours,
// so the payload is arbitrary here.
Bytes cmd(const char* payload = "AA") {
  return rec(104, payload);
}
// A text that waits for what follows: a button takes it as its label, a soft key discards it, and
// another text or the end of the records prints it as an aux element.
Bytes aux(const std::string& text) {
  return textRec(9, text);
}

// The walk carries three things from record to record: the latest run of adjacent button records,
// the pending aux text, and a value field record not yet used up. A button record or any element
// record, even one too short to print, ends the reach of the value field; a short element leaves
// the pending text alone.
TEST(ElementWalk, Table) {
  // The payload is x, y, flags and kind, then the text. With these 11 characters it has 15 bytes
  // and the rest is an icon name; one more makes 16, and the rest counts as image data with no
  // icon piece.
  const std::string name11 = "abcdefghijk";
  const std::string long70(70, 'L');
  // Ids read first:count, with the first button record numbered 0. Two records, an element, one
  // record and an element give 0:2 and then 2:1; with no run yet the id is 0:0. Images are
  // numbered 1000 plus their index among all element records, short ones included, so the fourth
  // is 1003. Of the flags, the low two bits choose the tiles (1, 2, 3 give 2, 4, 8) and 0x10 marks
  // a soft key; 0xEC has none of these set and changes nothing.
  const WalkCase cases[] = {
      {"element before any button record", element(1, 2, 0, 1),
       "<element pos='1,2' type='button' id='0:0' icon='' ></element>"},
      {"one-record run", cat({cmd(), element(0, 0, 0, 1, "up")}),
       "<element pos='0,0' type='button' id='0:1' icon='up' ></element>"},
      {"run of two, aux text, button", cat({cmd(), cmd(), aux("Tilt"), element(0, 2, 0, 1)}),
       "<element pos='0,2' type='button' id='0:2' icon='' label='Tilt'></element>"},
      {"ids name the first record of the latest run",
       cat({cmd(), cmd(), element(0, 0, 0, 1), cmd(), element(0, 1, 0, 1)}),
       "<element pos='0,0' type='button' id='0:2' icon='' ></element>"
       "<element pos='0,1' type='button' id='2:1' icon='' ></element>"},
      {"elements after one run share its id",
       cat({cmd(), element(1, 1, 0, 1), element(2, 2, 0, 1)}),
       "<element pos='1,1' type='button' id='0:1' icon='' ></element>"
       "<element pos='2,2' type='button' id='0:1' icon='' ></element>"},
      {"an aux record between the runs ends the first",
       cat({cmd(), aux("a"), cmd(), cmd(), element(0, 0, 0, 1)}),
       "<element pos='0,0' type='button' id='1:2' icon='' label='a'></element>"},
      {"two aux texts, one button", cat({aux("First"), aux("Second"), cmd(), element(4, 4, 0, 1)}),
       "<aux>First</aux> <element pos='4,4' type='button' id='0:1' icon='' "
       "label='Second'></element>"},
      {"aux text before a soft key is printed nowhere",
       cat({aux("Gone"), cmd(), element(3, 1, 0x10, 1, "F1"), element(3, 2, 0, 1)}),
       "<element pos='3,1' type='softkey' id='0:1' label='F1' ></element>"
       "<element pos='3,2' type='button' id='0:1' icon='' ></element>"},
      {"aux text after the last element", cat({cmd(), element(0, 0, 0, 1), aux("End")}),
       "<element pos='0,0' type='button' id='0:1' icon='' ></element><aux>End</aux> "},
      {"aux texts alone", cat({aux("A"), aux("B")}), "<aux>A</aux> <aux>B</aux> "},
      {"aux text is bounded by its zero byte and payload",
       cat({rec(9, hex("41 42 00 43")), aux("C")}), "<aux>AB</aux> <aux>C</aux> "},
      {"15-byte payload: icon name of 11 characters", cat({cmd(), element(0, 0, 0, 1, name11)}),
       "<element pos='0,0' type='button' id='0:1' icon='" + name11 + "' ></element>"},
      {"icon name ends at its zero byte", cat({cmd(), rec(10, hex("00 00 00 01 61 62 00 63"))}),
       "<element pos='0,0' type='button' id='0:1' icon='ab' ></element>"},
      {"16-byte payload: image bytes, no icon", cat({cmd(), element(0, 0, 0, 1, name11 + "l")}),
       "<element pos='0,0' type='button' id='0:1' ></element>"},
      {"soft key with an empty label", cat({cmd(), element(9, 8, 0x10, 1)}),
       "<element pos='9,8' type='softkey' id='0:1' label='' ></element>"},
      {"soft key label cut at 63", cat({cmd(), element(0, 0, 0x10, 1, long70)}),
       "<element pos='0,0' type='softkey' id='0:1' label='" + long70.substr(0, 63) +
           "' ></element>"},
      {"positions are unsigned", cat({cmd(), element(255, 128, 0, 1)}),
       "<element pos='255,128' type='button' id='0:1' icon='' ></element>"},
      {"kind 0: image", cat({cmd(), element(5, 5, 0, 0, std::string(20, 'x'))}),
       "<element pos='5,5' type='image' id='1000' ></element>"},
      {"kind 17: indexed", cat({cmd(), element(0, 0, 0, 17)}),
       "<element pos='0,0' type='button' id='0:1' indexed='1' icon='' ></element>"},
      {"kind 23: check button", cat({cmd(), element(0, 0, 0, 23)}),
       "<element pos='0,0' type='button' id='0:1' checked='0' icon='' ></element>"},
      {"kind 24: radio", cat({cmd(), element(0, 0, 0, 24)}),
       "<element pos='0,0' type='button' id='0:1' checked='0' icon='' ></element>"},
      {"kind 31: radio", cat({cmd(), element(0, 0, 0, 31)}),
       "<element pos='0,0' type='button' id='0:1' checked='0' icon='' ></element>"},
      {"kind 32: plain button", cat({cmd(), element(0, 0, 0, 32)}),
       "<element pos='0,0' type='button' id='0:1' icon='' ></element>"},
      {"tiles codes 1, 2, 3",
       cat({cmd(), element(0, 1, 1, 1), element(0, 2, 2, 1), element(0, 3, 3, 1)}),
       "<element pos='0,1' type='button' id='0:1' tiles='2' icon='' ></element>"
       "<element pos='0,2' type='button' id='0:1' tiles='4' icon='' ></element>"
       "<element pos='0,3' type='button' id='0:1' tiles='8' icon='' ></element>"},
      {"other flag bits are not read", cat({cmd(), element(0, 0, 0xEC, 1)}),
       "<element pos='0,0' type='button' id='0:1' icon='' ></element>"},
      {"all pieces in their order",
       cat({cmd(), rec(3, "00"), cmd(), cmd(), aux("Tilt"), element(0, 2, 2, 24, "up")}),
       "<element pos='0,2' type='button' id='1:2' checked='0' tiles='4' icon='up' "
       "label='Tilt'></element>"},
      {"third element record is 1002",
       cat({cmd(), element(0, 0, 0, 1), rec(10, "01 02"), element(7, 7, 0, 0, "image bytes!")}),
       "<element pos='0,0' type='button' id='0:1' icon='' ></element>"
       "<element pos='7,7' type='image' id='1002' ></element>"},
      {"soft key flag on an image", cat({element(1, 1, 0x11, 0, "pic")}),
       "<element pos='1,1' type='image' id='1000' tiles='2' label='pic' ></element>"},
      {"value field record before a button", cat({rec(70, "80 08 00 FF"), element(0, 0, 0, 1)}),
       "<element pos='0,0' type='button' id='ind-70' icon='' ></element>"},
      {"value field, aux text, soft key",
       cat({rec(70, "00"), aux("x"), element(0, 0, 0x10, 1, "Go")}),
       "<element pos='0,0' type='softkey' id='ind-70' label='Go' ></element>"},
      {"a button record between them gives the other form",
       cat({rec(70, "00"), cmd(), element(0, 0, 0, 1)}),
       "<element pos='0,0' type='button' id='0:1' icon='' ></element>"},
      {"the latest value field counts", cat({rec(64, "0F F8"), rec(79, "00"), element(0, 0, 0, 1)}),
       "<parameter name='address'>0</parameter>"
       "<element pos='0,0' type='button' id='ind-79' icon='' ></element>"},
      {"an element ends the value field's reach",
       cat({cmd(), rec(70, "00"), element(0, 0, 0, 1), element(0, 1, 0, 1)}),
       "<element pos='0,0' type='button' id='ind-70' icon='' ></element>"
       "<element pos='0,1' type='button' id='0:1' icon='' ></element>"},
      {"image after a value field keeps its number",
       cat({rec(70, "00"), element(0, 0, 0, 0, std::string(12, 'p'))}),
       "<element pos='0,0' type='image' id='1000' ></element>"},
      {"short element: no piece, still counted, ends the reach",
       cat({rec(70, "00"), cmd(), cmd(), rec(10, "01 02 03"), cmd(), rec(71, ""), rec(10, ""),
            element(0, 0, 0, 1), element(1, 1, 0, 0)}),
       "<element pos='0,0' type='button' id='2:1' icon='' ></element>"
       "<element pos='1,1' type='image' id='1003' icon='' ></element>"},
      {"short element keeps the pending text",
       cat({aux("Kept"), rec(10, "01"), element(0, 0, 0, 1)}),
       "<element pos='0,0' type='button' id='0:0' icon='' label='Kept'></element>"},
      {"long header form, short payload", cat({cmd(), longRec(10, hex("01 02 00 01 61 62"))}),
       "<element pos='1,2' type='button' id='0:1' icon='ab' ></element>"},
      {"long header form soft key", cat({cmd(), element(3, 4, 0x10, 1, std::string(200, 'k'))}),
       "<element pos='3,4' type='softkey' id='0:1' label='" + std::string(63, 'k') +
           "' ></element>"},
      {"texts go in unchanged", cat({aux("<b>'&"), cmd(), element(0, 0, 0, 1, "a'<")}),
       "<element pos='0,0' type='button' id='0:1' icon='a'<' label='<b>'&'></element>"},
  };
  for (const WalkCase& c : cases) {
    InstancePtr instance = panelInstance(c.descriptor);
    // The walk text is placed straight after the empty head. That is why the row with a tag-64
    // record lists the address parameter as part of its walk.
    EXPECT_EQ(kxdll_getCapabilities(instance.get()), emptyHeadDocument(c.walk)) << c.label;
  }
}

using Entries = std::vector<std::pair<std::int32_t, std::uint32_t>>;

// The expected entries are pairs of button record number and group, in the order of registration.
// events_test.cpp has another type of this name; the unnamed namespaces keep the two apart.
struct RadioCase {
  const char* label;
  Bytes descriptor;
  Entries entries;
};

// Kinds 24 to 31 register as groups 1 to 8, the kind minus 23. The number is that of the run's
// first record, or -1 when no button record came before the element.
TEST(ElementWalk, RadioRegistration) {
  // In the row with tag 70 the value field decides the printed id, but the entry still names
  // button record 0, with group 27 - 23 = 4.
  const RadioCase cases[] = {
      {"one-record runs",
       cat({cmd(), element(0, 0, 0, 24), cmd(), element(0, 1, 0, 31)}),
       {{0, 1}, {1, 8}}},
      // The number a press of such a button carries: the run's first record.
      {"two-record runs",
       cat({cmd(), cmd(), element(0, 0, 0, 25), cmd(), cmd(), element(0, 1, 0, 25)}),
       {{0, 2}, {2, 2}}},
      {"before any button record",
       cat({element(0, 0, 0, 24), cmd(), element(0, 1, 0, 24)}),
       {{-1, 1}, {0, 1}}},
      {"whatever id the element got",
       cat({cmd(), rec(70, "00"), element(0, 0, 0x10, 27, "S")}),
       {{0, 4}}},
      {"check buttons and other kinds are not radio buttons",
       cat({cmd(), element(0, 0, 0, 23), element(0, 1, 0, 32), element(0, 2, 0, 17),
            element(0, 3, 0, 0)}),
       {}},
      {"short element records register nothing", cat({cmd(), rec(10, "00 00 18")}), {}},
  };
  for (const RadioCase& c : cases) {
    InstancePtr instance = panelInstance(c.descriptor);
    // Called for its side effect only: building the document is what fills the radio table.
    kxdll_getCapabilities(instance.get());
    EXPECT_EQ(radioEntries(instance.get()), c.entries) << c.label;
    // The table is created by the first registration, so a descriptor without radio buttons must
    // leave the pointer null.
    if (c.entries.empty()) {
      EXPECT_EQ(instance->radioGroups, nullptr) << c.label;
    }
  }
}

TEST(ElementWalk, SecondCallGivesTheSameDocumentAndRegistersAgain) {
  InstancePtr instance = panelInstance(
      cat({cmd(), element(0, 0, 0, 24), cmd(), element(0, 1, 0, 24), cmd(), element(0, 2, 0, 25)}));
  // The text is copied before the second call, so the comparison does not depend on how long the
  // returned pointer stays valid.
  const std::string first = kxdll_getCapabilities(instance.get());
  // Taken after the first call, because that call allocates the table.
  const std::uint64_t allocations = kx::testing::allocationCount();
  EXPECT_EQ(kxdll_getCapabilities(instance.get()), first);
  EXPECT_EQ(kx::testing::allocationCount(), allocations);  // the table exists already
  // The entries are appended, not replaced: three buttons and two calls make six.
  EXPECT_EQ(radioEntries(instance.get()),
            (Entries{{0, 1}, {1, 1}, {2, 2}, {0, 1}, {1, 1}, {2, 2}}));
}

// Goes 44 buttons past the table's capacity of 256. The surplus must be dropped without disturbing
// the entries already stored.
TEST(ElementWalk, MoreThan256RadioButtonsRegisterTheFirst256) {
  Bytes d;
  for (int i = 0; i < 300; ++i) {
    // The column is a single byte, so button 256 moves to position 0,1. Each button has its own
    // one-record run and therefore registers under the number i.
    Bytes pair = cat({cmd(), element(i % 256, i / 256, 0, 24 + i % 8)});
    d.insert(d.end(), pair.begin(), pair.end());
  }
  InstancePtr instance = panelInstance(d);
  kxdll_getCapabilities(instance.get());
  Entries expected;
  // Registration follows the order of the walk, so the survivors are buttons 0 to 255.
  for (int i = 0; i < 256; ++i) expected.emplace_back(i, 1 + i % 8);
  EXPECT_EQ(radioEntries(instance.get()), expected);
  kxdll_getCapabilities(instance.get());  // a full table drops the rest
  EXPECT_EQ(radioEntries(instance.get()), expected);
}

// Running out of memory for the table may cost registrations but must not change the document.
TEST(ElementWalk, NoMemoryForTheTableDropsTheRegistration) {
  const Bytes d = cat({cmd(), element(0, 0, 0, 24), cmd(), element(0, 1, 0, 24)});
  InstancePtr instance = panelInstance(d);
  // Armed only once the instance exists, so the allocation that fails is one made while the
  // document is built. Just that one fails; the next succeeds.
  kx::testing::failAllocation(1);
  const std::string document = kxdll_getCapabilities(instance.get());
  // Switched off before the reference instance is built, which has to work normally.
  kx::testing::failAllocation(0);
  // The first button's allocation failed; the second one got a table.
  EXPECT_EQ(radioEntries(instance.get()), (Entries{{1, 1}}));
  // A second instance from the same bytes, with no failure injected, supplies the text to compare
  // with.
  InstancePtr reference = panelInstance(d);
  EXPECT_EQ(document, kxdll_getCapabilities(reference.get()));  // the text is not affected
}

}  // namespace
