// Fuzz target: a directory made from the input (several files with odd
// names, empty and oversized ones), listed, and every listed model loaded.
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "descriptor/catalogue.h"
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
  // Under TMPDIR when set (scripts/fuzz.sh points it at a directory it
  // removes afterwards), else memory-backed when the system has it: every
  // input writes its files.
  const char* root = std::getenv("TMPDIR");
  if (root == nullptr || *root == '\0') root = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(root) + "/kxdll-catalogue-fuzz-XXXXXX";
  if (mkdtemp(&pattern[0]) == nullptr) std::abort();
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
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    if (kind % 4 == 3) {
      // Past 64 KiB: the bytes, one long record of a tag nothing reads up
      // to just short of the read limit, the bytes again across it, then
      // 0xFF bytes (a record that never ends) to pass the limit for sure.
      const std::size_t target = 65536 - 4 - in.byte();
      const std::size_t filler = target > bytes.size() + 4 ? target - bytes.size() - 4 : 0;
      const unsigned char header[] = {0x7E, static_cast<unsigned char>(0x80 | (filler >> 16)),
                                      static_cast<unsigned char>(filler >> 8),
                                      static_cast<unsigned char>(filler)};
      std::fwrite(header, 1, sizeof header, out);
      const std::string padding(filler, '\x55');
      std::fwrite(padding.data(), 1, padding.size(), out);
      std::fwrite(bytes.data(), 1, bytes.size(), out);
      const std::string tail(300, '\xFF');
      std::fwrite(tail.data(), 1, tail.size(), out);
    }
    std::fclose(out);
  }
  const char** models = kxdll_getModelList(gDirectory.c_str());
  // The first few models listed are loaded: each load reads its whole file.
  for (int i = 0; models[i] != nullptr && i < 8; ++i) {
    DriverInstance* instance = kxdll_init(1, models[i], nullptr, ignoreFrame, nullptr, nullptr);
    if (instance != nullptr) {
      kxdll_execute(instance, 32, 0);
      kx::destroyInstance(instance);
    }
  }
  // Nothing kept between inputs, so every run frees what it allocated and
  // a leak stands out.
  kx::resetCatalogue();
  return 0;
}
