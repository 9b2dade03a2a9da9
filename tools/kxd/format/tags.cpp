// Names and classes of descriptor tags.
#include "format/tags.h"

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
  if (tag >= 21 && tag <= 31) return "speedCommand";
  if (tag >= 32 && tag <= 47) return "fixedCommand";
  if (tag >= 65 && tag <= 79) return "valueField";
  if (tag >= 96 && tag <= 111) return "template";
  return "unknown";
}

bool isCommandCode(int code) {
  return code == 3 || (code >= 16 && code <= 47) || (code >= 101 && code <= 104);
}

bool isSpeedCode(int code) {
  return code >= 16 && code <= 31;
}

}  // namespace kxd
