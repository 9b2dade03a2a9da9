// What opening N cameras of the shipped Pelco-D model, on N ports sharing
// one line, adds to the process: resident set (/proc/self/statm) and heap
// in use (mallinfo2), from before the host is made to after its start. Each count is
// taken in a child process of its own (fork), so that neither another
// benchmark's freed memory nor the allocator's caches hide any growth; the
// time shown is the child's start of the host.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

#include "bench_host.h"
#include "benchmarks.h"

namespace kxd::onvif::bench {

namespace {

// After start() the servers' and timers' threads are running but may not
// have touched their stacks yet; counting waits this long for them.
constexpr std::chrono::milliseconds kSettle{200};

struct Figures {
  long long residentBytes = 0;
  long long anonymousBytes = 0;  // of the resident: not pages of files (code)
  long long heapBytes = 0;
  long long startNanos = 0;
  char error[512] = {};
};

// The resident set, and the part of it not backed by files: the code
// pages that a first use brings in are the difference.
struct Resident {
  long long all = 0, anonymous = 0;
};

Resident resident() {
  std::ifstream statm("/proc/self/statm");
  long long size = 0, pages = 0, filePages = 0;
  statm >> size >> pages >> filePages;
  const long long page = sysconf(_SC_PAGESIZE);
  return {pages * page, (pages - filePages) * page};
}

long long heapBytes() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<long long>(m.uordblks + m.hblkhd);
}

// In the child: the growth, written to fd.
[[noreturn]] void measureAndExit(int fd, const std::string& directory, std::size_t cameras) {
  Figures f;
  const Resident before = resident();
  const long long heap = heapBytes();
  const auto started = std::chrono::steady_clock::now();
  BenchHost host;
  BenchHostOptions options;
  options.directory = directory;
  options.cameras = cameras;
  std::string error;
  if (host.open(options, &error)) {
    f.startNanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now() - started)
                       .count();
    std::this_thread::sleep_for(kSettle);
    const Resident after = resident();
    f.residentBytes = after.all - before.all;
    f.anonymousBytes = after.anonymous - before.anonymous;
    f.heapBytes = heapBytes() - heap;
  } else {
    std::snprintf(f.error, sizeof f.error, "%s", error.c_str());
  }
  const bool written = write(fd, &f, sizeof f) == static_cast<ssize_t>(sizeof f);
  _exit(written ? 0 : 1);  // the host's threads go with the process
}

bool measure(const std::string& directory, std::size_t cameras, Figures* f, std::string* error) {
  int fds[2];
  if (pipe(fds) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    measureAndExit(fds[1], directory, cameras);
  }
  close(fds[1]);
  const bool read = child > 0 && ::read(fds[0], f, sizeof *f) == static_cast<ssize_t>(sizeof *f);
  close(fds[0]);
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  if (!read) {
    *error = "the measuring child gave no figures";
    return false;
  }
  if (f->error[0] != '\0') {
    *error = f->error;
    return false;
  }
  return true;
}

void cameraMemory(benchmark::State& state, const std::string& directory, std::size_t cameras) {
  Figures f;
  for (auto _ : state) {
    std::string error;
    if (!measure(directory, cameras, &f, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.SetIterationTime(static_cast<double>(f.startNanos) / 1e9);
  }
  const double n = static_cast<double>(cameras);
  state.counters["rss_bytes"] = static_cast<double>(f.residentBytes);
  state.counters["rss_per_camera"] = static_cast<double>(f.residentBytes) / n;
  state.counters["anon_bytes"] = static_cast<double>(f.anonymousBytes);
  state.counters["heap_bytes"] = static_cast<double>(f.heapBytes);
  state.counters["heap_per_camera"] = static_cast<double>(f.heapBytes) / n;
  state.SetLabel("growth at start, in a child process");
}

}  // namespace

void registerMemoryBenchmarks(const std::string& directory) {
  for (std::size_t cameras : {1, 16}) {
    const std::string name =
        "onvif/memory/" + std::to_string(cameras) + (cameras == 1 ? " camera" : " cameras");
    benchmark::RegisterBenchmark(name.c_str(), cameraMemory, directory, cameras)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace kxd::onvif::bench
