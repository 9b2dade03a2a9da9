// Benchmarks of the entry points, each beside its floor: the same work
// written by hand (a Pelco-D frame builder with the same callback, a bare
// directory scan). bench/ratios.py turns a JSON run into the ratio table.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ext/stdio_filebuf.h>
#include <iostream>
#include <vector>

#include "descriptor/catalogue.h"
#include "driver/instance.h"
#include "fixtures.h"
#include "kxdll/kxdll.h"

namespace {

volatile unsigned gSink;

void KXDLL_CALL sinkFrame(std::uint32_t, unsigned char* frame, int length) {
  unsigned s = 0;
  for (int i = 0; i < length; ++i) s += frame[i];
  gSink = gSink + s;
}

void KXDLL_CALL sinkValue(std::uint32_t, const char* id, const char* value) {
  gSink = gSink + static_cast<unsigned>(id[0] + value[0]);
}

// One directory per descriptor size, each listed before its instance is made.
DriverInstance* instanceOfSize(std::size_t size) {
  static kxbench::Directory* dirs[3];
  int slot = size <= 1024 ? 0 : size <= 16384 ? 1 : 2;
  if (dirs[slot] == nullptr)
    dirs[slot] = new kxbench::Directory(1, kxbench::pelcoStyleDescriptor(size));
  kxdll_getModelList(dirs[slot]->path().c_str());
  return kxdll_init(1, "Bench", "<p><parameter name='address'>1</parameter></p>", sinkFrame,
                    nullptr, dirs[slot]->path().c_str());
}

struct Command {
  int code;
  int argument;
};
const Command kCommands[] = {{3, 1}, {16, 20}, {32, 0}, {102, 1}};

void BM_Execute(benchmark::State& state) {
  const Command c = kCommands[state.range(0)];
  DriverInstance* instance = instanceOfSize(static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(kxdll_execute(instance, c.code, c.argument));
  kx::destroyInstance(instance);
}
// Class: 0 numbered, 1 speed, 2 fixed, 3 parametrised; descriptor bytes.
BENCHMARK(BM_Execute)
    ->ArgsProduct({{0, 1, 2, 3}, {1024, 16384, 65536}})
    ->ArgNames({"class", "bytes"});

// The floor: a go-to-preset frame built by hand, same callback.
void BM_ExecuteFloor(benchmark::State& state) {
  unsigned char frame[128];
  int preset = 1;
  for (auto _ : state) {
    frame[0] = 0xFF;
    frame[1] = 0x01;
    frame[2] = 0x00;
    frame[3] = 0x07;
    frame[4] = 0x00;
    frame[5] = static_cast<unsigned char>(preset);
    frame[6] = static_cast<unsigned char>(frame[1] + frame[2] + frame[3] + frame[4] + frame[5]);
    benchmark::DoNotOptimize(frame);
    sinkFrame(1, frame, 7);
  }
}
BENCHMARK(BM_ExecuteFloor);

// Template mode: pan and tilt axes into a 7-byte frame, address and sum.
void BM_MovePtzTemplate(benchmark::State& state) {
  DriverInstance* instance = instanceOfSize(static_cast<std::size_t>(state.range(0)));
  int speed = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kxdll_movePtz(instance, speed - 50, 50 - speed, 0));
    speed = (speed + 1) % 100;
  }
  kx::destroyInstance(instance);
}
BENCHMARK(BM_MovePtzTemplate)->Arg(1024)->Arg(16384)->Arg(65536)->ArgName("bytes");

// Table mode: the speed record nearest to the pan speed.
void BM_MovePtzTable(benchmark::State& state) {
  static kxbench::Directory dir(1, kxbench::pelcoStyleDescriptor(1024, false));
  kxdll_getModelList(dir.path().c_str());
  DriverInstance* instance = kxdll_init(1, "Bench", nullptr, sinkFrame, nullptr, nullptr);
  int speed = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kxdll_movePtz(instance, speed - 60, 0, 0));
    speed = (speed + 7) % 120;
  }
  kx::destroyInstance(instance);
}
BENCHMARK(BM_MovePtzTable);

void BM_EncodePtz(benchmark::State& state) {
  DriverInstance* instance = instanceOfSize(1024);
  unsigned char frame[64];
  for (auto _ : state)
    benchmark::DoNotOptimize(kx_encodePtz(instance->store, -30, 20, 0, frame, 64));
  kx::destroyInstance(instance);
}
BENCHMARK(BM_EncodePtz);

// The floor of a move: the same pan/tilt frame built by hand.
void BM_MovePtzFloor(benchmark::State& state) {
  unsigned char frame[64];
  int speed = 0;
  for (auto _ : state) {
    const int pan = speed - 50, tilt = 50 - speed;
    frame[0] = 0xFF;
    frame[1] = 0x01;
    frame[2] = 0x00;
    frame[3] = static_cast<unsigned char>((pan < 0   ? 0x04
                                           : pan > 0 ? 0x02
                                                     : 0) |
                                          (tilt < 0   ? 0x10
                                           : tilt > 0 ? 0x08
                                                      : 0));
    frame[4] = static_cast<unsigned char>((pan < 0 ? -pan : pan) * 63 / 100);
    frame[5] = static_cast<unsigned char>((tilt < 0 ? -tilt : tilt) * 63 / 100);
    frame[6] = static_cast<unsigned char>(frame[1] + frame[2] + frame[3] + frame[4] + frame[5]);
    benchmark::DoNotOptimize(frame);
    sinkFrame(1, frame, 7);
    speed = (speed + 1) % 100;
  }
}
BENCHMARK(BM_MovePtzFloor);

