// kxd_onvif_bench: what kxd onvif costs, measured on loopback with the
// host in this process (no process start-up in any figure): request to
// frame for ContinuousMove and Stop, and the memory of one camera and 16.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <iostream>

#include "benchmarks.h"

int main(int argc, char** argv) {
  const std::string directory = KXD_SAMPLE_DESCRIPTORS_DIR;
  if (!std::filesystem::is_directory(directory)) {
    std::cerr << "kxd_onvif_bench: no compiled samples in " << directory
              << "; build the kxdll_samples target first" << std::endl;
    return 2;
  }
  kxd::onvif::bench::registerMemoryBenchmarks(directory);
  kxd::onvif::bench::registerLatencyBenchmarks(directory);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
