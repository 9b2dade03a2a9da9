/* A host written the way hosts are: it loads the library at run time
 * (dlopen on Linux, LoadLibraryA for the DLL), finds every export by its
 * exact symbol, writes a descriptor directory of its own and drives the
 * entry points through it. One function per step; a new entry point adds a
 * step and, through cmake/exports.txt, a row in kExports. */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "host_exports.h"
#include "kxdll/kxdll.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>
#endif

typedef void (*AnyFunction)(void);

typedef int(KXDLL_CALL* ExecuteFunction)(DriverInstance* instance, int code, int argument);
typedef int(KXDLL_CALL* MovePtzFunction)(DriverInstance* instance, int pan, int tilt, int zoom);
typedef const char*(KXDLL_CALL* GetCapabilitiesFunction)(DriverInstance* instance);
typedef int(KXDLL_CALL* HandleEventFunction)(DriverInstance* instance, const char* elementId,
                                             const char* value);
typedef const unsigned char*(KXDLL_CALL* GetIconFunction)(DriverInstance* instance, int index,
                                                          int* size);
typedef int(KXDLL_CALL* EncodePtzFunction)(void* store, int pan, int tilt, int zoom,
                                           unsigned char* frame, int capacity);

typedef const char**(KXDLL_CALL* GetModelListFunction)(const char* directory);
typedef DriverInstance*(KXDLL_CALL* InitFunction)(uint32_t context, const char* modelName,
                                                  const char* parameterText,
                                                  SendFrameCallback sendFrame,
                                                  ElementValueCallback setElementValue,
                                                  const char* descriptorDirectory);

/* The one file of the descriptor directory that the host writes. */
/* clang-format off */
static const unsigned char kDescriptor[] = {
    0x00, 0x05, 'H', 'o', 's', 't', 0x00,                /* model name "Host" */
    0x00, 0x08, 'H', 'o', 's', 't', ' ', 'I', 'I', 0x00, /* model name "Host II" */
    0x01, 0x05, 0x10, 0x00, 0x20, 0x00, 0x00,            /* sum of bytes 1..5 */
    0x40, 0x04, 0x0F, 0xF0, 0x00, 0xFF,                  /* address field: byte 1 */
    0x66, 0x07, 0xFF, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, /* go to preset */
    0x46, 0x03, 0x00, 0x08, 0xFF,                        /* its value field: byte 5 */
    0x04, 0x07, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, /* move frame template */
    /* pan: 0..100 to 0..63 in byte 4, left 04 / right 02 in byte 3 */
    0x30, 0x13, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x10, 0x00, 0x18,
    0x01, 0xFF, 0x01, 0x04, 0x00, 0x01, 0x02,
    /* tilt: 0..100 to 0..63 in byte 5, down 10 / up 08 in byte 3 */
    0x31, 0x13, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x08, 0x00, 0x18,
    0x01, 0xFF, 0x01, 0x10, 0x00, 0x01, 0x08,
    /* two radio buttons of group 1 (kind 24), each after its button command */
    0x68, 0x07, 0xFF, 0x00, 0x00, 0x09, 0x00, 0x01, 0x00,
    0x0A, 0x05, 0x00, 0x00, 0x00, 0x18, 'a',
    0x68, 0x07, 0xFF, 0x00, 0x00, 0x09, 0x00, 0x02, 0x00,
    0x0A, 0x05, 0x01, 0x00, 0x00, 0x18, 'b',
};
/* clang-format on */
static const char* const kModelNames[] = {"Host", "Host II"};

static char gDirectory[512];
static char gDescriptorPath[600];
static AnyFunction gResolved[sizeof kExports / sizeof kExports[0]];
/* Instances live until the process ends; kept here as a host keeps them. */
static DriverInstance* gInstance;
static DriverInstance* gSecond;

/* The frames the send callback was handed, as hex text, one per line. */
static char gSent[4096];

static int fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  fputs("host: ", stderr);
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
  va_end(args);
  return 0;
}

