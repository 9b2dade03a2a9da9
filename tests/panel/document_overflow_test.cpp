// A capability document that does not fit into 4095 characters: whole
// elements and aux pieces only, nothing after the first unit that does not
// fit, "</caps>" always at the end, and every radio button still registered.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kxdll/kxdll.h"
#include "panel_support.h"

using namespace kxtest;

namespace {

// Counts characters without the terminating zero, so it compares directly with strlen() and
// std::string::size().
constexpr std::size_t kMaxDocument = 4095;
const std::string kEnd = "</caps>";

// The text expected for button i of the big descriptor, laid out 16 to a row: i = 37 gives
// pos='5,2' and id='37:1'. The checked='0' piece is there because the loop below uses the radio
// kinds 24 to 31 throughout.
std::string buttonPiece(int i, const std::string& label) {
  return "<element pos='" + std::to_string(i % 16) + "," + std::to_string(i / 16) +
         "' type='button' id='" + std::to_string(i) + ":1' checked='0' icon='ic' label='" + label +
         "'></element>";
}

TEST(DocumentOverflow, TenKilobyteDocumentIsCutAfterTheLastWholeElement) {
  // The largest head: interface texts at their cut, every supports piece,
  // the address parameter.
  const std::string type(80, 'T'), settings(80, 'S');
  Bytes d = cat({textRec(13, type + ":" + settings), rec(4, "00"), rec(101, "00"), rec(19, "00"),
                 rec(33, "00"), rec(20, "00"), rec(35, "00"), rec(86, "FF FF"), rec(64, "8F F8")});
  // Filled in step with the descriptor, so pieces[i] is the text of the i-th element record.
  std::vector<std::string> pieces;
  for (int i = 0; i < 120; ++i) {
    const std::string label = "Label number " + std::to_string(i);
    // The order inside a unit matters. The text record separates this button record from the
    // previous unit's, so each run has exactly one record and the id is i:1, and the same text
    // then becomes the label of the element behind it.
    Bytes unit =
        cat({rec(104, "A0"), textRec(9, label), element(i % 16, i / 16, 0, 24 + i % 8, "ic")});
    d.insert(d.end(), unit.begin(), unit.end());
    pieces.push_back(buttonPiece(i, label));
  }
  InstancePtr instance = panelInstance(d);
  // Copied into a string of its own, so the later call on the same instance cannot change what is
  // compared.
  const std::string document = kxdll_getCapabilities(instance.get());

  const std::string head =
      "<caps><panRange>0-7999</panRange><tiltRange>0-4999</tiltRange><interface><type>" +
      type.substr(0, 63) + "</type><settings>" + settings.substr(0, 63) +
      "</settings></interface><presetRange>1-65535</presetRange><supports ptz='1' mux='1' "
      "focus='auto' iris='auto' /><parameter name='address'>1</parameter>";
  std::string expected = head;
  std::size_t whole = 0;
  // Works out the cut independently of the code under test: a piece is taken only if the closing
  // tag still fits behind it, and the first that fails ends the loop.
  while (whole < pieces.size() &&
         expected.size() + pieces[whole].size() + kEnd.size() <= kMaxDocument)
    expected += pieces[whole++];
  expected += kEnd;
  // Piece 0 has the shortest label, so the product is a lower bound: 97 characters times 120 is
  // already 11640.
  EXPECT_GT(head.size() + pieces.size() * pieces[0].size(), 10000u);  // really 10 KB
  // Guards the test itself: if all pieces fitted, nothing would have been cut.
  EXPECT_LT(whole, pieces.size());
  EXPECT_EQ(document, expected);
  // This call walks the elements a second time and so registers the 120 buttons again, giving 240
  // entries in all.
  EXPECT_LE(std::strlen(kxdll_getCapabilities(instance.get())), kMaxDocument);

  std::vector<std::pair<std::int32_t, std::uint32_t>> entries;
  // Buttons beyond the cut are expected too. The group is the kind minus 23: button 10 has kind 24
  // + 2 = 26 and lands in group 3.
  for (int i = 0; i < 120; ++i) entries.emplace_back(i, 1 + i % 8);
  entries.insert(entries.end(), entries.begin(), entries.end());  // the second call
  EXPECT_EQ(radioEntries(instance.get()), entries);
}

TEST(DocumentOverflow, DocumentOfExactly4095CharactersFits) {
  const Bytes start = cat({rec(104, "A0"), element(0, 0, 0, 1)});
  const std::string element0 = "<element pos='0,0' type='button' id='0:1' icon='' ></element>";
  // What remains for the text once everything else in the document is subtracted, including the
  // blank that follows each aux element.
  const std::size_t room = kMaxDocument - std::strlen(kEmptyHead) - element0.size() -
                           std::strlen("<aux></aux> ") - kEnd.size();
  // One character apart, so the two instances sit on either side of the limit.
  const std::string fits(room, 'a'), tooLong(room + 1, 'a');

  InstancePtr exact = panelInstance(cat({start, textRec(9, fits)}));
  const std::string document = kxdll_getCapabilities(exact.get());
  EXPECT_EQ(document.size(), kMaxDocument);
  EXPECT_EQ(document, emptyHeadDocument(element0 + "<aux>" + fits + "</aux> "));

  InstancePtr over = panelInstance(cat({start, textRec(9, tooLong)}));
  // The aux piece is dropped whole; its text is not shortened to fill the space left.
  EXPECT_EQ(kxdll_getCapabilities(over.get()), emptyHeadDocument(element0));
}

TEST(DocumentOverflow, NothingIsAppendedAfterTheFirstUnitThatDoesNotFit) {
  // The text of 5000 is the first unit that fails. The aux pieces y and z and the second element
  // are short enough to fit in the remaining space, yet must stay out.
  const Bytes d = cat({rec(104, "A0"), element(0, 0, 0, 1), textRec(9, std::string(5000, 'x')),
                       textRec(9, "y"), rec(104, "A1"), element(0, 1, 0, 24), textRec(9, "z")});
  InstancePtr instance = panelInstance(d);
  EXPECT_EQ(kxdll_getCapabilities(instance.get()),
            emptyHeadDocument("<element pos='0,0' type='button' id='0:1' icon='' ></element>"));
  // The second element is missing from the text but still registered: its run starts at button
  // record 1, and kind 24 is group 1.
  EXPECT_EQ(radioEntries(instance.get()),
            (std::vector<std::pair<std::int32_t, std::uint32_t>>{{1, 1}}));
}

TEST(DocumentOverflow, ElementThatDoesNotFitIsLeftOutWhole) {
  // The label of 5000 characters makes the element too long; the aux piece
  // after it would fit but is not appended.
  const Bytes d = cat(
      {textRec(9, std::string(5000, 'x')), rec(104, "A0"), element(0, 0, 0, 1), textRec(9, "z")});
  InstancePtr instance = panelInstance(d);
  // Not even the element without its label may appear, so only the head and the closing tag
  // remain.
  EXPECT_EQ(kxdll_getCapabilities(instance.get()), emptyHeadDocument(""));
}

}  // namespace
