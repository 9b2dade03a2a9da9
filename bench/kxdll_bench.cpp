// Benchmarks of the entry points, each beside its floor: the same work
// written by hand for this one model (a Pelco-D frame builder with the same
// callback, a bare directory scan). Before timing, each pair is run once
// with recording callbacks and must send the same bytes. Each floor is
// timed through an entry of its own compiled apart from its loop, as the
// driver's entry points are; the hot single-instance floors are also timed
// inlined into the loop, as figures before the out-of-line floors were.
// bench/ratios.py turns a JSON run into the ratio table.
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

#include "driver/instance.h"
#include "fixtures.h"
#include "harness.h"
#include "kxdll/kxdll.h"
#include "scratch.h"

namespace {

using kxbench::HandWritten;
using kxbench::Model;
using kxbench::sameOutput;
using kxbench::sinkFrame;

// The benchmark model's speed records: -60, -40, ..., 60.
const kxbench::SpeedTable kSpeeds({-60, -40, -20, 0, 20, 40, 60});

// A floor state of the benchmark model at address 1.
HandWritten pelcoFloor() {
  HandWritten h;
  h.speeds = &kSpeeds;
  return h;
}

KXBENCH_INLINE std::uint8_t sum(const unsigned char* frame, int from, int to) {
  unsigned s = 0;
  for (int i = from; i < to; ++i) s += frame[i];
  return static_cast<std::uint8_t>(s);
}

using kxbench::clampSpeed;

// One directory per descriptor size and kind, the model's instances at
// address 1; an empty directory when the descriptor is not laid out as
// the benchmarks need (and the benchmark skipped).
Model modelOfSize(benchmark::State& state, std::size_t size, bool moveTemplate) {
  static kxbench::Directory* dirs[2][3];
  const int slot = size <= 1024 ? 0 : size <= 16384 ? 1 : 2;
  kxbench::Directory*& dir = dirs[moveTemplate ? 0 : 1][slot];
  const kxbench::Bytes descriptor = kxbench::pelcoStyleDescriptor(size, moveTemplate);
  const std::string layout = kxbench::checkPadding(descriptor, size);
  if (!layout.empty()) {
    state.SkipWithError(layout.c_str());
    return Model{};
  }
  if (dir == nullptr) dir = new kxbench::Directory(1, descriptor);
  return Model{dir->path(), "Bench", kxbench::addressParameter(1)};
}

// --- Commands ---------------------------------------------------------

using kxbench::Command;
// Class: 0 numbered (pan right), 1 speed (pan at 20), 2 fixed (stop),
// 3 parametrised (go to preset 1, beyond the preset records).
const Command kCommands[] = {{3, 1}, {16, 20}, {32, 0}, {102, 1}};

// The floor of each class: the frame built by hand from the address and
// the argument, the sum, the callback.
KXBENCH_INLINE int handExecute(HandWritten& h, int commandClass, int argument) {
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

KXBENCH_OUT_OF_LINE int floorExecute(HandWritten& h, int commandClass, int argument) {
  return handExecute(h, commandClass, argument);
}

void BM_Execute(benchmark::State& state) {
  const Command c = kCommands[state.range(0)];
  const Model model = modelOfSize(state, static_cast<std::size_t>(state.range(1)), true);
  if (model.directory.empty() ||
      !sameOutput(
          state, model,
          [&](DriverInstance* i) { return kxdll_execute(i, c.code, c.argument) == 0; },
          pelcoFloor(),
          [&](HandWritten& h) {
            return floorExecute(h, static_cast<int>(state.range(0)), c.argument) == 0;
          }))
    return;
  kxbench::timeExecute(state, model.make(false), c);
}
// Descriptor bytes: the used records lie after about that many bytes of
// padding records.
BENCHMARK(BM_Execute)
    ->ArgsProduct({{0, 1, 2, 3}, {1024, 16384, 65536}})
    ->ArgNames({"class", "bytes"})
    ->Apply(kxbench::fixedIterations);

// The class goes through DoNotOptimize as the driver's code does: the
// driver dispatches on every call, so the floor's switch must not be
// hoisted out of the loop.
void BM_ExecuteFloor(benchmark::State& state) {
  const int commandClass = static_cast<int>(state.range(0));
  kxbench::timeCommandFloor(state, pelcoFloor(), commandClass, kCommands[commandClass].argument,
                            floorExecute);
}
BENCHMARK(BM_ExecuteFloor)->DenseRange(0, 3)->ArgName("class")->Apply(kxbench::fixedIterations);

void BM_ExecuteFloorInline(benchmark::State& state) {
  const int commandClass = static_cast<int>(state.range(0));
  kxbench::timeCommandFloor(state, pelcoFloor(), commandClass, kCommands[commandClass].argument,
                            [](HandWritten& h, int c, int a) { return handExecute(h, c, a); });
}
BENCHMARK(BM_ExecuteFloorInline)
    ->DenseRange(0, 3)
    ->ArgName("class")
    ->Apply(kxbench::fixedIterations);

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
KXBENCH_INLINE int handTemplateMove(const HandWritten& h, int pan, int tilt, unsigned char* frame) {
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
KXBENCH_INLINE int handTableMove(const HandWritten& h, int pan, unsigned char* frame) {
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

// A move as a host asks for it: the frame built and sent, 0 or -1.
KXBENCH_INLINE int handTemplateMoveSent(HandWritten& h, int pan, int tilt) {
  unsigned char frame[64];
  h.send(h.context, frame, handTemplateMove(h, pan, tilt, frame));
  return 0;
}

KXBENCH_INLINE int handTableMoveSent(HandWritten& h, int pan) {
  unsigned char frame[64];
  const int n = handTableMove(h, pan, frame);
  if (n < 0) return -1;
  h.send(h.context, frame, n);
  return 0;
}

KXBENCH_OUT_OF_LINE int floorTemplateMove(HandWritten& h, int pan, int tilt) {
  return handTemplateMoveSent(h, pan, tilt);
}

KXBENCH_OUT_OF_LINE int floorTableMove(HandWritten& h, int pan) {
  return handTableMoveSent(h, pan);
}

// kx_encodePtz by hand: the template frame into the caller's buffer.
KXBENCH_OUT_OF_LINE int floorEncodePtz(const HandWritten& h, int pan, int tilt,
                                       unsigned char* frame) {
  return handTemplateMove(h, pan, tilt, frame);
}

void BM_MovePtzTemplate(benchmark::State& state) {
  const Model model = modelOfSize(state, static_cast<std::size_t>(state.range(0)), true);
  if (model.directory.empty() ||
      !sameOutput(
          state, model,
          [&](DriverInstance* i) { return kxdll_movePtz(i, panOf(7), tiltOf(7), 0) == 0; },
          pelcoFloor(),
          [&](HandWritten& h) { return floorTemplateMove(h, panOf(7), tiltOf(7)) == 0; }))
    return;
  DriverInstance* instance = model.make(false);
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
    ->Apply(kxbench::fixedIterations);

void BM_MovePtzTemplateFloor(benchmark::State& state) {
  kxbench::timeMoveFloor(state, pelcoFloor(), [](HandWritten& h, int i) {
    return floorTemplateMove(h, panOf(i), tiltOf(i));
  });
}
BENCHMARK(BM_MovePtzTemplateFloor)->Apply(kxbench::fixedIterations);

void BM_MovePtzTemplateFloorInline(benchmark::State& state) {
  kxbench::timeMoveFloor(state, pelcoFloor(), [](HandWritten& h, int i) {
    return handTemplateMoveSent(h, panOf(i), tiltOf(i));
  });
}
BENCHMARK(BM_MovePtzTemplateFloorInline)->Apply(kxbench::fixedIterations);

// Table mode: the speed record nearest to the pan speed.
void BM_MovePtzTable(benchmark::State& state) {
  const Model model = modelOfSize(state, static_cast<std::size_t>(state.range(0)), false);
  if (model.directory.empty() ||
      !sameOutput(
          state, model, [&](DriverInstance* i) { return kxdll_movePtz(i, panOf(23), 0, 0) == 0; },
          pelcoFloor(), [&](HandWritten& h) { return floorTableMove(h, panOf(23)) == 0; }))
    return;
  DriverInstance* instance = model.make(false);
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
    ->Apply(kxbench::fixedIterations);

void BM_MovePtzTableFloor(benchmark::State& state) {
  kxbench::timeMoveFloor(state, pelcoFloor(),
                         [](HandWritten& h, int i) { return floorTableMove(h, panOf(i)); });
}
BENCHMARK(BM_MovePtzTableFloor)->Apply(kxbench::fixedIterations);

void BM_MovePtzTableFloorInline(benchmark::State& state) {
  kxbench::timeMoveFloor(state, pelcoFloor(),
                         [](HandWritten& h, int i) { return handTableMoveSent(h, panOf(i)); });
}
BENCHMARK(BM_MovePtzTableFloorInline)->Apply(kxbench::fixedIterations);

// The encoder alone, on a bare store: no address, no callback.
void BM_EncodePtz(benchmark::State& state) {
  static kxbench::Directory dir(1, kxbench::pelcoStyleDescriptor(1024));
  const Model model{dir.path(), "Bench", ""};
  HandWritten bare = pelcoFloor();
  bare.address = 0;
  if (!sameOutput(
          state, model,
          [&](DriverInstance* i) {
            unsigned char frame[64];
            const int n = kx_encodePtz(i->store, panOf(7), tiltOf(7), 0, frame, 64);
            if (n > 0) kxbench::recordFrame(0, frame, n);
            return n > 0;
          },
          bare,
          [&](HandWritten& h) {
            unsigned char frame[64];
            kxbench::recordFrame(0, frame, floorEncodePtz(h, panOf(7), tiltOf(7), frame));
            return true;
          }))
    return;
  DriverInstance* instance = model.make(false);
  unsigned char frame[64];
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kx_encodePtz(instance->store, panOf(i), tiltOf(i), 0, frame, 64));
    benchmark::DoNotOptimize(frame);
    i = i == 99 ? 0 : i + 1;
  }
  kx::destroyInstance(instance);
}
BENCHMARK(BM_EncodePtz)->Apply(kxbench::fixedIterations);

void BM_EncodePtzFloor(benchmark::State& state) {
  HandWritten h = pelcoFloor();
  h.address = 0;
  unsigned char frame[64];
  kxbench::timeMoveFloor(state, h, [&](HandWritten& floor, int i) {
    const int n = floorEncodePtz(floor, panOf(i), tiltOf(i), frame);
    benchmark::DoNotOptimize(frame);
    return n;
  });
}
BENCHMARK(BM_EncodePtzFloor)->Apply(kxbench::fixedIterations);

void BM_EncodePtzFloorInline(benchmark::State& state) {
  HandWritten h = pelcoFloor();
  h.address = 0;
  unsigned char frame[64];
  kxbench::timeMoveFloor(state, h, [&](HandWritten& floor, int i) {
    const int n = handTemplateMove(floor, panOf(i), tiltOf(i), frame);
    benchmark::DoNotOptimize(frame);
    return n;
  });
}
BENCHMARK(BM_EncodePtzFloorInline)->Apply(kxbench::fixedIterations);

// --- A site of cameras --------------------------------------------------

// Many instances, of many descriptor files (their own model each, padded
// to 1, 16 and 64 KiB in turn, four instances per file), each at its own
// address, called round-robin in a shuffled order as a host driving a site
// of cameras does, so that no call finds the previous one's data in the
// cache. Moves need move records of the mode named.
struct Site {
  std::vector<DriverInstance*> instances;  // in the order of the calls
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

// The models of a site of n cameras in their calling order: each its
// file's model at the camera's own address.
std::vector<Model> siteModels(int n, bool moveTemplate) {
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
  std::vector<Model> models;
  for (int i : siteOrder(n))
    models.push_back(Model{made[static_cast<std::size_t>(files)]->path(), siteModel(i % files),
                           kxbench::addressParameter(siteAddress(i))});
  return models;
}

bool makeSite(benchmark::State& state, Site& site, const std::vector<Model>& models) {
  for (const Model& model : models) {
    DriverInstance* instance = model.make(false);
    if (instance == nullptr) {
      state.SkipWithError(("no instance of " + model.name).c_str());
      return false;
    }
    site.instances.push_back(instance);
  }
  return true;
}

// The floor's site: as many hand-written driver states, each on the heap
// with its own address and its own copy of the speed table.
struct HandSite {
  struct Camera {
    HandWritten h;
    kxbench::SpeedTable speeds = kSpeeds;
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
bool sameOnSite(benchmark::State& state, const std::vector<Model>& models, HandSite& floor,
                const std::function<bool(DriverInstance*)>& driverCall,
                const std::function<bool(HandWritten&)>& floorCall) {
  for (std::size_t k = 0; k < models.size(); ++k)
    if (!sameOutput(state, models[k], driverCall, floor.cameras[k]->h, floorCall)) return false;
  return true;
}

void BM_ExecuteCold(benchmark::State& state) {
  const Command c = kCommands[state.range(0)];
  const int n = static_cast<int>(state.range(1));
  const std::vector<Model> models = siteModels(n, true);
  HandSite floor(siteAddresses(n));
  Site site;
  if (!sameOnSite(
          state, models, floor,
          [&](DriverInstance* i) { return kxdll_execute(i, c.code, c.argument) == 0; },
          [&](HandWritten& h) {
            return floorExecute(h, static_cast<int>(state.range(0)), c.argument) == 0;
          }) ||
      !makeSite(state, site, models))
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
    ->Apply(kxbench::fixedIterations);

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
    benchmark::DoNotOptimize(floorExecute(h, commandClass, argument));
    k = k + 1 == count ? 0 : k + 1;
  }
}
BENCHMARK(BM_ExecuteColdFloor)
    ->ArgsProduct({{0, 1, 2, 3}, {64, 256}})
    ->ArgNames({"class", "instances"})
    ->Apply(kxbench::fixedIterations);

// Moves on a site: template mode (pan and tilt) or table mode (pan), every
// speed from -50 to 49 in turn, each call to the next camera.
void moveCold(benchmark::State& state, bool moveTemplate) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<Model> models = siteModels(n, moveTemplate);
  HandSite floor(siteAddresses(n));
  Site site;
  const int pan = moveTemplate ? 7 : 23;
  if (!sameOnSite(
          state, models, floor,
          [&](DriverInstance* i) {
            return kxdll_movePtz(i, panOf(pan), moveTemplate ? tiltOf(pan) : 0, 0) == 0;
          },
          [&](HandWritten& h) {
            return (moveTemplate ? floorTemplateMove(h, panOf(pan), tiltOf(pan))
                                 : floorTableMove(h, panOf(pan))) == 0;
          }) ||
      !makeSite(state, site, models))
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
  std::size_t k = 0;
  const std::size_t count = floor.cameras.size();
  int i = 0;
  for (auto _ : state) {
    HandWritten& h = floor.cameras[k]->h;
    benchmark::DoNotOptimize(h);
    benchmark::DoNotOptimize(moveTemplate ? floorTemplateMove(h, panOf(i), tiltOf(i))
                                          : floorTableMove(h, panOf(i)));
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
BENCHMARK(BM_MovePtzTemplateCold)
    ->Arg(64)
    ->Arg(256)
    ->ArgName("instances")
    ->Apply(kxbench::fixedIterations);
BENCHMARK(BM_MovePtzTemplateColdFloor)
    ->Arg(64)
    ->Arg(256)
    ->ArgName("instances")
    ->Apply(kxbench::fixedIterations);
BENCHMARK(BM_MovePtzTableCold)
    ->Arg(64)
    ->Arg(256)
    ->ArgName("instances")
    ->Apply(kxbench::fixedIterations);
BENCHMARK(BM_MovePtzTableColdFloor)
    ->Arg(64)
    ->Arg(256)
    ->ArgName("instances")
    ->Apply(kxbench::fixedIterations);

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

// The panel model of n elements, with a setElementValue callback when
// withValues.
Model panelModel(int elements, bool withValues) {
  static kxbench::Directory* dirs[3];
  const int slot = elements <= 10 ? 0 : elements <= 50 ? 1 : 2;
  if (dirs[slot] == nullptr)
    dirs[slot] = new kxbench::Directory(1, kxbench::panelDescriptor(elements));
  return Model{dirs[slot]->path(), "Panel", "", withValues};
}

// The floor's document: built, then written out as the driver writes it.
KXBENCH_OUT_OF_LINE std::size_t floorDocument(const std::vector<PanelButton>& buttons,
                                              char* document, std::size_t size) {
  const std::size_t length = handDocument(buttons, document, size);
  std::fwrite(">>", 1, 2, stdout);
  std::fwrite(document, 1, length, stdout);
  std::fwrite("<<\n", 1, 3, stdout);
  std::fflush(stdout);
  return length;
}

// The document of a panel of n elements; the driver's standard output copy
// goes to /dev/null for the whole run.
void BM_GetCapabilities(benchmark::State& state) {
  const int elements = static_cast<int>(state.range(0));
  DriverInstance* instance = panelModel(elements, false).make(false);
  std::size_t length = 0;
  for (auto _ : state) {
    length = std::strlen(kxdll_getCapabilities(instance));
    benchmark::DoNotOptimize(length);
  }
  state.counters["chars"] = static_cast<double>(length);
  kx::destroyInstance(instance);
}
BENCHMARK(BM_GetCapabilities)->Arg(10)->Arg(50)->Arg(500)->Apply(kxbench::fixedIterations);

// The floor of a document: built from the panel's data element by element,
// then written out as the driver writes it. Before timing it must equal the
// driver's document.
void BM_GetCapabilitiesFloor(benchmark::State& state) {
  const int elements = static_cast<int>(state.range(0));
  DriverInstance* instance = panelModel(elements, false).make(false);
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
    length = floorDocument(buttons, document, sizeof document);
    benchmark::DoNotOptimize(length);
  }
  state.counters["chars"] = static_cast<double>(length);
}
BENCHMARK(BM_GetCapabilitiesFloor)->Arg(10)->Arg(50)->Arg(500)->Apply(kxbench::fixedIterations);

// A panel event by hand: the element id read as the driver reads it
// ("N:M" or "N" a button with its first command and run length, "ind-N" a
// parametrised element), then for a press of a button of this panel of ten
// its command frame, and the other button of the radio group (0 and 1) set
// to "0".
KXBENCH_OUT_OF_LINE int floorPress(HandWritten& h, const char* id, const char* value) {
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
  const Model model = panelModel(10, true);
  const char* id = "1:1";
  const char* value = "1";
  if (!sameOutput(
          state, model,
          [&](DriverInstance* i) {
            kxdll_getCapabilities(i);  // registers the radio group
            kxbench::gSent.clear();
            return kxdll_handleEvent(i, id, value) == 0;
          },
          HandWritten(), [&](HandWritten& h) { return floorPress(h, id, value) == 0; }))
    return;
  DriverInstance* instance = model.make(false);
  kxdll_getCapabilities(instance);
  for (auto _ : state) {
    benchmark::DoNotOptimize(id);
    benchmark::DoNotOptimize(value);
    benchmark::DoNotOptimize(kxdll_handleEvent(instance, id, value));
  }
  kx::destroyInstance(instance);
}
BENCHMARK(BM_HandleEvent)->Apply(kxbench::fixedIterations);

void BM_HandleEventFloor(benchmark::State& state) {
  HandWritten h;
  const char* id = "1:1";
  const char* value = "1";
  for (auto _ : state) {
    benchmark::DoNotOptimize(h);
    benchmark::DoNotOptimize(id);
    benchmark::DoNotOptimize(value);
    benchmark::DoNotOptimize(floorPress(h, id, value));
  }
}
BENCHMARK(BM_HandleEventFloor)->Apply(kxbench::fixedIterations);

// --- Listing and instances ----------------------------------------------

void BM_GetModelList(benchmark::State& state) {
  kxbench::Directory dir(static_cast<std::size_t>(state.range(0)),
                         kxbench::pelcoStyleDescriptor(256));
  for (auto _ : state) benchmark::DoNotOptimize(kxdll_getModelList(dir.path().c_str()));
  kxbench::forgetListing();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GetModelList)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

#ifndef O_BINARY
#define O_BINARY 0
#endif

// The floor: opendir/readdir, then open, read the head and close each file.
KXBENCH_OUT_OF_LINE void floorListing(const char* directory) {
  char path[1024];
  unsigned char head[4096];
  DIR* d = opendir(directory);
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::snprintf(path, sizeof path, "%s/%s", directory, e->d_name);
    int fd = open(path, O_RDONLY | O_BINARY);
    benchmark::DoNotOptimize(read(fd, head, sizeof head));
    close(fd);
  }
  closedir(d);
}

void BM_GetModelListFloor(benchmark::State& state) {
  kxbench::Directory dir(static_cast<std::size_t>(state.range(0)),
                         kxbench::pelcoStyleDescriptor(256));
  for (auto _ : state) floorListing(dir.path().c_str());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GetModelListFloor)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_Init(benchmark::State& state) {
  kxbench::Directory dir(1, kxbench::pelcoStyleDescriptor(1024));
  kxdll_getModelList(dir.path().c_str());
  kxbench::forgetListing();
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
  // --samples=DIR, the compiled shipped descriptors, is ours: taken out
  // before Google Benchmark reads the rest.
  bool json = false;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--benchmark_format=json") == 0) json = true;
    if (std::strncmp(argv[i], "--samples=", 10) == 0)
      kxbench::setSamplesDirectory(argv[i] + 10);
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  ::benchmark::Initialize(&argc, argv);
  if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::fflush(stdout);
  const int report = dup(1);
#ifdef _WIN32
  const int devnull = open("NUL", O_WRONLY);
#else
  const int devnull = open("/dev/null", O_WRONLY);
#endif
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
