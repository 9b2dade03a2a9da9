// Building the capability document: the head that describes the device
// (interface, ranges, supported controls, address) and the element walk
// that lays out the control panel and registers its radio buttons.
#ifndef KXDLL_PANEL_CAPABILITIES_H
#define KXDLL_PANEL_CAPABILITIES_H

#include <cstddef>
#include <cstdint>

#include "descriptor/store.h"
#include "kxdll/kxdll.h"
#include "panel/text_writer.h"

namespace kx {

// Size of the process-wide document buffer, the zero byte included.
constexpr std::size_t kCapabilityBufferSize = 4096;

// The first tag-86 record's value, else the number of tag-102 records.
std::int32_t presetCount(const DescriptorStore* store);

// Appends "<caps>" through the address parameter. Bounded to a few hundred
// characters: descriptor texts in it are cut at 63 characters each.
void writeDocumentHead(TextWriter& out, const DescriptorStore* store);

// Appends the panel's elements and aux texts in file order, each one whole
// or, from the first that does not fit on, none; registers every radio
// button of the instance whether or not its element was appended.
void writeElementWalk(TextWriter& out, DriverInstance* instance);

// The whole document into buffer; returns its length. A null instance
// gives the document of an empty store.
std::size_t buildCapabilityDocument(DriverInstance* instance, char* buffer, std::size_t capacity);

}  // namespace kx

#endif
