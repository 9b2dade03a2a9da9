// The content type of element bytes, told by their first bytes: descriptors
// carry images in whatever format their author chose, and say nothing of it.
#ifndef KXD_SERVE_IMAGE_TYPE_H
#define KXD_SERVE_IMAGE_TYPE_H

#include <string>

namespace kxd::serve {

// image/png, image/gif, image/jpeg, image/bmp, else application/octet-stream.
const char* sniffImageType(const std::string& bytes);

}  // namespace kxd::serve

#endif
