// The page's files (HTML, CSS, JavaScript), compiled into the program from
// tools/kxd/serve/assets/ so that kxd serve needs no install path.
#ifndef KXD_SERVE_ASSETS_H
#define KXD_SERVE_ASSETS_H

#include <cstddef>
#include <string>

namespace kxd::serve {

struct Asset {
  const char* path;  // as requested: "/", "/app.js"
  const char* contentType;
  const unsigned char* data;
  std::size_t size;
};

// The asset served at path, or null. Defined in the generated assets.cpp.
const Asset* findAsset(const std::string& path);

}  // namespace kxd::serve

#endif
