// Benchmarks of the entry points, each beside its floor: the same work
// written by hand for this one model (a Pelco-D frame builder with the same
// callback, a bare directory scan). Before timing, each pair is run once
// with a recording callback and must send the same bytes. bench/ratios.py
// turns a JSON run into the ratio table.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ext/stdio_filebuf.h>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "descriptor/catalogue.h"
#include "driver/instance.h"
#include "fixtures.h"
#include "kxdll/kxdll.h"
#include "scratch.h"

namespace {

volatile unsigned gSink;

// The host's side of the line: every byte is read once, as a host putting
// the frame on the wire would.
void KXDLL_CALL sinkFrame(std::uint32_t, unsigned char* frame, int length) {
  unsigned s = 0;
  for (int i = 0; i < length; ++i) s += frame[i];
  gSink = gSink + s;
}

void KXDLL_CALL sinkValue(std::uint32_t, const char* id, const char* value) {
  gSink = gSink + static_cast<unsigned>(id[0] + value[0]);
}

// What the callbacks got during one checked call, as hex and "id=value".
std::vector<std::string> gSent;

void KXDLL_CALL recordFrame(std::uint32_t, unsigned char* frame, int length) {
  std::string hex;
  char byte[4];
  for (int i = 0; i < length; ++i) {
    std::snprintf(byte, sizeof byte, i ? " %02X" : "%02X", frame[i]);
    hex += byte;
  }
  gSent.push_back(hex);
}

void KXDLL_CALL recordValue(std::uint32_t, const char* id, const char* value) {
  gSent.push_back(std::string(id) + "=" + value);
}

// Runs driverCall and floorCall once each with the recording callbacks in
// place of the sinks; false (and the benchmark skipped) unless both
// succeed and send the same.
template <class DriverCall, class FloorCall>
bool sameOutput(benchmark::State& state, DriverInstance* instance, DriverCall driverCall,
                FloorCall floorCall);

// The speed that the table of speeds -60, -40, ..., 60 gives for a wanted
// speed (exact, else the nearest one of the same sign, the earlier record
// of a tie; none for 0 without an exact one): what a hand-written driver
// keeps as a lookup table, computed before timing.
struct SpeedTable {
  int speed[256];
  bool found[256];
  SpeedTable() {
    for (int w = -128; w <= 127; ++w) {
      int best = 0, distance = 999;
      bool any = false;
      for (int s = -60; s <= 60; s += 20) {
        const int d = s > w ? s - w : w - s;
        if (s != w && (w == 0 || s == 0 || (s > 0) != (w > 0) || d >= distance)) continue;
        best = s;
        distance = d;
        any = true;
        if (s == w) break;
      }
      speed[w + 128] = best;
      found[w + 128] = any;
    }
  }
};
const SpeedTable kSpeeds;

// A hand-written driver's state: the host's callbacks and context, the
// device address and the model's speed table. Each floor passes it through
// DoNotOptimize every iteration, so it is read from memory as a driver
// reads its instance.
struct HandWritten {
  SendFrameCallback send = sinkFrame;
  ElementValueCallback setValue = sinkValue;
  std::uint32_t context = 1;
  std::uint8_t address = 1;
  const SpeedTable* speeds = &kSpeeds;
};

// KXDLL_BENCH_ITERATIONS=N runs a benchmark for exactly N iterations, so
// that scripts/bench.sh can count its instructions under callgrind.
void fixedIterations(benchmark::internal::Benchmark* b) {
  const char* text = std::getenv("KXDLL_BENCH_ITERATIONS");
  const long long n = text != nullptr ? std::atoll(text) : 0;
  if (n > 0) b->Iterations(n);
}

template <class DriverCall, class FloorCall>
bool sameOutput(benchmark::State& state, DriverInstance* instance, DriverCall driverCall,
                FloorCall floorCall) {
  if (instance == nullptr) {
    state.SkipWithError("no instance");
    return false;
  }
  const SendFrameCallback send = instance->sendFrame;
  const ElementValueCallback setValue = instance->setElementValue;
  instance->sendFrame = recordFrame;
  if (setValue != nullptr) instance->setElementValue = recordValue;
  gSent.clear();
  const bool driverOk = driverCall();
  const std::vector<std::string> driverSent = gSent;
  instance->sendFrame = send;
  instance->setElementValue = setValue;
  HandWritten recording;
  recording.send = recordFrame;
  recording.setValue = recordValue;
  gSent.clear();
  const bool floorOk = floorCall(recording);
  if (!driverOk || !floorOk || driverSent.empty() || driverSent != gSent) {
    std::string what = "driver and floor differ:";
    for (const std::string& s : driverSent) what += " [" + s + "]";
    what += " vs";
    for (const std::string& s : gSent) what += " [" + s + "]";
    state.SkipWithError(what.c_str());
    return false;
  }
  return true;
}

std::uint8_t sum(const unsigned char* frame, int from, int to) {
  unsigned s = 0;
  for (int i = from; i < to; ++i) s += frame[i];
  return static_cast<std::uint8_t>(s);
}

int clampSpeed(int v) {
  return v < -128 ? -128 : v > 127 ? 127 : v;
}

// One directory per descriptor size and kind, each listed before its
// instance is made, so the instance reads that descriptor.
DriverInstance* instanceOfSize(benchmark::State& state, std::size_t size, bool moveTemplate) {
  static kxbench::Directory* dirs[2][3];
  const int slot = size <= 1024 ? 0 : size <= 16384 ? 1 : 2;
  kxbench::Directory*& dir = dirs[moveTemplate ? 0 : 1][slot];
  const kxbench::Bytes descriptor = kxbench::pelcoStyleDescriptor(size, moveTemplate);
  const std::string layout = kxbench::checkPadding(descriptor, size);
  if (!layout.empty()) {
    state.SkipWithError(layout.c_str());
    return nullptr;
  }
  if (dir == nullptr) dir = new kxbench::Directory(1, descriptor);
  kxdll_getModelList(dir->path().c_str());
  return kxdll_init(1, "Bench", "<p><parameter name='address'>1</parameter></p>", sinkFrame,
                    nullptr, nullptr);
}

// --- Commands ---------------------------------------------------------

struct Command {
  int code;
  int argument;
};
// Class: 0 numbered (pan right), 1 speed (pan at 20), 2 fixed (stop),
// 3 parametrised (go to preset 1, beyond the preset records).
const Command kCommands[] = {{3, 1}, {16, 20}, {32, 0}, {102, 1}};

// The floor of each class: the frame built by hand from the address and
// the argument, the sum, the callback.
int handExecute(HandWritten& h, int commandClass, int argument) {
  unsigned char frame[128];
  frame[0] = 0xFF;
  frame[1] = h.address;
  frame[2] = 0x00;
  switch (commandClass) {
    case 0: {
      static const unsigned char kNumbered[2][3] = {{0x00, 0x00, 0x00}, {0x02, 0x20, 0x00}};
      if (argument < 0 || argument > 1) return -1;
      std::memcpy(frame + 3, kNumbered[argument], 3);
      break;
    }
    case 1: {
      const int w = clampSpeed(argument);
      if (!h.speeds->found[w + 128]) return -1;
      const int s = h.speeds->speed[w + 128];
      frame[3] = s < 0 ? 0x04 : 0x02;
      frame[4] = static_cast<unsigned char>(s < 0 ? -s : s);
      frame[5] = 0x00;
      break;
    }
    case 2: frame[3] = frame[4] = frame[5] = 0x00; break;
    default:
      frame[3] = 0x07;
      frame[4] = 0x00;
      frame[5] = static_cast<unsigned char>(argument);
      break;
  }
  frame[6] = sum(frame, 1, 6);
  h.send(h.context, frame, 7);
  return 0;
}

void BM_Execute(benchmark::State& state) {
  const Command c = kCommands[state.range(0)];
  DriverInstance* instance = instanceOfSize(state, static_cast<std::size_t>(state.range(1)), true);
  if (!sameOutput(
          state, instance, [&] { return kxdll_execute(instance, c.code, c.argument) == 0; },
          [&](HandWritten& h) {
            return handExecute(h, static_cast<int>(state.range(0)), c.argument) == 0;
          }))
    return;
  int code = c.code, argument = c.argument;
  for (auto _ : state) {
    benchmark::DoNotOptimize(code);
    benchmark::DoNotOptimize(argument);
    benchmark::DoNotOptimize(kxdll_execute(instance, code, argument));
  }
  kx::destroyInstance(instance);
}
// Descriptor bytes: the used records lie after about that many bytes of
// padding records.
BENCHMARK(BM_Execute)
    ->ArgsProduct({{0, 1, 2, 3}, {1024, 16384, 65536}})
    ->ArgNames({"class", "bytes"})
    ->Apply(fixedIterations);

// The class goes through DoNotOptimize as the driver's code does: the
// driver dispatches on every call, so the floor's switch must not be
// hoisted out of the loop.
void BM_ExecuteFloor(benchmark::State& state) {
  int commandClass = static_cast<int>(state.range(0));
  HandWritten h;
  int argument = kCommands[commandClass].argument;
  for (auto _ : state) {
    benchmark::DoNotOptimize(h);
    benchmark::DoNotOptimize(commandClass);
    benchmark::DoNotOptimize(argument);
    benchmark::DoNotOptimize(handExecute(h, commandClass, argument));
  }
}
BENCHMARK(BM_ExecuteFloor)->DenseRange(0, 3)->ArgName("class")->Apply(fixedIterations);

// --- Moves ------------------------------------------------------------

// Pan and tilt speeds of move i: every speed from -50 to 49 in turn.
int panOf(int i) {
  return i - 50;
}
int tiltOf(int i) {
  return 50 - i;
}

// Template mode by hand: direction bits of both axes in byte 3, speeds
// scaled from 0..100 to 0..63 in bytes 4 and 5, the sum.
int handTemplateMove(HandWritten& h, int pan, int tilt, unsigned char* frame) {
  frame[0] = 0xFF;
  frame[1] = h.address;
  frame[2] = 0x00;
  frame[3] = static_cast<unsigned char>((pan < 0   ? 0x04
                                         : pan > 0 ? 0x02
                                                   : 0) |
                                        (tilt < 0   ? 0x10
                                         : tilt > 0 ? 0x08
                                                    : 0));
  frame[4] = static_cast<unsigned char>((pan < 0 ? -pan : pan) * 63 / 100);
  frame[5] = static_cast<unsigned char>((tilt < 0 ? -tilt : tilt) * 63 / 100);
  frame[6] = sum(frame, 1, 6);
  return 7;
}

// Table mode by hand: the speed table's pan speed, its frame, the sum.
int handTableMove(HandWritten& h, int pan, unsigned char* frame) {
  const int w = clampSpeed(pan);
  if (!h.speeds->found[w + 128]) return -1;
  const int s = h.speeds->speed[w + 128];
  frame[0] = 0xFF;
  frame[1] = h.address;
  frame[2] = 0x00;
  frame[3] = s < 0 ? 0x04 : 0x02;
  frame[4] = static_cast<unsigned char>(s < 0 ? -s : s);
  frame[5] = 0x00;
  frame[6] = sum(frame, 1, 6);
  return 7;
}

void BM_MovePtzTemplate(benchmark::State& state) {
  DriverInstance* instance = instanceOfSize(state, static_cast<std::size_t>(state.range(0)), true);
  if (!sameOutput(
          state, instance, [&] { return kxdll_movePtz(instance, panOf(7), tiltOf(7), 0) == 0; },
          [&](HandWritten& h) {
            unsigned char frame[64];
            h.send(h.context, frame, handTemplateMove(h, panOf(7), tiltOf(7), frame));
            return true;
          }))
    return;
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kxdll_movePtz(instance, panOf(i), tiltOf(i), 0));
    i = i == 99 ? 0 : i + 1;
  }
  kx::destroyInstance(instance);
}
BENCHMARK(BM_MovePtzTemplate)
    ->Arg(1024)
    ->Arg(16384)
    ->Arg(65536)
    ->ArgName("bytes")
    ->Apply(fixedIterations);

