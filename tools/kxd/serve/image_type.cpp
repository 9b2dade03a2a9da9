// Magic numbers of the image formats that browsers draw.
#include "serve/image_type.h"

namespace kxd::serve {

const char* sniffImageType(const std::string& bytes) {
  auto startsWith = [&](const char* magic, std::size_t n) {
    return bytes.size() >= n && bytes.compare(0, n, magic, n) == 0;
  };
  if (startsWith("\x89PNG\r\n\x1a\n", 8)) return "image/png";
  if (startsWith("GIF87a", 6) || startsWith("GIF89a", 6)) return "image/gif";
  if (startsWith("\xFF\xD8\xFF", 3)) return "image/jpeg";
  if (startsWith("BM", 2) && bytes.size() >= 26) return "image/bmp";
  return "application/octet-stream";
}

}  // namespace kxd::serve
