// The process-wide catalogue of the models that a descriptor directory
// holds: model names and, index for index, the file each one stands in.
#ifndef KXDLL_DESCRIPTOR_CATALOGUE_H
#define KXDLL_DESCRIPTOR_CATALOGUE_H

#include <cstdint>

namespace kx {

struct ModelCatalogue {
  char** modelNames;       // count names, then a null entry
  char** descriptorPaths;  // count paths, then a null entry
  std::int32_t count;
  std::int32_t capacity;  // entries with room besides the null entry
};

// The catalogue the last scan built, or null when none was built yet.
const ModelCatalogue* currentCatalogue();

// Scans directory and replaces the catalogue; returns its name list.
const char** scanCatalogue(const char* directory);

// Appends the model names at the head of one descriptor file. Returns false
// when memory ran out (the scan then stops and keeps what it has).
// listedRegular: the directory listing gave the file as a regular file.
bool addDescriptorModels(ModelCatalogue& catalogue, const char* directory, const char* fileName,
                         std::uint8_t* headBuffer, bool listedRegular = false);

// Doubles both lists when they are full; false when memory cannot be had.
bool growCatalogue(ModelCatalogue& catalogue);

// Index of the first entry named exactly modelName, or -1.
std::int32_t findModel(const ModelCatalogue& catalogue, const char* modelName);

// Frees the catalogue; the next kxdll_init builds one again. For tests.
void resetCatalogue();

// Most bytes of a file that the catalogue and instance loading read.
constexpr std::int32_t kDescriptorReadLimit = 65536;
// Room for one pattern or path text, its terminating zero included.
constexpr int kPathBufferSize = 1024;

}  // namespace kx

#endif