void BM_MovePtzTemplateFloor(benchmark::State& state) {
  HandWritten h;
  unsigned char frame[64];
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(h);
    const int n = handTemplateMove(h, panOf(i), tiltOf(i), frame);
    h.send(h.context, frame, n);
    i = i == 99 ? 0 : i + 1;
  }
}
BENCHMARK(BM_MovePtzTemplateFloor)->Apply(fixedIterations);

// Table mode: the speed record nearest to the pan speed.
void BM_MovePtzTable(benchmark::State& state) {
  DriverInstance* instance = instanceOfSize(state, static_cast<std::size_t>(state.range(0)), false);
  if (!sameOutput(
          state, instance, [&] { return kxdll_movePtz(instance, panOf(23), 0, 0) == 0; },
          [&](HandWritten& h) {
            unsigned char frame[64];
            const int n = handTableMove(h, panOf(23), frame);
            if (n > 0) h.send(h.context, frame, n);
            return n > 0;
          }))
    return;
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kxdll_movePtz(instance, panOf(i), 0, 0));
    i = i == 99 ? 0 : i + 1;
  }
  kx::destroyInstance(instance);
}
BENCHMARK(BM_MovePtzTable)
    ->Arg(1024)
    ->Arg(16384)
    ->Arg(65536)
    ->ArgName("bytes")
    ->Apply(fixedIterations);

