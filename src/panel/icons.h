// Element icons: the bytes an element record carries behind its four fixed
// bytes, named by an element number or by the button command before it.
#ifndef KXDLL_PANEL_ICONS_H
#define KXDLL_PANEL_ICONS_H

#include <cstdint>

#include "descriptor/store.h"

namespace kx {

// The element record after the n-th button command record (tag 104), with
// only aux text records between them; none otherwise.
DescriptorRecord findElementAfterCommand(const DescriptorStore* store, std::int32_t n);

}  // namespace kx

#endif