/* The library stays loaded to the end: what the driver keeps lives in it. */
#ifdef _WIN32
static HMODULE gLibrary;
static int openLibrary(const char* path) {
  return (gLibrary = LoadLibraryA(path)) != NULL;
}
static AnyFunction findSymbol(const char* symbol) {
  return (AnyFunction)GetProcAddress(gLibrary, symbol);
}
static int makeDirectory(void) {
  char temp[MAX_PATH];
  DWORD n = GetTempPathA(sizeof temp, temp);
  if (n == 0 || n >= sizeof temp) return 0;
  snprintf(gDirectory, sizeof gDirectory, "%skxdll-host-%lu", temp,
           (unsigned long)GetCurrentProcessId());
  return CreateDirectoryA(gDirectory, NULL) != 0;
}
static void removeDirectory(void) {
  DeleteFileA(gDescriptorPath);
  RemoveDirectoryA(gDirectory);
}
#else
static void* gLibrary;
static int openLibrary(const char* path) {
  gLibrary = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (gLibrary == NULL) fail("%s", dlerror());
  return gLibrary != NULL;
}
static AnyFunction findSymbol(const char* symbol) {
  AnyFunction function;
  void* address = dlsym(gLibrary, symbol);
  memcpy(&function, &address, sizeof function);
  return function;
}
static int makeDirectory(void) {
  const char* temp = getenv("TMPDIR");
  snprintf(gDirectory, sizeof gDirectory, "%s/kxdll-host-XXXXXX", temp ? temp : "/tmp");
  return mkdtemp(gDirectory) != NULL;
}
static void removeDirectory(void) {
  unlink(gDescriptorPath);
  rmdir(gDirectory);
}
#endif

/* The resolved entry point named name (a name of cmake/exports.txt); null,
 * with a message, when the export list lacks it. */
static AnyFunction entry(const char* name) {
  size_t i;
  for (i = 0; i < sizeof kExports / sizeof kExports[0]; ++i) {
    if (strcmp(kExports[i].name, name) == 0) return gResolved[i];
  }
  fail("%s is not in the export list", name);
  return NULL;
}

static void appendHex(char* out, size_t size, const unsigned char* bytes, int length) {
  static const char digits[] = "0123456789ABCDEF";
  size_t at = strlen(out);
  int i;
  for (i = 0; i < length && at + 4 < size; ++i) {
    if (i > 0) out[at++] = ' ';
    out[at++] = digits[bytes[i] >> 4];
    out[at++] = digits[bytes[i] & 15];
  }
  if (at + 1 < size) out[at++] = '\n';
  out[at] = '\0';
}

static void KXDLL_CALL onFrame(uint32_t context, unsigned char* frame, int length) {
  char line[16];
  snprintf(line, sizeof line, "%u: ", (unsigned)context);
  if (strlen(gSent) + strlen(line) < sizeof gSent) strcat(gSent, line);
  appendHex(gSent, sizeof gSent, frame, length);
}

/* Compares what was sent since the last check with expected and forgets it. */
static int sentExactly(const char* what, const char* expected) {
  int same = strcmp(gSent, expected) == 0;
  if (!same) fail("%s: expected\n%sgot\n%s", what, expected, gSent);
  gSent[0] = '\0';
  return same;
}

static void KXDLL_CALL onValue(uint32_t context, const char* elementId, const char* value) {
  char line[128];
  snprintf(line, sizeof line, "%u: set %s = %s\n", (unsigned)context, elementId, value);
  if (strlen(gSent) + strlen(line) < sizeof gSent) strcat(gSent, line);
}

static int resolveEveryExport(void) {
  size_t i;
  int ok = 1;
  for (i = 0; i < sizeof kExports / sizeof kExports[0]; ++i) {
    gResolved[i] = findSymbol(kExports[i].symbol);
    if (gResolved[i] == NULL) ok = fail("no export %s (%s)", kExports[i].symbol, kExports[i].name);
  }
  return ok;
}

static int writeDescriptorDirectory(void) {
  FILE* file;
  size_t written;
  if (!makeDirectory()) return fail("cannot create a directory under the temporary directory");
  snprintf(gDescriptorPath, sizeof gDescriptorPath, "%s/host.kxd", gDirectory);
  file = fopen(gDescriptorPath, "wb");
  if (file == NULL) return fail("cannot create %s", gDescriptorPath);
  written = fwrite(kDescriptor, 1, sizeof kDescriptor, file);
  if (fclose(file) != 0 || written != sizeof kDescriptor)
    return fail("cannot write %s", gDescriptorPath);
  return 1;
}

static int listModels(void) {
  GetModelListFunction getModelList = (GetModelListFunction)entry("kxdll_getModelList");
  const char** models;
  size_t i, count = sizeof kModelNames / sizeof kModelNames[0];
  if (getModelList == NULL) return 0;
  models = getModelList(gDirectory);
  if (models == NULL) return fail("kxdll_getModelList gave null");
  for (i = 0; i < count; ++i) {
    if (models[i] == NULL || strcmp(models[i], kModelNames[i]) != 0)
      return fail("model %u: expected \"%s\", got \"%s\"", (unsigned)i, kModelNames[i],
                  models[i] ? models[i] : "(end of list)");
  }
  if (models[count] != NULL) return fail("more models than expected: \"%s\"", models[count]);
  return 1;
}

