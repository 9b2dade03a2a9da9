/* kxdemo: a small host. Lists the models of a descriptor directory and
 * creates an instance of each, through the public entry points only. */
#include <stdio.h>

#include "kxdll/kxdll.h"

static void KXDLL_CALL printFrame(uint32_t context, unsigned char* frame, int length) {
  int i;
  printf("    [%u] frame:", (unsigned)context);
  for (i = 0; i < length; ++i) printf(" %02X", frame[i]);
  printf("\n");
}

static void KXDLL_CALL printValue(uint32_t context, const char* id, const char* value) {
  printf("    [%u] element %s = %s\n", (unsigned)context, id, value);
}

int main(int argc, char** argv) {
  const char* directory = argc > 1 ? argv[1] : "samples";
  const char** models = kxdll_getModelList(directory);
  int count = 0;
  int failures = 0;
  uint32_t context = 1;
  printf("descriptor directory: %s\n", directory);
  for (; models[count] != NULL; ++count) {
  }
  printf("%d model(s)\n", count);
  for (int i = 0; i < count; ++i, ++context) {
    DriverInstance* instance = kxdll_init(context, models[i], NULL, printFrame, printValue, directory);
    printf("  %s: %s\n", models[i], instance ? "instance created" : "NO INSTANCE");
    if (instance == NULL) ++failures;
  }
  return failures == 0 && count > 0 ? 0 : 1;
}