void BM_MovePtzTableFloor(benchmark::State& state) {
  HandWritten h;
  unsigned char frame[64];
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(h);
    const int n = handTableMove(h, panOf(i), frame);
    if (n > 0) h.send(h.context, frame, n);
    i = i == 99 ? 0 : i + 1;
  }
}
BENCHMARK(BM_MovePtzTableFloor)->Apply(fixedIterations);

// The encoder alone, on a bare store: no address, no callback.
void BM_EncodePtz(benchmark::State& state) {
  static kxbench::Directory dir(1, kxbench::pelcoStyleDescriptor(1024));
  kxdll_getModelList(dir.path().c_str());
  DriverInstance* instance = kxdll_init(1, "Bench", nullptr, sinkFrame, nullptr, nullptr);
  if (!sameOutput(
          state, instance,
          [&] {
            unsigned char frame[64];
            const int n = kx_encodePtz(instance->store, panOf(7), tiltOf(7), 0, frame, 64);
            if (n > 0) recordFrame(0, frame, n);
            return n > 0;
          },
          [&](HandWritten& h) {
            unsigned char frame[64];
            h.address = 0;
            recordFrame(0, frame, handTemplateMove(h, panOf(7), tiltOf(7), frame));
            return true;
          }))
    return;
  unsigned char frame[64];
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kx_encodePtz(instance->store, panOf(i), tiltOf(i), 0, frame, 64));
    benchmark::DoNotOptimize(frame);
    i = i == 99 ? 0 : i + 1;
  }
  kx::destroyInstance(instance);
}
BENCHMARK(BM_EncodePtz)->Apply(fixedIterations);

