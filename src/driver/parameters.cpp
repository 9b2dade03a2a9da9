// Scanning the parameter text for <parameter name='...'>value</parameter>
// elements and setting the device address. The match is done by hand, one
// piece at a time, so its end is known exactly and nothing is read past the
// text's terminating zero.
#include "driver/parameters.h"

#include <cstring>

#include "descriptor/store.h"
#include "driver/instance.h"
#include "driver/leading_number.h"
#include "encoding/address_field.h"
#include "encoding/command.h"
#include "encoding/compiled_frames.h"
#include "platform/memory.h"

namespace kx {
namespace {

constexpr int kFieldLimit = 64;

struct Element {
  char name[kFieldLimit + 1];
  char value[kFieldLimit + 1];
  const char* end;  // just after the final ">"
};

bool literal(const char*& p, const char* word) {
  std::size_t n = std::strlen(word);
  if (std::strncmp(p, word, n) != 0) return false;
  p += n;
  return true;
}

void blanks(const char*& p) {
  while (isBlank(*p)) ++p;
}

// Up to 64 characters, none of them '\0' or in stops; at least one.
bool field(const char*& p, const char* stops, char* out) {
  int n = 0;
  while (n < kFieldLimit && p[n] != '\0' && std::strchr(stops, p[n]) == nullptr) {
    out[n] = p[n];
    ++n;
  }
  out[n] = '\0';
  p += n;
  return n > 0;
}

// One character of any kind (the quotes around the name).
bool anyChar(const char*& p) {
  if (*p == '\0') return false;
  ++p;
  return true;
}

// Matches "<parameter name = %*c%64[^'\"]%*c >%64[^<]</parameter>" at p.
bool matchElement(const char* p, Element& e) {
  return literal(p, "<parameter") && (blanks(p), literal(p, "name")) &&
         (blanks(p), literal(p, "=")) && (blanks(p), anyChar(p)) && field(p, "'\"", e.name) &&
         anyChar(p) && (blanks(p), literal(p, ">")) && field(p, "<", e.value) &&
         literal(p, "</parameter>") && (e.end = p, true);
}

}  // namespace

void applyParameters(DriverInstance* instance, const char* parameterText) {
  if (instance == nullptr || parameterText == nullptr) return;
  // Every "<" may start an element, the text's first character and the one
  // right after an accepted element included.
  const char* next = std::strchr(parameterText, '<');
  while (next != nullptr) {
    Element e;
    if (matchElement(next, e)) {
      if (std::strcmp(e.name, "address") == 0)
        setDeviceAddress(instance, readLeadingNumber(e.value));
      next = std::strchr(e.end, '<');
    } else {
      next = std::strchr(next + 1, '<');
    }
  }
}

void setDeviceAddress(DriverInstance* instance, std::int32_t address) {
  if (instance == nullptr) return;
  release(instance->addressMask);  // the frames in its block with it
  instance->addressMask = nullptr;
  recordOf(instance)->frames = nullptr;
  // An address the field cannot carry would lose its high bits and reach
  // another device: refuse to send until one it can carry is set.
  if (!addressFits(instance->store, address)) {
    instance->addressMaskLength = kAddressRefused;
    return;
  }
  std::int32_t length =
      instance->addressMaskLength == kAddressRefused ? 0 : instance->addressMaskLength;
  // The compiled frames share the mask's block: an address change takes
  // one block, and when it cannot be had the instance refuses to send.
  const std::size_t room = compiledFramesSize(instance->store);
  instance->addressMask = makeAddressMask(instance->store, address, &length, room);
  // -1 here (no memory for the mask) makes the instance refuse to send
  // until an address is set successfully.
  instance->addressMaskLength = length;
  if (length == kAddressRefused) return;
  const CompiledFrames* inMask =
      instance->addressMask != nullptr && room != 0
          ? compileFramesInto(instance->addressMask + addressMaskRoom(length), instance->store,
                              instance->addressMask, length)
          : nullptr;
  useFramesForAddress(instance, inMask);
}

}  // namespace kx
