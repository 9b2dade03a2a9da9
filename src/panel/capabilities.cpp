// kxdll_getCapabilities: the document in the process-wide buffer, and its
// copy on standard output. The buffer is a plain array, so loading the
// library runs no constructor.
#include "panel/capabilities.h"

#include "kxdll/kxdll.h"
#include "platform/platform.h"

namespace kx {
namespace {

char gDocument[kCapabilityBufferSize];

constexpr char kDocumentEnd[] = "</caps>";

}  // namespace

std::size_t buildCapabilityDocument(DriverInstance* instance, char* buffer, std::size_t capacity) {
  TextWriter out(buffer, capacity);
  // The closing tag always ends the document: its room is kept from the start.
  out.holdRoom(sizeof kDocumentEnd - 1);
  writeDocumentHead(out, instance != nullptr ? instance->store : nullptr);
  writeElementWalk(out, instance);
  out.releaseHeldRoom();
  out.append(kDocumentEnd);
  return out.length();
}

}  // namespace kx

extern "C" KXDLL_API const char* KXDLL_CALL kxdll_getCapabilities(DriverInstance* instance) {
  using namespace kx;
  std::size_t length = buildCapabilityDocument(instance, gDocument, sizeof gDocument);
  platform::writeStandardOutput(">>", 2, false);
  platform::writeStandardOutput(gDocument, length, false);
  platform::writeStandardOutput("<<\n", 3);
  return gDocument;
}