static int createInstance(void) {
  static const char model[] = "Host";
  InitFunction init = (InitFunction)entry("kxdll_init");
  if (init == NULL) return 0;
  if (init(8, "host", NULL, onFrame, onValue, gDirectory) != NULL)
    return fail("kxdll_init found \"host\", which differs in case from the listed name");
  gInstance = init(7, model, "<p><parameter name='address'>1</parameter></p>", onFrame, onValue,
                   gDirectory);
  if (gInstance == NULL) return fail("kxdll_init gave no instance of \"%s\"", model);
  if (gInstance->modelName != model || gInstance->context != 7 || gInstance->sendFrame != onFrame ||
      gInstance->setElementValue != onValue || gInstance->store == NULL)
    return fail("the instance does not hold what it was created with");
  gSecond = init(8, "Host II", "<parameter name='address'>2</parameter>", onFrame, onValue, NULL);
  if (gSecond == NULL) return fail("kxdll_init gave no second instance");
  return 1;
}

static int executeCommands(void) {
  ExecuteFunction execute = (ExecuteFunction)entry("kxdll_execute");
  if (execute == NULL) return 0;
  if (execute(gInstance, 102, 1) != 0 || execute(gSecond, 102, 1) != 0 ||
      execute(gInstance, 80, 0) != -1)
    return fail("kxdll_execute results");
  return sentExactly("go to preset 1 at addresses 1 and 2",
                     "7: FF 01 00 07 00 01 09\n8: FF 02 00 07 00 01 0A\n");
}

static int movePtz(void) {
  MovePtzFunction move = (MovePtzFunction)entry("kxdll_movePtz");
  if (move == NULL) return 0;
  if (move(gInstance, -51, 0, 0) != 0 || move(gInstance, 0, 51, 0) != 0 ||
      move(gInstance, 0, 0, 0) != 0)
    return fail("kxdll_movePtz results");
  return sentExactly("pan left, tilt up, stop",
                     "7: FF 01 00 04 20 00 25\n7: FF 01 00 08 00 20 29\n7: FF 01 00 00 00 00 01\n");
}

static int encodePtz(void) {
  EncodePtzFunction encode = (EncodePtzFunction)entry("kx_encodePtz");
  unsigned char frame[64];
  int n;
  if (encode == NULL) return 0;
  n = encode(gInstance->store, -51, 0, 0, frame, (int)sizeof frame);
  if (n != 7) return fail("kx_encodePtz gave %d", n);
  appendHex(gSent, sizeof gSent, frame, n);
  /* No address and nothing sent: the frame as the descriptor encodes it. */
  return sentExactly("kx_encodePtz pan left", "FF 00 00 04 20 00 24\n");
}

static int buildPanel(void) {
  GetCapabilitiesFunction getCapabilities = (GetCapabilitiesFunction)entry("kxdll_getCapabilities");
  GetIconFunction getIcon = (GetIconFunction)entry("kxdll_getIcon");
  const char* document;
  const unsigned char* icon;
  int size = -1;
  if (getCapabilities == NULL || getIcon == NULL) return 0;
  document = getCapabilities(gInstance);
  if (document == NULL || strstr(document, "<caps>") != document ||
      strstr(document, "<element pos='0,0' type='button' id='0:1' checked='0' icon='a' >") ==
          NULL ||
      strstr(document, "<element pos='1,0' type='button' id='1:1' checked='0' icon='b' >") == NULL)
    return fail("unexpected capability document: %s", document ? document : "(null)");
  icon = getIcon(gInstance, 1, &size);
  if (icon == NULL || size != 1 || icon[0] != 'b') return fail("kxdll_getIcon of button 1");
  return 1;
}

static int pressRadioButton(void) {
  HandleEventFunction handleEvent = (HandleEventFunction)entry("kxdll_handleEvent");
  if (handleEvent == NULL) return 0;
  if (handleEvent(gInstance, "0:1", "1") != 0) return fail("kxdll_handleEvent result");
  return sentExactly("press radio button 0", "7: FF 01 00 09 00 01 0B\n7: set 1 = 0\n");
}

static const struct {
  const char* name;
  int (*run)(void);
} kSteps[] = {
    {"resolve every export", resolveEveryExport},
    {"write a descriptor directory", writeDescriptorDirectory},
    {"list the models", listModels},
    {"create an instance", createInstance},
    {"execute commands", executeCommands},
    {"move", movePtz},
    {"encode a move through the decorated name", encodePtz},
    {"build the panel", buildPanel},
    {"press a radio button", pressRadioButton},
};

int main(int argc, char** argv) {
  size_t i;
  int ok = 1;
  if (argc != 2) {
    fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
    return 2;
  }
  if (!openLibrary(argv[1])) {
    fail("cannot load %s", argv[1]);
    return 1;
  }
  for (i = 0; ok && i < sizeof kSteps / sizeof kSteps[0]; ++i) {
    ok = kSteps[i].run();
    printf("%s: %s\n", ok ? "ok" : "FAILED", kSteps[i].name);
  }
  removeDirectory();
  return ok ? 0 : 1;
}
