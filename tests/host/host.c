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
    0x01, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00,            /* settings record, all zero */
};
/* clang-format on */
static const char* const kModelNames[] = {"Host", "Host II"};

static char gDirectory[512];
static char gDescriptorPath[600];
static AnyFunction gResolved[sizeof kExports / sizeof kExports[0]];
/* Instances live until the process ends; kept here as a host keeps them. */
static DriverInstance* gInstance;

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

static void KXDLL_CALL onFrame(uint32_t context, unsigned char* frame, int length) {
  (void)context;
  (void)frame;
  (void)length;
}

static void KXDLL_CALL onValue(uint32_t context, const char* elementId, const char* value) {
  (void)context;
  (void)elementId;
  (void)value;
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
  gInstance = init(7, model, "", onFrame, onValue, gDirectory);
  if (gInstance == NULL) return fail("kxdll_init gave no instance of \"%s\"", model);
  if (gInstance->modelName != model || gInstance->context != 7 || gInstance->sendFrame != onFrame ||
      gInstance->setElementValue != onValue || gInstance->store == NULL)
    return fail("the instance does not hold what it was created with");
  return 1;
}

static const struct {
  const char* name;
  int (*run)(void);
} kSteps[] = {
    {"resolve every export", resolveEveryExport},
    {"write a descriptor directory", writeDescriptorDirectory},
    {"list the models", listModels},
    {"create an instance", createInstance},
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
