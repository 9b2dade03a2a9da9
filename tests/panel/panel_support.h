// Helpers for the control-panel tests: instances made straight from
// descriptor bytes (as kxdll_init makes them, without the catalogue),
// element records, and the document around the element walk.
#ifndef KXTEST_PANEL_SUPPORT_H
#define KXTEST_PANEL_SUPPORT_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/descriptor_builder.h"
#include "support/host.h"

namespace kxtest {

// An instance over these descriptor bytes with the recording callbacks, no
// address mask and no radio group table.
InstancePtr panelInstance(const Bytes& descriptor, std::uint32_t context = 7);

// An element record: position, flags, kind, then the text's bytes (no zero
// byte added).
Bytes element(int first, int second, int flags, int kind, const std::string& text = "");

// The document of a store without head records, around a walk's pieces.
std::string emptyHeadDocument(const std::string& walk);
extern const char* const kEmptyHead;

// The used entries of the instance's radio group table, in table order.
std::vector<std::pair<std::int32_t, std::uint32_t>> radioEntries(const DriverInstance* instance);

}  // namespace kxtest

#endif
