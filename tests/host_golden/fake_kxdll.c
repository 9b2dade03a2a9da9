/* Two kxdll.dll files that are not the driver. Built as it stands: the model
 * list and no other entry point, as a DLL of another version or another
 * program of that name might have; kxd.exe must refuse it by name rather
 * than call what is not there. With FAKE_KXDLL_WRONG_FRAME: every entry
 * point, one model, and an exec frame with a wrong checksum; kxd.exe must
 * say that the DLL does otherwise than the driver. */
#include <stddef.h>

#include "kxdll/kxdll.h"

#define FAKE_EXPORT __declspec(dllexport)

FAKE_EXPORT const char** KXDLL_CALL kxdll_getModelList(const char* directory) {
  static const char* names[] = {"Pelco-D", NULL};
  (void)directory;
  return names;
}

#ifdef FAKE_KXDLL_WRONG_FRAME
FAKE_EXPORT DriverInstance* KXDLL_CALL kxdll_init(uint32_t context, const char* modelName,
                                                  const char* parameterText,
                                                  SendFrameCallback sendFrame,
                                                  ElementValueCallback setElementValue,
                                                  const char* descriptorDirectory) {
  static DriverInstance instance;
  (void)parameterText;
  (void)descriptorDirectory;
  instance.modelName = modelName;
  instance.context = context;
  instance.sendFrame = sendFrame;
  instance.setElementValue = setElementValue;
  return &instance;
}

/* Pelco-D's go to preset 5 at address 1, whose checksum is 0D. */
FAKE_EXPORT int KXDLL_CALL kxdll_execute(DriverInstance* instance, int code, int argument) {
  unsigned char frame[] = {0xFF, 0x01, 0x00, 0x07, 0x00, 0x05, 0x0E};
  (void)code;
  (void)argument;
  instance->sendFrame(instance->context, frame, (int)sizeof frame);
  return 0;
}

FAKE_EXPORT int KXDLL_CALL kxdll_movePtz(DriverInstance* instance, int pan, int tilt, int zoom) {
  (void)instance;
  (void)pan;
  (void)tilt;
  (void)zoom;
  return -1;
}

FAKE_EXPORT const char* KXDLL_CALL kxdll_getCapabilities(DriverInstance* instance) {
  (void)instance;
  return "<caps></caps>";
}

FAKE_EXPORT int KXDLL_CALL kxdll_handleEvent(DriverInstance* instance, const char* elementId,
                                             const char* value) {
  (void)instance;
  (void)elementId;
  (void)value;
  return -1;
}

FAKE_EXPORT const unsigned char* KXDLL_CALL kxdll_getIcon(DriverInstance* instance, int index,
                                                          int* size) {
  (void)instance;
  (void)index;
  (void)size;
  return NULL;
}
#endif
