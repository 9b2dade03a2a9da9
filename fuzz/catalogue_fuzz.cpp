// Fuzz target: a directory made from the input (several files with odd
// names, empty and oversized ones), listed, and every listed model loaded.
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/instance.h"
#include "kxdll/kxdll.h"
#include "support.h"

namespace {

std::string gDirectory;

int removeEntry(const char* path, const struct stat*, int, struct FTW* ftw) {
  if (ftw->level > 0) std::remove(path);
  return 0;
}

// Empties the scratch directory (files and the directories made as .kxd).
void emptyDirectory() {
  nftw(gDirectory.c_str(), removeEntry, 8, FTW_DEPTH | FTW_PHYS);
}

void KXDLL_CALL ignoreFrame(std::uint32_t, unsigned char*, int) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kxfuzz::quietStandardOutput();
  char pattern[] = "/tmp/kxdll-catalogue-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  gDirectory = pattern;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  emptyDirectory();
  kxfuzz::Input in(data, size);
  int files = in.byte() % 6;
  for (int f = 0; f < files && !in.empty(); ++f) {
    char* rawName = in.text(40);
    // Names keep their odd bytes, but no separators, and end in .kxd
    // (any case) most of the time.
    std::string name = std::to_string(f);
    for (char* p = rawName; *p; ++p) name += (*p == '/') ? '_' : *p;
    delete[] rawName;
    const char* ext[] = {".kxd", ".KXD", ".Kxd", ".kxd.tmp"};
    name += ext[in.byte() % 4];
    std::uint8_t kind = in.byte();
    std::string path = gDirectory + "/" + name;
    if (kind % 16 == 15) {
      mkdir(path.c_str(), 0700);
      continue;
    }
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) continue;
    std::size_t length = in.byte();
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) bytes.push_back(static_cast<char>(in.byte()));
    // Some files pass 64 KiB: their bytes repeated.
    const int copies = kind % 4 == 3 ? 300 : 1;
    for (int c = 0; c < copies; ++c) std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
  const char** models = kxdll_getModelList(gDirectory.c_str());
  for (int i = 0; models[i] != nullptr && i < 50; ++i) {
    DriverInstance* instance = kxdll_init(1, models[i], nullptr, ignoreFrame, nullptr, nullptr);
    if (instance != nullptr) {
      kxdll_execute(instance, 32, 0);
      kx::destroyInstance(instance);
    }
  }
  return 0;
}