void BM_EncodePtzFloor(benchmark::State& state) {
  HandWritten h;
  h.address = 0;
  unsigned char frame[64];
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(h);
    benchmark::DoNotOptimize(handTemplateMove(h, panOf(i), tiltOf(i), frame));
    benchmark::DoNotOptimize(frame);
    i = i == 99 ? 0 : i + 1;
  }
}
BENCHMARK(BM_EncodePtzFloor)->Apply(fixedIterations);

// --- A site of cameras --------------------------------------------------

// Many instances, of many descriptor files (their own model each, padded
// to 1, 16 and 64 KiB in turn, four instances per file), each at its own
// address, called round-robin in a shuffled order as a host driving a site
// of cameras does, so that no call finds the previous one's data in the
// cache. Moves need move records of the mode named.
struct Site {
  std::vector<DriverInstance*> instances;  // in the order of the calls
  std::vector<std::uint8_t> addresses;     // of each instance
  ~Site() {
    for (DriverInstance* i : instances) kx::destroyInstance(i);
  }
};

constexpr int kInstancesPerFile = 4;

std::uint8_t siteAddress(int i) {
  return static_cast<std::uint8_t>(1 + (i * 37) % 255);
}

std::string siteModel(int file) {
  return "Site" + std::to_string(file);
}

// The shuffled order in which a site of n is called: the same for the
// driver and the floor.
std::vector<int> siteOrder(int n) {
  std::vector<int> order(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(25));
  return order;
}

