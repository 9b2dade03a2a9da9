/* The public header must compile as strict C99 and link against the
 * library; a few calls check that the C declarations match the exports. */
#include <stdio.h>

#include "kxdll/kxdll.h"

static void KXDLL_CALL onFrame(uint32_t context, unsigned char* frame, int length) {
  (void)context;
  (void)frame;
  (void)length;
}

static void KXDLL_CALL onValue(uint32_t context, const char* id, const char* value) {
  (void)context;
  (void)id;
  (void)value;
}

int main(void) {
  const char** models = kxdll_getModelList("/nonexistent-kxdll-directory");
  DriverInstance* instance;
  if (models == NULL || models[0] != NULL) {
    fprintf(stderr, "expected an empty model list\n");
    return 1;
  }
  instance = kxdll_init(1u, "none", NULL, onFrame, onValue, "/nonexistent-kxdll-directory");
  if (instance != NULL) {
    fprintf(stderr, "expected no instance\n");
    return 1;
  }
  return 0;
}
