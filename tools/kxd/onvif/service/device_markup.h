// The few ways the device and media answers write their elements: a
// prefixed name around content that is already markup, around text that is
// escaped here, and xs:boolean values.
#ifndef KXD_ONVIF_SERVICE_DEVICE_MARKUP_H
#define KXD_ONVIF_SERVICE_DEVICE_MARKUP_H

#include <string>

#include "onvif/xml/soap.h"

namespace kxd::onvif::markup {

// <name>content</name>; content is markup, written as given.
inline std::string element(const std::string& name, const std::string& content) {
  return "<" + name + ">" + content + "</" + name + ">";
}

// <name>text</name>, the text escaped: for every value that comes from a
// descriptor, the configuration or a request.
inline std::string text(const std::string& name, const std::string& value) {
  return element(name, xmlEscape(value));
}

inline const char* boolean(bool value) {
  return value ? "true" : "false";
}

}  // namespace kxd::onvif::markup

#endif
