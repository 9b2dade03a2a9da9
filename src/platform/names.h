// File name test shared by both listings.
#ifndef KXDLL_PLATFORM_NAMES_H
#define KXDLL_PLATFORM_NAMES_H

namespace kx {
namespace platform {

// True when name ends in ".kxd", letter case ignored (as Windows matches),
// the name ".kxd" itself included.
inline bool hasDescriptorExtension(const char* name) {
  const char* ext = ".kxd";
  unsigned long n = 0;
  while (name[n] != '\0') ++n;
  if (n < 4) return false;
  const char* tail = name + n - 4;
  for (int i = 0; i < 4; ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ext[i]) return false;
  }
  return true;
}

}  // namespace platform
}  // namespace kx

#endif
