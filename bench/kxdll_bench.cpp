// Benchmarks of the entry points, each beside its floor: the same work
// written by hand (a Pelco-D frame builder with the same callback, a bare
// directory scan). bench/ratios.py turns a JSON run into the ratio table.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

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

BENCHMARK_MAIN();
