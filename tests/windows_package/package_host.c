/* A Windows host built from the package alone (its header and mingw import
 * library) and run beside the package's kxdll.dll: it lists the models of
 * the directory it is given, makes a Pelco-D instance at address 1, and
 * prints the frames of a preset call, a move and a stop, and whether the
 * capability document names the model's line. */
#include <kxdll/kxdll.h>
#include <stdio.h>
#include <string.h>

static void KXDLL_CALL printFrame(uint32_t context, unsigned char* frame, int length) {
  int i;
  printf("frame %u:", (unsigned)context);
  for (i = 0; i < length; ++i) printf(" %02X", frame[i]);
  printf("\n");
}

static void KXDLL_CALL printValue(uint32_t context, const char* id, const char* value) {
  printf("value %u: %s=%s\n", (unsigned)context, id, value);
}

int main(int argc, char** argv) {
  const char** models;
  DriverInstance* camera;
  const char* caps;
  if (argc != 2) {
    fprintf(stderr, "usage: package_host DIRECTORY\n");
    return 2;
  }
  for (models = kxdll_getModelList(argv[1]); *models != NULL; ++models)
    printf("model %s\n", *models);
  camera = kxdll_init(7, "Pelco-D", "<parameter name='address'>1</parameter>", printFrame,
                      printValue, argv[1]);
  if (camera == NULL) {
    printf("no Pelco-D instance\n");
    return 1;
  }
  printf("execute %d\n", kxdll_execute(camera, 102, 5));
  printf("move %d\n", kxdll_movePtz(camera, 50, 0, 0));
  printf("stop %d\n", kxdll_movePtz(camera, 0, 0, 0));
  /* The document's copy on standard output is this host's too. */
  fflush(stdout);
  caps = kxdll_getCapabilities(camera);
  printf("\ncaps names the serial line: %s\n",
         strstr(caps, "<type>serial</type>") != NULL ? "yes" : "no");
  return 0;
}
