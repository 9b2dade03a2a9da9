// Building descriptor bytes for tests: records from a tag and hex payload,
// in the short or the long header form, and stores made from them.
#ifndef KXTEST_DESCRIPTOR_BUILDER_H
#define KXTEST_DESCRIPTOR_BUILDER_H

#include <initializer_list>
#include <memory>
#include <string>

#include "descriptor/store.h"
#include "support/hex.h"

namespace kxtest {

// A record in the short header form (payload below 128 bytes) or, when the
// payload needs it, the long form.
Bytes rec(int tag, const std::string& payloadHex);
Bytes rec(int tag, const Bytes& payload);
// A record always in the long header form.
Bytes longRec(int tag, const std::string& payloadHex);
Bytes longRec(int tag, const Bytes& payload);
// A model name record (tag 0) holding name and its zero byte.
Bytes nameRec(const std::string& name);
// A record whose payload is text (no zero byte added).
Bytes textRec(int tag, const std::string& text);

Bytes cat(std::initializer_list<Bytes> parts);

struct StoreDeleter {
  void operator()(DescriptorStore* s) const { kx::destroyStore(s); }
};
using StorePtr = std::unique_ptr<DescriptorStore, StoreDeleter>;

// A store holding exactly these bytes, copied into an exactly sized block.
StorePtr makeStore(const Bytes& bytes);

}  // namespace kxtest

#endif
