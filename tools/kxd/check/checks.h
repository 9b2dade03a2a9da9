// The table of descriptor checks: each is one small function for one kind
// of fault, asking the driver's own code wherever the question is what the
// driver would do. Shared helpers are declared here too.
#ifndef KXD_CHECK_CHECKS_H
#define KXD_CHECK_CHECKS_H

#include <initializer_list>
#include <string>
#include <vector>

#include "check/finding.h"
#include "check/subject.h"

namespace kxd {

using CheckFunction = void (*)(const Subject&, Findings&);

struct CheckEntry {
  const char* name;
  CheckFunction run;
};

// Every check, in the order they run.
const std::vector<CheckEntry>& checkTable();

// Records and framing (checks_records.cpp).
void checkFraming(const Subject& s, Findings& out);
void checkFileSize(const Subject& s, Findings& out);
void checkUnknownTags(const Subject& s, Findings& out);
void checkShortPayloads(const Subject& s, Findings& out);
void checkIgnoredRecords(const Subject& s, Findings& out);

// Model names (checks_names.cpp).
void checkModelNames(const Subject& s, Findings& out);

// Settings, value, address and axis fields (checks_fields.cpp).
void checkSettings(const Subject& s, Findings& out);
void checkValueFields(const Subject& s, Findings& out);
void checkAddressField(const Subject& s, Findings& out);
void checkAxisFields(const Subject& s, Findings& out);

// Frame lengths and pairs of templates and value fields (checks_frames.cpp).
void checkFrameLengths(const Subject& s, Findings& out);
void checkEmptyFrames(const Subject& s, Findings& out);
void checkTemplatePairs(const Subject& s, Findings& out);

// Pan/tilt/zoom moves (checks_moves.cpp).
void checkTemplateAxes(const Subject& s, Findings& out);
void checkMoveStops(const Subject& s, Findings& out);

// The control panel (checks_panel.cpp, checks_radio.cpp).
void checkDocumentSize(const Subject& s, Findings& out);
void checkDocumentTexts(const Subject& s, Findings& out);
void checkTextLengths(const Subject& s, Findings& out);
void checkElementTexts(const Subject& s, Findings& out);
void checkElementContent(const Subject& s, Findings& out);
void checkRadioButtons(const Subject& s, Findings& out);
void checkSharedRuns(const Subject& s, Findings& out);

// Helpers shared by the checks (check_support.cpp).
std::string hex(kx::ByteView bytes);
std::string hex(const Bytes& bytes);
// A descriptor text as the author reads it: its single bytes read as
// Latin-1 and written in UTF-8, except control bytes (0x00 to 0x1F, 0x7F
// to 0x9F), which are written \xHH so that none reaches the terminal; cut
// with "..." after limit characters.
std::string shown(kx::ByteView text, std::size_t limit = 40);
// The text at the start of a payload: up to its first zero byte or its end.
kx::ByteView textOf(kx::ByteView bytes);
// "1 byte", "7 bytes".
std::string bytesCount(std::size_t n);
// The subject's loaded records without those of the given tags, header and
// payload each: a descriptor for asking the driver a what-if question.
Bytes withoutTags(const Subject& s, std::initializer_list<int> tags);

// Where a mask puts a number's bits in a frame of length bytes, mask bit 0
// on frame bit valueBit, the set mask bits taking number bits 0, 1, ... in
// turn: the number bits below limit that fall before the frame's first
// byte, and how many bits of the mask are set.
struct MaskReach {
  std::vector<int> dropped;
  int setBits = 0;
};
MaskReach reachOf(kx::ByteView mask, std::uint32_t valueBit, std::int32_t length, int limit = 32);
// "bit 3", "bits 8 to 15", "5 bits from 8 to 20".
std::string bitList(const std::vector<int>& bits);
// "frame bits 0 to 55" of a frame of length bytes.
std::string frameBits(std::int32_t length);

}  // namespace kxd

#endif