// The document of a panel of n elements; the driver's standard output copy
// goes to /dev/null for the whole run.
void BM_GetCapabilities(benchmark::State& state) {
  static kxbench::Directory* dirs[2];
  const int slot = state.range(0) > 10 ? 1 : 0;
  if (dirs[slot] == nullptr)
    dirs[slot] =
        new kxbench::Directory(1, kxbench::panelDescriptor(static_cast<int>(state.range(0))));
  kxdll_getModelList(dirs[slot]->path().c_str());
  DriverInstance* instance = kxdll_init(1, "Panel", nullptr, sinkFrame, nullptr, nullptr);
  std::size_t length = 0;
  for (auto _ : state) length = std::strlen(kxdll_getCapabilities(instance));
  state.counters["chars"] = static_cast<double>(length);
  kx::destroyInstance(instance);
}
BENCHMARK(BM_GetCapabilities)->Arg(10)->Arg(500);

// The floor of a document: copying the same bytes, and writing them out.
void BM_GetCapabilitiesFloor(benchmark::State& state) {
  static kxbench::Directory dir(1, kxbench::panelDescriptor(static_cast<int>(state.range(0))));
  kxdll_getModelList(dir.path().c_str());
  DriverInstance* instance = kxdll_init(1, "Panel", nullptr, sinkFrame, nullptr, nullptr);
  static char copy[4096];
  const char* document = kxdll_getCapabilities(instance);
  const std::size_t length = std::strlen(document);
  for (auto _ : state) {
    std::memcpy(copy, document, length + 1);
    benchmark::DoNotOptimize(copy);
    std::fwrite(copy, 1, length, stdout);
    std::fflush(stdout);
  }
  kx::destroyInstance(instance);
}
BENCHMARK(BM_GetCapabilitiesFloor)->Arg(10)->Arg(500);

void BM_HandleEvent(benchmark::State& state) {
  static kxbench::Directory dir(1, kxbench::panelDescriptor(10));
  kxdll_getModelList(dir.path().c_str());
  DriverInstance* instance = kxdll_init(1, "Panel", nullptr, sinkFrame, sinkValue, nullptr);
  kxdll_getCapabilities(instance);  // registers the radio group
  for (auto _ : state) benchmark::DoNotOptimize(kxdll_handleEvent(instance, "2:1", "1"));
  kx::destroyInstance(instance);
}
BENCHMARK(BM_HandleEvent);

void BM_GetModelList(benchmark::State& state) {
  kxbench::Directory dir(static_cast<std::size_t>(state.range(0)),
                         kxbench::pelcoStyleDescriptor(256));
  for (auto _ : state) benchmark::DoNotOptimize(kxdll_getModelList(dir.path().c_str()));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GetModelList)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The floor: opendir/readdir, then open, read the head and close each file.
void BM_GetModelListFloor(benchmark::State& state) {
  kxbench::Directory dir(static_cast<std::size_t>(state.range(0)),
                         kxbench::pelcoStyleDescriptor(256));
  char path[1024];
  unsigned char head[4096];
  for (auto _ : state) {
    DIR* d = opendir(dir.path().c_str());
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::snprintf(path, sizeof path, "%s/%s", dir.path().c_str(), e->d_name);
      int fd = open(path, O_RDONLY);
      benchmark::DoNotOptimize(read(fd, head, sizeof head));
      close(fd);
    }
    closedir(d);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GetModelListFloor)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_Init(benchmark::State& state) {
  kxbench::Directory dir(1, kxbench::pelcoStyleDescriptor(1024));
  kxdll_getModelList(dir.path().c_str());
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  std::vector<DriverInstance*> made(n);
  for (auto _ : state) {
    for (std::size_t i = 0; i < n; ++i)
      made[i] = kxdll_init(1, "Bench", nullptr, sinkFrame, nullptr, dir.path().c_str());
    state.PauseTiming();
    for (DriverInstance* i : made) kx::destroyInstance(i);
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Init)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The driver also writes every document to standard output. The report
  // keeps the real standard output; the driver's copies go to /dev/null.
  ::benchmark::Initialize(&argc, argv);
  if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::fflush(stdout);
  const int report = dup(1);
  const int devnull = open("/dev/null", O_WRONLY);
  if (report < 0 || devnull < 0 || dup2(devnull, 1) < 0) return 1;
  close(devnull);
  __gnu_cxx::stdio_filebuf<char> reportBuffer(report, std::ios::out);
  std::ostream reportStream(&reportBuffer);
  ::benchmark::ConsoleReporter console;
  console.SetOutputStream(&reportStream);
  console.SetErrorStream(&std::cerr);
  ::benchmark::RunSpecifiedBenchmarks(&console);
  ::benchmark::Shutdown();
  return 0;
}