bool makeSite(benchmark::State& state, Site& site, int n, bool moveTemplate) {
  static std::vector<std::unique_ptr<kxbench::Directory>> dirs[2];
  std::vector<std::unique_ptr<kxbench::Directory>>& made = dirs[moveTemplate ? 0 : 1];
  const int files = n / kInstancesPerFile;
  while (static_cast<int>(made.size()) <= files) made.emplace_back();
  if (made[static_cast<std::size_t>(files)] == nullptr) {
    static const std::size_t kSizes[3] = {1024, 16384, 65536};
    std::vector<kxbench::Bytes> descriptors;
    for (int f = 0; f < files; ++f)
      descriptors.push_back(
          kxbench::pelcoStyleDescriptor(kSizes[f % 3], moveTemplate, siteModel(f)));
    made[static_cast<std::size_t>(files)] = std::make_unique<kxbench::Directory>(descriptors);
  }
  kxdll_getModelList(made[static_cast<std::size_t>(files)]->path().c_str());
  for (int i : siteOrder(n)) {
    const std::string parameters =
        "<p><parameter name='address'>" + std::to_string(siteAddress(i)) + "</parameter></p>";
    DriverInstance* instance =
        kxdll_init(static_cast<std::uint32_t>(i + 1), siteModel(i % files).c_str(),
                   parameters.c_str(), sinkFrame, nullptr, nullptr);
    if (instance == nullptr) {
      state.SkipWithError(("no instance of " + siteModel(i % files)).c_str());
      return false;
    }
    site.instances.push_back(instance);
    site.addresses.push_back(siteAddress(i));
  }
  return true;
}

// The floor's site: as many hand-written driver states, each on the heap
// with its own address and its own copy of the speed table.
struct HandSite {
  struct Camera {
    HandWritten h;
    SpeedTable speeds;
  };
  std::vector<std::unique_ptr<Camera>> cameras;
  explicit HandSite(const std::vector<std::uint8_t>& addresses) {
    for (std::size_t i = 0; i < addresses.size(); ++i) {
      cameras.push_back(std::make_unique<Camera>());
      cameras.back()->h.context = static_cast<std::uint32_t>(i + 1);
      cameras.back()->h.address = addresses[i];
      cameras.back()->h.speeds = &cameras.back()->speeds;
    }
  }
};

// The addresses of a site of n in its calling order, for the floor.
std::vector<std::uint8_t> siteAddresses(int n) {
  std::vector<std::uint8_t> addresses;
  for (int i : siteOrder(n)) addresses.push_back(siteAddress(i));
  return addresses;
}

// Every camera of the site and its floor state send the same.
template <class DriverCall, class FloorCall>
bool sameOnSite(benchmark::State& state, Site& site, HandSite& floor, DriverCall driverCall,
                FloorCall floorCall) {
  for (std::size_t k = 0; k < site.instances.size(); ++k) {
    DriverInstance* instance = site.instances[k];
    HandWritten& camera = floor.cameras[k]->h;
    if (!sameOutput(
            state, instance, [&] { return driverCall(instance); },
            [&](HandWritten& recording) {
              HandWritten h = camera;
              h.send = recording.send;
              return floorCall(h);
            }))
      return false;
  }
  return true;
}

void BM_ExecuteCold(benchmark::State& state) {
  const Command c = kCommands[state.range(0)];
  const int n = static_cast<int>(state.range(1));
  Site site;
  if (!makeSite(state, site, n, true)) return;
  HandSite floor(site.addresses);
  if (!sameOnSite(
          state, site, floor,
          [&](DriverInstance* i) { return kxdll_execute(i, c.code, c.argument) == 0; },
          [&](HandWritten& h) {
            return handExecute(h, static_cast<int>(state.range(0)), c.argument) == 0;
          }))
    return;
  int code = c.code, argument = c.argument;
  std::size_t k = 0;
  const std::size_t count = site.instances.size();
  for (auto _ : state) {
    benchmark::DoNotOptimize(code);
    benchmark::DoNotOptimize(argument);
    benchmark::DoNotOptimize(kxdll_execute(site.instances[k], code, argument));
    k = k + 1 == count ? 0 : k + 1;
  }
}
BENCHMARK(BM_ExecuteCold)
    ->ArgsProduct({{0, 1, 2, 3}, {64, 256}})
    ->ArgNames({"class", "instances"})
    ->Apply(fixedIterations);

