// The head of the capability document: interface, pan and tilt ranges,
// preset range, the supports element and the address parameter, from the
// records of a descriptor without panel elements.
#include <gtest/gtest.h>

#include <string>

#include "kxdll/kxdll.h"
#include "panel/capabilities.h"
#include "panel_support.h"

using namespace kxtest;

namespace {

// Constant text that the rows expect only together with an interface element: a descriptor without
// a tag-13 record yields neither range.
const std::string kRanges = "<panRange>0-7999</panRange><tiltRange>0-4999</tiltRange>";

// Puts the ranges in front of the interface element, so a row that passes this to head() checks
// their order as well as their presence.
std::string iface(const std::string& type, const std::string& settings) {
  return kRanges + "<interface><type>" + type + "</type><settings>" + settings +
         "</settings></interface>";
}

// The supports argument carries its own trailing blank: "ptz='1' " becomes <supports ptz='1' />,
// and an empty argument still leaves <supports />. The address parameter goes into after, behind
// the supports element.
std::string head(const std::string& beforePresets, int presets, const std::string& supports,
                 const std::string& after = "") {
  return "<caps>" + beforePresets + "<presetRange>1-" + std::to_string(presets) +
         "</presetRange><supports " + supports + "/>" + after + "</caps>";
}

// One row: the raw records of a descriptor and the complete document expected from them, compared
// character by character.
struct HeadCase {
  const char* label;
  Bytes descriptor;
  std::string document;
};

// The rows pin down which record wins. For tags 13, 64 and 86 the first record counts and later
// ones are ignored. An automatic focus or iris record (33, 35) adds nothing alone; it only turns
// the manual record's piece (19, 20) into 'auto', in whichever order the two come.
TEST(DocumentHead, Table) {
  // Seven characters over the limit of 63, so type and settings must each be cut on their own.
  const std::string t70(70, 't'), s70(70, 's');
  // Tag 86 is read as two bytes, high byte first: 01 02 gives 1 * 256 + 2 = 258, and a lone 05
  // gives 5 * 256 = 1280. The address parameter follows the top bit of the first tag-64 byte: 80
  // and 8F give 1, 7F and 0F give 0, as does an empty record.
  const HeadCase cases[] = {
      {"empty store", {}, "<caps><presetRange>1-0</presetRange><supports /></caps>"},
      {"preset count from tag 86", rec(86, "01 02"), head("", 258, "")},
      {"tag 86 at its largest", rec(86, "FF FF"), head("", 65535, "")},
      {"tag 86 of one byte: the missing byte reads 0", rec(86, "05"), head("", 1280, "")},
      {"empty tag 86", rec(86, ""), head("", 0, "")},
      {"only the first tag 86", cat({rec(86, "00 03"), rec(86, "00 09")}), head("", 3, "")},
      {"preset count from tag-102 records", cat({rec(102, "01"), rec(102, "02"), rec(102, "03")}),
       head("", 3, "")},
      {"tag 86 wins over tag 102", cat({rec(102, "01"), rec(86, "00 02"), rec(102, "02")}),
       head("", 2, "")},
      {"ptz from a frame template", rec(4, "80 00"), head("", 0, "ptz='1' ")},
      {"ptz from a pan speed record", rec(16, "01 AA"), head("", 0, "ptz='1' ")},
      {"a tilt speed record is no ptz", rec(17, "01 AA"), head("", 0, "")},
      {"mux", rec(101, "11"), head("", 0, "mux='1' ")},
      {"manual focus", rec(19, "01 AA"), head("", 0, "focus='manual' ")},
      {"manual and automatic focus", cat({rec(33, "BB"), rec(19, "01 AA")}),
       head("", 0, "focus='auto' ")},
      {"automatic focus alone", rec(33, "BB"), head("", 0, "")},
      {"manual iris", rec(20, "01 AA"), head("", 0, "iris='manual' ")},
      {"manual and automatic iris", cat({rec(20, "01"), rec(35, "02")}),
       head("", 0, "iris='auto' ")},
      {"automatic iris alone", rec(35, "02"), head("", 0, "")},
      {"all supports in their order",
       cat({rec(20, "01"), rec(33, "02"), rec(101, "03"), rec(19, "04"), rec(4, "05")}),
       head("", 0, "ptz='1' mux='1' focus='auto' iris='manual' ")},
      {"address counting from 1", rec(64, "80 F8 FF"),
       head("", 0, "", "<parameter name='address'>1</parameter>")},
      {"address counting from 0", rec(64, "7F F8 FF"),
       head("", 0, "", "<parameter name='address'>0</parameter>")},
      {"empty address field record", rec(64, ""),
       head("", 0, "", "<parameter name='address'>0</parameter>")},
      {"only the first address field record", cat({rec(64, "0F F8"), rec(64, "8F F8")}),
       head("", 0, "", "<parameter name='address'>0</parameter>")},
      {"interface type and settings", textRec(13, "RS485:9600,8,N,1"),
       head(iface("RS485", "9600,8,N,1"), 0, "")},
      {"settings are one word after blanks", textRec(13, "RS232: \t 4800 8N1"),
       head(iface("RS232", "4800"), 0, "")},
      {"interface text ends at its zero byte", rec(13, hex("41 3A 42 00 43 44")),
       head(iface("A", "B"), 0, "")},
      {"no colon: the whole text is the type", textRec(13, "RS422 9600"),
       head(iface("RS422 9600", ""), 0, "")},
      {"colon first: empty type", textRec(13, ":9600"), head(iface("", "9600"), 0, "")},
      {"only blanks after the colon", textRec(13, "RS485:   "), head(iface("RS485", ""), 0, "")},
      {"empty interface record", rec(13, ""), head(iface("", ""), 0, "")},
      {"type and settings cut at 63", textRec(13, t70 + ":" + s70),
       head(iface(t70.substr(0, 63), s70.substr(0, 63)), 0, "")},
      {"texts go in unchanged", textRec(13, "A<b>'&:x&y'</z>"),
       head(iface("A<b>'&", "x&y'</z>"), 0, "")},
      {"only the first interface record",
       cat({textRec(13, "RS485:9600"), textRec(13, "RS232:2400")}),
       head(iface("RS485", "9600"), 0, "")},
      {"everything together",
       cat({textRec(13, "RS485:2400"), rec(64, "8F F8 FF"), rec(16, "01 AA"), rec(86, "00 40")}),
       head(iface("RS485", "2400"), 64, "ptz='1' ", "<parameter name='address'>1</parameter>")},
  };
  for (const HeadCase& c : cases) {
    // A new instance per row, so no state from one descriptor reaches the next.
    InstancePtr instance = panelInstance(c.descriptor);
    EXPECT_EQ(kxdll_getCapabilities(instance.get()), c.document) << c.label;
  }
}

TEST(DocumentHead, NullInstanceGivesTheEmptyStoreDocument) {
  // Both sides are C strings, so EXPECT_EQ would compare pointers instead of text.
  EXPECT_STREQ(kxdll_getCapabilities(nullptr),
               "<caps><presetRange>1-0</presetRange><supports /></caps>");
}

// Calls the count directly, without the document around it. Each temporary store lives until the
// end of its statement, long enough for the pointer from get() to stay valid during the call.
TEST(DocumentHead, PresetCount) {
  EXPECT_EQ(kx::presetCount(makeStore({}).get()), 0);
  // The records are counted, not read, so empty payloads count too.
  EXPECT_EQ(kx::presetCount(makeStore(cat({rec(102, ""), rec(102, "")})).get()), 2);
  // The presence of tag 86 decides, not its value: a stored 0 still beats the one tag-102 record.
  EXPECT_EQ(kx::presetCount(makeStore(cat({rec(102, ""), rec(86, "00 00")})).get()), 0);
  EXPECT_EQ(kx::presetCount(nullptr), 0);
}

}  // namespace
