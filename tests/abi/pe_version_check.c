/* Reads a DLL's version resource the way Windows' file properties do and
 * checks that it carries the project version, as numbers and as text. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

/* Compares the version resource of the DLL named by the first argument with the version given in
   the second. main loads the resource into one buffer and checks its fixed numeric block, then
   checkText looks up strings in that same buffer. A missing resource or fixed block ends the run
   at once, while later mismatches are printed and gathered in ok. The exit code is 0 for a match,
   1 for a failed check and 2 for wrong arguments. */
static int checkText(void* info, const char* key, const char* expected) {
  char query[128];
  char* text = NULL;
  UINT length = 0;
  snprintf(query, sizeof query, "\\StringFileInfo\\040904B0\\%s", key);
  if (!VerQueryValueA(info, query, (void**)&text, &length) || text == NULL) {
    fprintf(stderr, "no %s in the version resource\n", key);
    return 0;
  }
  if (strcmp(text, expected) != 0) {
    fprintf(stderr, "%s is \"%s\", expected \"%s\"\n", key, text, expected);
    return 0;
  }
  return 1;
}

int main(int argc, char** argv) {
  static char info[65536];
  unsigned major, minor, patch;
  DWORD ignored = 0, size;
  VS_FIXEDFILEINFO* fixed = NULL;
  UINT length = 0;
  int ok = 1;
  if (argc != 3 || sscanf(argv[2], "%u.%u.%u", &major, &minor, &patch) != 3) {
    fprintf(stderr, "usage: %s DLL MAJOR.MINOR.PATCH\n", argv[0]);
    return 2;
  }
  size = GetFileVersionInfoSizeA(argv[1], &ignored);
  if (size == 0 || size > sizeof info || !GetFileVersionInfoA(argv[1], 0, size, info)) {
    fprintf(stderr, "%s has no version resource\n", argv[1]);
    return 1;
  }
  if (!VerQueryValueA(info, "\\", (void**)&fixed, &length) || length < sizeof *fixed ||
      fixed->dwSignature != 0xFEEF04BDu) {
    fprintf(stderr, "no fixed version information\n");
    return 1;
  }
  /* MAKELONG takes the low word first, so 1.2.3 must be stored as 0x00010002 and 0x00030000; the
     low word of the second value is the fourth number, which has to be 0. */
  if (fixed->dwFileVersionMS != (DWORD)MAKELONG(minor, major) ||
      fixed->dwFileVersionLS != (DWORD)MAKELONG(0, patch) ||
      fixed->dwProductVersionMS != fixed->dwFileVersionMS ||
      fixed->dwProductVersionLS != fixed->dwFileVersionLS) {
    fprintf(stderr, "file version %lu.%lu.%lu.%lu, expected %s.0\n",
            (unsigned long)HIWORD(fixed->dwFileVersionMS),
            (unsigned long)LOWORD(fixed->dwFileVersionMS),
            (unsigned long)HIWORD(fixed->dwFileVersionLS),
            (unsigned long)LOWORD(fixed->dwFileVersionLS), argv[2]);
    ok = 0;
  }
  if (fixed->dwFileType != VFT_DLL) {
    fprintf(stderr, "file type %lu is not a DLL\n", (unsigned long)fixed->dwFileType);
    ok = 0;
  }
  /* With &= each string is still checked after an earlier failure, so one run reports them all. */
  ok &= checkText(info, "FileVersion", argv[2]);
  ok &= checkText(info, "ProductVersion", argv[2]);
  ok &= checkText(info, "OriginalFilename", "kxdll.dll");
  if (ok) printf("version ok: %s\n", argv[2]);
  return ok ? 0 : 1;
}
