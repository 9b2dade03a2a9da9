// The benchmarks of kxd_onvif_bench, registered by main in the order they
// run: memory first, while the process's heap is still fresh.
#ifndef KXD_ONVIF_BENCH_BENCHMARKS_H
#define KXD_ONVIF_BENCH_BENCHMARKS_H

#include <string>

namespace kxd::onvif::bench {

// The resident set and heap that opening 1 and 16 cameras adds.
void registerMemoryBenchmarks(const std::string& directory);
// ContinuousMove and Stop, request to frame, with and without a login.
void registerLatencyBenchmarks(const std::string& directory);

}  // namespace kxd::onvif::bench

#endif
