// The tag registry as the tools see it: which tags the driver reads, what
// each is called, and which command codes take which record.
#ifndef KXD_FORMAT_TAGS_H
#define KXD_FORMAT_TAGS_H

namespace kxd {

// A one-word name for a tag ("settings", "buttonCommand"), "unknown" for
// tags that the driver never reads.
const char* tagName(int tag);

// Command codes that a command record serves: 3, 16..47 and 101..104.
bool isCommandCode(int code);
// Codes 16..31, whose records start with a signed speed byte.
bool isSpeedCode(int code);
}  // namespace kxd

#endif