void BM_ExecuteColdFloor(benchmark::State& state) {
  int commandClass = static_cast<int>(state.range(0));
  HandSite floor(siteAddresses(static_cast<int>(state.range(1))));
  int argument = kCommands[commandClass].argument;
  std::size_t k = 0;
  const std::size_t count = floor.cameras.size();
  for (auto _ : state) {
    HandWritten& h = floor.cameras[k]->h;
    benchmark::DoNotOptimize(h);
    benchmark::DoNotOptimize(commandClass);
    benchmark::DoNotOptimize(argument);
    benchmark::DoNotOptimize(handExecute(h, commandClass, argument));
    k = k + 1 == count ? 0 : k + 1;
  }
}
BENCHMARK(BM_ExecuteColdFloor)
    ->ArgsProduct({{0, 1, 2, 3}, {64, 256}})
    ->ArgNames({"class", "instances"})
    ->Apply(fixedIterations);

// Moves on a site: template mode (pan and tilt) or table mode (pan), every
// speed from -50 to 49 in turn, each call to the next camera.
void moveCold(benchmark::State& state, bool moveTemplate) {
  const int n = static_cast<int>(state.range(0));
  Site site;
  if (!makeSite(state, site, n, moveTemplate)) return;
  HandSite floor(site.addresses);
  const int pan = moveTemplate ? 7 : 23;
  if (!sameOnSite(
          state, site, floor,
          [&](DriverInstance* i) {
            return kxdll_movePtz(i, panOf(pan), moveTemplate ? tiltOf(pan) : 0, 0) == 0;
          },
          [&](HandWritten& h) {
            unsigned char frame[64];
            const int length = moveTemplate ? handTemplateMove(h, panOf(pan), tiltOf(pan), frame)
                                            : handTableMove(h, panOf(pan), frame);
            if (length > 0) h.send(h.context, frame, length);
            return length > 0;
          }))
    return;
  std::size_t k = 0;
  const std::size_t count = site.instances.size();
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        kxdll_movePtz(site.instances[k], panOf(i), moveTemplate ? tiltOf(i) : 0, 0));
    i = i == 99 ? 0 : i + 1;
    k = k + 1 == count ? 0 : k + 1;
  }
}

void moveColdFloor(benchmark::State& state, bool moveTemplate) {
  HandSite floor(siteAddresses(static_cast<int>(state.range(0))));
  unsigned char frame[64];
  std::size_t k = 0;
  const std::size_t count = floor.cameras.size();
  int i = 0;
  for (auto _ : state) {
    HandWritten& h = floor.cameras[k]->h;
    benchmark::DoNotOptimize(h);
    const int n = moveTemplate ? handTemplateMove(h, panOf(i), tiltOf(i), frame)
                               : handTableMove(h, panOf(i), frame);
    if (n > 0) h.send(h.context, frame, n);
    i = i == 99 ? 0 : i + 1;
    k = k + 1 == count ? 0 : k + 1;
  }
}

void BM_MovePtzTemplateCold(benchmark::State& state) {
  moveCold(state, true);
}
void BM_MovePtzTemplateColdFloor(benchmark::State& state) {
  moveColdFloor(state, true);
}
void BM_MovePtzTableCold(benchmark::State& state) {
  moveCold(state, false);
}
void BM_MovePtzTableColdFloor(benchmark::State& state) {
  moveColdFloor(state, false);
}
BENCHMARK(BM_MovePtzTemplateCold)->Arg(64)->Arg(256)->ArgName("instances")->Apply(fixedIterations);
BENCHMARK(BM_MovePtzTemplateColdFloor)
    ->Arg(64)
    ->Arg(256)
    ->ArgName("instances")
    ->Apply(fixedIterations);
BENCHMARK(BM_MovePtzTableCold)->Arg(64)->Arg(256)->ArgName("instances")->Apply(fixedIterations);
BENCHMARK(BM_MovePtzTableColdFloor)
    ->Arg(64)
    ->Arg(256)
    ->ArgName("instances")
    ->Apply(fixedIterations);

// --- Panel --------------------------------------------------------------

