// The tag registry as the tools see it: which tags the driver reads and
// what each is called. Which command class a code is comes from the core's
// one table (descriptor/command_classes.h).
#ifndef KXD_FORMAT_TAGS_H
#define KXD_FORMAT_TAGS_H

namespace kxd {

// A one-word name for a tag ("settings", "buttonCommand"), "unknown" for
// tags that the driver never reads.
const char* tagName(int tag);

}  // namespace kxd

#endif
