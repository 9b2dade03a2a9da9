// Building the model catalogue from a directory listing. Only the run of
// model name records at the head of each file is read, at most the first
// 64 KiB, so a huge or hostile file cannot flood the list.
#include "descriptor/catalogue.h"

#include <cstdio>
#include <cstring>

#include "descriptor/record.h"
#include "kxdll/kxdll.h"
#include "platform/memory.h"
#include "platform/platform.h"

namespace kx {
namespace {

ModelCatalogue gCatalogue;
bool gBuilt;
bool gOwnsLists;  // false while the lists are the shared empty list
char* gEmptyList[1];

void freeCatalogue() {
  if (gOwnsLists) {
    for (std::int32_t i = 0; i < gCatalogue.count; ++i) {
      release(gCatalogue.modelNames[i]);
      release(gCatalogue.descriptorPaths[i]);
    }
    release(gCatalogue.modelNames);
    release(gCatalogue.descriptorPaths);
  }
  gCatalogue = ModelCatalogue();
  gOwnsLists = false;
}

char* copyText(const std::uint8_t* bytes, std::uint32_t length) {
  char* text = static_cast<char*>(allocate(length + 1));
  if (text == nullptr) return nullptr;
  if (length > 0) std::memcpy(text, bytes, length);
  text[length] = '\0';
  return text;
}

// Reads a file's head a piece at a time, up to the read limit.
struct HeadReader {
  platform::File* file;
  std::uint8_t* buffer;
  std::uint32_t have = 0;
  bool ended = false;

  void ensure(std::uint32_t wanted) {
    const std::uint32_t limit = kDescriptorReadLimit;
    if (wanted > limit) wanted = limit;
    while (have < wanted && !ended) {
      std::uint32_t chunk = limit - have < 4096 ? limit - have : 4096;
      std::int32_t n = platform::readFile(file, buffer + have, static_cast<std::int32_t>(chunk));
      if (n <= 0) {
        ended = true;
      } else {
        have += static_cast<std::uint32_t>(n);
      }
    }
  }
};

struct ScanContext {
  const char* directory;
  std::uint8_t* headBuffer;
};

bool visitFile(void* context, const char* fileName, bool listedRegular) {
  ScanContext* scan = static_cast<ScanContext*>(context);
  return addDescriptorModels(gCatalogue, scan->directory, fileName, scan->headBuffer,
                             listedRegular);
}

bool startLists(ModelCatalogue& c) {
  c.capacity = 100;
  c.count = 0;
  c.modelNames = static_cast<char**>(allocate(sizeof(char*) * (c.capacity + 1)));
  c.descriptorPaths = static_cast<char**>(allocate(sizeof(char*) * (c.capacity + 1)));
  if (c.modelNames == nullptr || c.descriptorPaths == nullptr) {
    release(c.modelNames);
    release(c.descriptorPaths);
    c = ModelCatalogue();
    return false;
  }
  return true;
}

}  // namespace

const ModelCatalogue* currentCatalogue() {
  return gBuilt ? &gCatalogue : nullptr;
}

void resetCatalogue() {
  freeCatalogue();
  gBuilt = false;
}

bool growCatalogue(ModelCatalogue& c) {
  if (c.count < c.capacity) return true;
  if (c.capacity > 0x3FFFFFFF / 2) return false;
  std::int32_t grown = c.capacity * 2;
  std::size_t bytes = sizeof(char*) * (static_cast<std::size_t>(grown) + 1);
  void* names = reallocate(c.modelNames, bytes);
  if (names == nullptr) return false;
  c.modelNames = static_cast<char**>(names);
  void* paths = reallocate(c.descriptorPaths, bytes);
  if (paths == nullptr) return false;  // names grew already; capacity stays
  c.descriptorPaths = static_cast<char**>(paths);
  c.capacity = grown;
  return true;
}

bool addDescriptorModels(ModelCatalogue& c, const char* directory, const char* fileName,
                         std::uint8_t* headBuffer, bool listedRegular) {
  char path[kPathBufferSize];
  int written = std::snprintf(path, sizeof path, "%s/%s", directory, fileName);
  if (written < 0 || written >= kPathBufferSize) return true;  // never open a cut path
  platform::File* file = platform::openFile(path, listedRegular);
  if (file == nullptr) return true;
  HeadReader head{file, headBuffer};
  bool ok = true;
  std::uint32_t at = 0;
  for (;;) {
    head.ensure(at + 4);
    RecordFraming f = readFraming(headBuffer, head.have, at);
    if (!f.headerComplete || f.tag != 0) break;
    std::uint32_t nameStart = at + f.headerSize;
    head.ensure(nameStart + f.payloadLength);
    ByteView payload = ByteView(headBuffer, head.have).sub(nameStart, f.payloadLength);
    if (!growCatalogue(c)) {
      ok = false;
      break;
    }
    char* name = copyText(payload.data(), payload.textLength());
    char* pathCopy =
        copyText(reinterpret_cast<const std::uint8_t*>(path), static_cast<std::uint32_t>(written));
    if (name == nullptr || pathCopy == nullptr) {
      release(name);
      release(pathCopy);
      ok = false;
      break;
    }
    c.modelNames[c.count] = name;
    c.descriptorPaths[c.count] = pathCopy;
    ++c.count;
    if (!f.payloadComplete) break;  // the file (or the read limit) ended inside it
    at = nameStart + f.payloadLength;
  }
  platform::closeFile(file);
  return ok;
}

std::int32_t findModel(const ModelCatalogue& c, const char* modelName) {
  if (modelName == nullptr) return -1;
  for (std::int32_t i = 0; i < c.count; ++i) {
    if (std::strcmp(c.modelNames[i], modelName) == 0) return i;
  }
  return -1;
}

const char** scanCatalogue(const char* directory) {
  freeCatalogue();
  gBuilt = true;
  if (!startLists(gCatalogue)) {
    gCatalogue.modelNames = gEmptyList;
    gCatalogue.descriptorPaths = gEmptyList;
    return const_cast<const char**>(gEmptyList);
  }
  gOwnsLists = true;
  char pattern[kPathBufferSize];
  int written = directory ? std::snprintf(pattern, sizeof pattern, "%s/*.kxd", directory) : -1;
  if (written >= 0 && written < kPathBufferSize) {
    std::uint8_t* headBuffer = static_cast<std::uint8_t*>(allocate(kDescriptorReadLimit));
    if (headBuffer != nullptr) {
      ScanContext scan{directory, headBuffer};
      platform::listDescriptorFiles(directory, pattern, visitFile, &scan);
      release(headBuffer);
    }
  }
  gCatalogue.modelNames[gCatalogue.count] = nullptr;
  gCatalogue.descriptorPaths[gCatalogue.count] = nullptr;
  return const_cast<const char**>(gCatalogue.modelNames);
}

}  // namespace kx

extern "C" KXDLL_API const char** KXDLL_CALL kxdll_getModelList(const char* directory) {
  return kx::scanCatalogue(directory);
}
