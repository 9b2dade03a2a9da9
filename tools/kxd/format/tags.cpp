// Names of descriptor tags; the tags of a command class are named by it.
#include "format/tags.h"

#include "descriptor/command_classes.h"

namespace kxd {

const char* tagName(int tag) {
  switch (tag) {
    case 0: return "modelName";
    case 1: return "settings";
    case 3: return "numberedCommand";
    case 4: return "ptzTemplate";
    case 9: return "auxText";
    case 10: return "element";
    case 13: return "interface";
    case 16: return "panSpeed";
    case 17: return "tiltSpeed";
    case 18: return "zoomSpeed";
    case 19: return "focusSpeed";
    case 20: return "irisSpeed";
    case 33: return "autoFocus";
    case 35: return "autoIris";
    case 48: return "panField";
    case 49: return "tiltField";
    case 50: return "zoomField";
    case 64: return "addressField";
    case 86: return "presetCount";
    case 101: return "muxCommand";
    case 102: return "presetCommand";
    case 103: return "numberedCommand";
    case 104: return "buttonCommand";
    default: break;
  }
  switch (kx::commandClassOf(tag)) {
    case kx::CommandClass::kSpeed: return "speedCommand";
    case kx::CommandClass::kFixed: return "fixedCommand";
    case kx::CommandClass::kParametrised: return "valueField";
    default: break;
  }
  if (kx::isTemplateTag(tag)) return "template";
  return "unknown";
}

}  // namespace kxd
