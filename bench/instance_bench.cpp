// kxdll_instance_bench: kxdll_init with an address, and the heap that each
// instance keeps, for every model of a descriptor directory, of two or more
// builds of the shared library loaded side by side in this one process (the
// library of today and one of an earlier commit, say). Public entry points
// only, as a host calls them: instances are never destroyed, as no host
// can. Rounds alternate the libraries, so a busy spell of the machine falls
// on all of them; the fastest round of each counts.
//
// Usage: kxdll_instance_bench --samples=DIR --library=LABEL=PATH...
//          [--instances=N] [--rounds=R]
// Prints one JSON report; exit 0, 1 when a library or a model failed, 2 for
// a usage error.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host_process.h"

namespace {

struct Build {
  std::string label;
  std::string path;
  kxbench::LoadedLibrary library;
};

struct Figures {
  double initNs = 0;     // per instance, the fastest round
  double heapBytes = 0;  // per instance, the first round
};

void KXDLL_CALL discard(std::uint32_t, unsigned char*, int) {}

const char kAddress[] = "<p><parameter name='address'>1</parameter></p>";

// The heap count is trusted only when it sees a known allocation whole:
// blocks of 1000 bytes must show as 1000 to 1100 bytes each.
bool heapCountWorks() {
  constexpr int kBlocks = 64;
  std::vector<void*> blocks(kBlocks);
  const long long before = kxbench::heapInUse();
  for (void*& b : blocks) b = std::malloc(1000);
  const long long after = kxbench::heapInUse();
  for (void* b : blocks) std::free(b);
  const long long each = before >= 0 && after >= 0 ? (after - before) / kBlocks : -1;
  return each >= 1000 && each <= 1100;
}

bool number(const char* text, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < 1 || v > 100000) return false;
  out = static_cast<int>(v);
  return true;
}

int usage(const char* why) {
  std::fprintf(stderr,
               "kxdll_instance_bench: %s\n"
               "usage: kxdll_instance_bench --samples=DIR --library=LABEL=PATH... "
               "[--instances=N] [--rounds=R]\n",
               why);
  return 2;
}

void printString(const std::string& s) {
  std::putchar('"');
  for (char c : s) {
    if (c == '"' || c == '\\') std::putchar('\\');
    std::putchar(c);
  }
  std::putchar('"');
}

}  // namespace

int main(int argc, char** argv) {
  std::string samples;
  std::vector<Build> builds;
  int instances = 50, rounds = 5;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strncmp(a, "--samples=", 10) == 0) {
      samples = a + 10;
    } else if (std::strncmp(a, "--library=", 10) == 0) {
      const char* equals = std::strchr(a + 10, '=');
      if (equals == nullptr || equals == a + 10 || equals[1] == '\0')
        return usage("--library takes LABEL=PATH");
      builds.push_back(Build{std::string(a + 10, equals), equals + 1, {}});
    } else if (std::strncmp(a, "--instances=", 12) == 0) {
      if (!number(a + 12, instances)) return usage("--instances takes 1 to 100000");
    } else if (std::strncmp(a, "--rounds=", 9) == 0) {
      if (!number(a + 9, rounds)) return usage("--rounds takes 1 to 100000");
    } else {
      return usage((std::string("unknown argument ") + a).c_str());
    }
  }
  if (samples.empty() || builds.empty()) return usage("--samples and --library are needed");

  // Every build lists the directory once; each keeps its own catalogue.
  std::vector<std::string> models;
  for (Build& b : builds) {
    std::string error;
    if (!kxbench::loadLibrary(b.path, b.library, error)) {
      std::fprintf(stderr, "kxdll_instance_bench: %s: %s\n", b.label.c_str(), error.c_str());
      return 1;
    }
    std::vector<std::string> listed;
    for (const char** n = b.library.getModelList(samples.c_str()); *n != nullptr; ++n)
      listed.push_back(*n);
    if (&b == &builds.front()) models = listed;
    for (const std::string& m : models)
      if (std::find(listed.begin(), listed.end(), m) == listed.end()) {
        std::fprintf(stderr, "kxdll_instance_bench: %s does not list %s in %s\n", b.label.c_str(),
                     m.c_str(), samples.c_str());
        return 1;
      }
  }
  if (models.empty()) {
    std::fprintf(stderr, "kxdll_instance_bench: no models in %s\n", samples.c_str());
    return 1;
  }
  const bool heapCounted = heapCountWorks();

  // figures[model][build]
  std::vector<std::vector<Figures>> figures(models.size(), std::vector<Figures>(builds.size()));
  for (std::size_t m = 0; m < models.size(); ++m) {
    const char* name = models[m].c_str();  // kept by reference: lives to the end
    for (Build& b : builds)                // the first instance of a model pays one-off costs
      if (b.library.init(1, name, kAddress, discard, nullptr, nullptr) == nullptr) {
        std::fprintf(stderr, "kxdll_instance_bench: %s: kxdll_init of %s failed\n", b.label.c_str(),
                     name);
        return 1;
      }
    for (int r = 0; r < rounds; ++r) {
      for (std::size_t k = 0; k < builds.size(); ++k) {
        // Each round starts with another build.
        const std::size_t at = (k + static_cast<std::size_t>(r)) % builds.size();
        const kxbench::LoadedLibrary& library = builds[at].library;
        const long long heapBefore = kxbench::heapInUse();
        const std::uint64_t start = kxbench::nowNanoseconds();
        for (int i = 0; i < instances; ++i)
          if (library.init(static_cast<std::uint32_t>(i), name, kAddress, discard, nullptr,
                           nullptr) == nullptr) {
            std::fprintf(stderr, "kxdll_instance_bench: %s: kxdll_init of %s failed\n",
                         builds[at].label.c_str(), name);
            return 1;
          }
        const double ns =
            static_cast<double>(kxbench::nowNanoseconds() - start) / static_cast<double>(instances);
        const long long heapAfter = kxbench::heapInUse();
        Figures& f = figures[m][at];
        if (r == 0) {
          f.initNs = ns;
          f.heapBytes = heapCounted ? static_cast<double>(heapAfter - heapBefore) /
                                          static_cast<double>(instances)
                                    : -1;
        }
        f.initNs = std::min(f.initNs, ns);
      }
    }
  }

  std::printf("{\n \"instances\": %d,\n \"rounds\": %d,\n \"address\": 1,\n \"heap_method\": ",
              instances, rounds);
  printString(heapCounted ? kxbench::heapMethod() : "none: the heap count failed its check");
  std::printf(",\n \"builds\": {");
  for (std::size_t k = 0; k < builds.size(); ++k) {
    std::printf(k ? ", " : "");
    printString(builds[k].label);
    std::printf(": ");
    printString(builds[k].path);
  }
  std::printf("},\n \"models\": {\n");
  for (std::size_t m = 0; m < models.size(); ++m) {
    std::printf("  ");
    printString(models[m]);
    std::printf(": {");
    for (std::size_t k = 0; k < builds.size(); ++k) {
      std::printf(k ? ", " : "");
      printString(builds[k].label);
      if (heapCounted)
        std::printf(": {\"init_ns\": %.1f, \"heap_bytes\": %.1f}", figures[m][k].initNs,
                    figures[m][k].heapBytes);
      else
        std::printf(": {\"init_ns\": %.1f, \"heap_bytes\": null}", figures[m][k].initNs);
    }
    std::printf(m + 1 < models.size() ? "},\n" : "}\n");
  }
  std::printf(" }\n}\n");
  return 0;
}