// A hand-written panel's data for one button element: what the driver reads
// from the element record and the button command before it.
struct PanelButton {
  int column, row;  // pos='column,row'
  int command;      // the id's first number; every run is one command long
  bool checked;     // a radio button: checked='0'
  char icon[4];
};

// The panel of panelDescriptor(elements), as a hand-written driver keeps it.
std::vector<PanelButton> panelButtons(int elements) {
  std::vector<PanelButton> buttons;
  for (int i = 0; i < elements; ++i)
    buttons.push_back({i % 16, i / 16, i, i < 2, {'b', static_cast<char>('0' + i % 10), 0, 0}});
  return buttons;
}

// Appends text while it fits below limit; false, and nothing appended, if not.
bool put(char* out, std::size_t& at, std::size_t limit, const char* text, std::size_t length) {
  if (at + length > limit) return false;
  std::memcpy(out + at, text, length);
  at += length;
  return true;
}

bool putNumber(char* out, std::size_t& at, std::size_t limit, int value) {
  char digits[12];
  std::size_t n = sizeof digits;
  do {
    digits[--n] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  return put(out, at, limit, digits + n, sizeof digits - n);
}

#define PUT(text) put(out, at, limit, text, sizeof text - 1)

// The document built element by element into out (size bytes), as the
// driver does: each element whole or not at all, nothing after the first
// that does not fit, room kept for the closing tag. Its length.
std::size_t handDocument(const std::vector<PanelButton>& buttons, char* out, std::size_t size) {
  static const char kHead[] =
      "<caps><panRange>0-7999</panRange><tiltRange>0-4999</tiltRange><interface><type>serial"
      "</type><settings>9600</settings></interface><presetRange>1-0</presetRange><supports />";
  static const char kEnd[] = "</caps>";
  std::size_t at = 0;
  std::size_t limit = size - sizeof kEnd;  // the zero byte and the closing tag
  PUT(kHead);
  for (const PanelButton& b : buttons) {
    const std::size_t start = at;
    const bool ok = PUT("<element pos='") && putNumber(out, at, limit, b.column) && PUT(",") &&
                    putNumber(out, at, limit, b.row) && PUT("' type='button' id='") &&
                    putNumber(out, at, limit, b.command) && PUT(":1' ") &&
                    (!b.checked || PUT("checked='0' ")) && PUT("icon='") &&
                    put(out, at, limit, b.icon, std::strlen(b.icon)) && PUT("' ></element>");
    if (!ok) {
      at = start;
      break;
    }
  }
  limit = size - 1;
  PUT(kEnd);
  out[at] = '\0';
  return at;
}

#undef PUT

DriverInstance* panelInstance(int elements, ElementValueCallback setValue) {
  static kxbench::Directory* dirs[3];
  const int slot = elements <= 10 ? 0 : elements <= 50 ? 1 : 2;
  if (dirs[slot] == nullptr)
    dirs[slot] = new kxbench::Directory(1, kxbench::panelDescriptor(elements));
  kxdll_getModelList(dirs[slot]->path().c_str());
  return kxdll_init(1, "Panel", nullptr, sinkFrame, setValue, nullptr);
}

// The document of a panel of n elements; the driver's standard output copy
// goes to /dev/null for the whole run.
void BM_GetCapabilities(benchmark::State& state) {
  const int elements = static_cast<int>(state.range(0));
  DriverInstance* instance = panelInstance(elements, nullptr);
  std::size_t length = 0;
  for (auto _ : state) {
    length = std::strlen(kxdll_getCapabilities(instance));
    benchmark::DoNotOptimize(length);
  }
  state.counters["chars"] = static_cast<double>(length);
  kx::destroyInstance(instance);
}
BENCHMARK(BM_GetCapabilities)->Arg(10)->Arg(50)->Arg(500)->Apply(fixedIterations);

// The floor of a document: built from the panel's data element by element,
// then written out as the driver writes it. Before timing it must equal the
// driver's document.
void BM_GetCapabilitiesFloor(benchmark::State& state) {
  const int elements = static_cast<int>(state.range(0));
  DriverInstance* instance = panelInstance(elements, nullptr);
  static char document[4096];
  std::vector<PanelButton> buttons = panelButtons(elements);
  const std::string driver = instance != nullptr ? kxdll_getCapabilities(instance) : "";
  kx::destroyInstance(instance);
  handDocument(buttons, document, sizeof document);
  if (driver.empty() || driver != document) {
    state.SkipWithError(("documents differ: " + driver + " vs " + document).c_str());
    return;
  }
  std::size_t length = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(buttons.data());
    length = handDocument(buttons, document, sizeof document);
    std::fwrite(">>", 1, 2, stdout);
    std::fwrite(document, 1, length, stdout);
    std::fwrite("<<\n", 1, 3, stdout);
    std::fflush(stdout);
    benchmark::DoNotOptimize(length);
  }
  state.counters["chars"] = static_cast<double>(length);
}
BENCHMARK(BM_GetCapabilitiesFloor)->Arg(10)->Arg(50)->Arg(500)->Apply(fixedIterations);

// A panel event by hand: the element id read as the driver reads it
// ("N:M" or "N" a button with its first command and run length, "ind-N" a
// parametrised element), then for a press of a button of this panel of ten
// its command frame, and the other button of the radio group (0 and 1) set
// to "0".
int handPress(HandWritten& h, const char* id, const char* value) {
  static const char* const kOther[2] = {"1", "0"};
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (digit(id[0])) {
    int number = 0, count = 0;
    const char* p = id;
    while (digit(*p)) number = number * 10 + (*p++ - '0');
    if (*p == ':')
      for (++p; digit(*p); ++p) count = count * 10 + (*p - '0');
    if (std::strcmp(value, "release") == 0) {
      if (count != 2)
        number = -1;  // nothing sent; the group is still reset
      else
        ++number;
    }
    if (number < 0 || number > 9) return number < 0 ? 0 : -1;
    unsigned char frame[7] = {0xFF, 0x01, 0x00, 0x09, 0x00, static_cast<unsigned char>(number),
                              0x00};
    h.send(h.context, frame, 7);
    if (number < 2) h.setValue(h.context, kOther[number], "0");
    return 0;
  }
  if (std::strncmp(id, "ind-", 4) == 0) return -1;  // this panel has no such element
  return -1;
}

void BM_HandleEvent(benchmark::State& state) {
  DriverInstance* instance = panelInstance(10, sinkValue);
  kxdll_getCapabilities(instance);  // registers the radio group
  const char* id = "1:1";
  const char* value = "1";
  if (!sameOutput(
          state, instance, [&] { return kxdll_handleEvent(instance, id, value) == 0; },
          [&](HandWritten& h) { return handPress(h, id, value) == 0; }))
    return;
  for (auto _ : state) {
    benchmark::DoNotOptimize(id);
    benchmark::DoNotOptimize(value);
    benchmark::DoNotOptimize(kxdll_handleEvent(instance, id, value));
  }
  kx::destroyInstance(instance);
}
BENCHMARK(BM_HandleEvent)->Apply(fixedIterations);

void BM_HandleEventFloor(benchmark::State& state) {
  HandWritten h;
  const char* id = "1:1";
  const char* value = "1";
  for (auto _ : state) {
    benchmark::DoNotOptimize(h);
    benchmark::DoNotOptimize(id);
    benchmark::DoNotOptimize(value);
    benchmark::DoNotOptimize(handPress(h, id, value));
  }
}
BENCHMARK(BM_HandleEventFloor)->Apply(fixedIterations);

// --- Listing and instances ----------------------------------------------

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
    benchmark::ClobberMemory();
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

int runBenchmarks(int argc, char** argv) {
  // The driver also writes every document to standard output. The report
  // keeps the real standard output; the driver's copies go to /dev/null.
  // The reporter is handed over explicitly, so its format is read here.
  bool json = false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--benchmark_format=json") == 0) json = true;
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
  ::benchmark::JSONReporter jsonReporter;
  ::benchmark::BenchmarkReporter* reporter =
      json ? static_cast<::benchmark::BenchmarkReporter*>(&jsonReporter) : &console;
  reporter->SetOutputStream(&reportStream);
  reporter->SetErrorStream(&std::cerr);
  ::benchmark::RunSpecifiedBenchmarks(reporter);
  ::benchmark::Shutdown();
  reportStream.flush();
  return 0;
}

int main(int argc, char** argv) {
  return kxbench::runInScratch(runBenchmarks, argc, argv);
}
