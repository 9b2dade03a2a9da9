// Frames longer than 8 bytes: the shipped Samsung-T model's 11-byte frames
// (A0, camera, host, cmd1, cmd2, data1 to data4, AF, the inverted sum of
// bytes 1 to 8), each beside a floor written by hand for that layout. The
// driver reads the compiled sample itself, as a host would.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "driver/instance.h"
#include "harness.h"
#include "kxdll/kxdll.h"

namespace {

using kxbench::HandWritten;
using kxbench::Model;

constexpr int kLength = 11;

// Zoom's speed records (code 21), in file order: wide at zoom speed 8 down
// to 1, stop, tele at 1 up to 8.
const kxbench::SpeedTable kZoomSpeeds({-100, -88, -75, -63, -50, -38, -25, -13, 0, 13, 25, 38, 50,
                                       63, 75, 88, 100});
// cmd2 and data3 of each of those records.
const std::uint8_t kZoomBytes[17][2] = {
    {0x40, 8}, {0x40, 7}, {0x40, 6}, {0x40, 5}, {0x40, 4}, {0x40, 3}, {0x40, 2}, {0x40, 1}, {0, 0},
    {0x20, 1}, {0x20, 2}, {0x20, 3}, {0x20, 4}, {0x20, 5}, {0x20, 6}, {0x20, 7}, {0x20, 8}};

HandWritten samsungFloor(int address) {
  HandWritten h;
  h.address = static_cast<std::uint8_t>(address);
  h.speeds = &kZoomSpeeds;
  return h;
}

Model samsung(bool withAddress) {
  return Model{kxbench::samplesDirectory(), "Samsung-T",
               withAddress ? kxbench::addressParameter(1) : ""};
}

bool haveSamples(benchmark::State& state) {
  if (!kxbench::samplesDirectory().empty()) return true;
  state.SkipWithError("no compiled samples: give --samples=DIR");
  return false;
}

// The whole frame from its variable bytes, as a driver written for this
// one layout would build it: the checksum summed from those bytes rather
// than read back, the frame stored as two little-endian words (bytes 0 to
// 7, then 8 to 10 and one spare byte), so that the host's reads of it
// are served from those two stores.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the floor stores little-endian words");
KXBENCH_INLINE void buildFrame(const HandWritten& h, std::uint64_t cmd1, std::uint64_t cmd2,
                               std::uint64_t data1, std::uint64_t data2, std::uint64_t data3,
                               unsigned char* frame) {
  const std::uint64_t address = h.address;
  const std::uint32_t sum =
      static_cast<std::uint32_t>(~(address + cmd1 + cmd2 + data1 + data2 + data3) & 0xFF);
  const std::uint64_t low =
      0xA0 | address << 8 | cmd1 << 24 | cmd2 << 32 | data1 << 40 | data2 << 48 | data3 << 56;
  const std::uint32_t high = 0xAFu << 8 | sum << 16;
  std::memcpy(frame, &low, 8);
  std::memcpy(frame + 8, &high, 4);
}

using kxbench::Command;
// Class: 0 numbered (none in this model), 1 speed (zoom tele at 50),
// 2 fixed (stop), 3 parametrised (run group 3: code 73's value in data1).
const Command kCommands[] = {{0, 0}, {21, 50}, {32, 0}, {73, 3}};

KXBENCH_INLINE int handExecute(HandWritten& h, int commandClass, int argument) {
  unsigned char frame[16];
  switch (commandClass) {
    case 1: {
      const int w = kxbench::clampSpeed(argument);
      if (!h.speeds->found[w + 128]) return -1;
      const std::uint8_t* zoom = kZoomBytes[h.speeds->record[w + 128]];
      buildFrame(h, 0, zoom[0], 0, 0, zoom[1], frame);
      break;
    }
    case 2: buildFrame(h, 0, 0, 0, 0, 0, frame); break;
    case 3: buildFrame(h, 0, 0x21, static_cast<unsigned char>(argument), 0, 0, frame); break;
    default: return -1;
  }
  h.send(h.context, frame, kLength);
  return 0;
}

KXBENCH_OUT_OF_LINE int floorExecute(HandWritten& h, int commandClass, int argument) {
  return handExecute(h, commandClass, argument);
}

// Move i of the sweep: pan and tilt every speed from -50 to 49 in turn,
// zoom over -50 to 49 in another order.
int panOf(int i) {
  return i - 50;
}
int tiltOf(int i) {
  return 50 - i;
}
int zoomOf(int i) {
  return (i * 37) % 100 - 50;
}

KXBENCH_INLINE unsigned magnitude(int v) {
  return static_cast<unsigned>(v < 0 ? -v : v);
}

// The template with directions in cmd2, pan speed in data1 and tilt speed
// in data2 (0..100 to 0..63), zoom speed in data3 (0..100 to 0..8).
KXBENCH_INLINE int handMove(const HandWritten& h, int pan, int tilt, int zoom,
                            unsigned char* frame) {
  const unsigned directions = (pan < 0   ? 0x04
                               : pan > 0 ? 0x02
                                         : 0) |
                              (tilt < 0   ? 0x10
                               : tilt > 0 ? 0x08
                                          : 0) |
                              (zoom < 0   ? 0x40
                               : zoom > 0 ? 0x20
                                          : 0);
  buildFrame(h, 0, directions, magnitude(pan) * 63 / 100, magnitude(tilt) * 63 / 100,
             magnitude(zoom) * 8 / 100, frame);
  return kLength;
}

KXBENCH_INLINE int handMoveSent(HandWritten& h, int pan, int tilt, int zoom) {
  unsigned char frame[16];
  h.send(h.context, frame, handMove(h, pan, tilt, zoom, frame));
  return 0;
}

KXBENCH_OUT_OF_LINE int floorMove(HandWritten& h, int pan, int tilt, int zoom) {
  return handMoveSent(h, pan, tilt, zoom);
}

KXBENCH_OUT_OF_LINE int floorEncodePtz(const HandWritten& h, int pan, int tilt, int zoom,
                                       unsigned char* frame) {
  return handMove(h, pan, tilt, zoom, frame);
}

void BM_ExecuteLong(benchmark::State& state) {
  const int commandClass = static_cast<int>(state.range(0));
  const Command c = kCommands[commandClass];
  if (!haveSamples(state) ||
      !kxbench::sameOutput(
          state, samsung(true),
          [&](DriverInstance* i) { return kxdll_execute(i, c.code, c.argument) == 0; },
          samsungFloor(1),
          [&](HandWritten& h) { return floorExecute(h, commandClass, c.argument) == 0; }))
    return;
  kxbench::timeExecute(state, samsung(true).make(false), c);
}
BENCHMARK(BM_ExecuteLong)->DenseRange(1, 3)->ArgName("class")->Apply(kxbench::fixedIterations);

void BM_ExecuteLongFloor(benchmark::State& state) {
  const int commandClass = static_cast<int>(state.range(0));
  kxbench::timeCommandFloor(state, samsungFloor(1), commandClass, kCommands[commandClass].argument,
                            floorExecute);
}
BENCHMARK(BM_ExecuteLongFloor)->DenseRange(1, 3)->ArgName("class")->Apply(kxbench::fixedIterations);

void BM_ExecuteLongFloorInline(benchmark::State& state) {
  const int commandClass = static_cast<int>(state.range(0));
  kxbench::timeCommandFloor(state, samsungFloor(1), commandClass, kCommands[commandClass].argument,
                            [](HandWritten& h, int c, int a) { return handExecute(h, c, a); });
}
BENCHMARK(BM_ExecuteLongFloorInline)
    ->DenseRange(1, 3)
    ->ArgName("class")
    ->Apply(kxbench::fixedIterations);

// The whole sweep is checked, not one move of it.
void BM_MovePtzLong(benchmark::State& state) {
  if (!haveSamples(state) ||
      !kxbench::sameOutput(
          state, samsung(true),
          [&](DriverInstance* instance) {
            for (int i = 0; i < 100; ++i)
              if (kxdll_movePtz(instance, panOf(i), tiltOf(i), zoomOf(i)) != 0) return false;
            return true;
          },
          samsungFloor(1),
          [&](HandWritten& h) {
            for (int i = 0; i < 100; ++i) floorMove(h, panOf(i), tiltOf(i), zoomOf(i));
            return true;
          }))
    return;
  DriverInstance* instance = samsung(true).make(false);
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kxdll_movePtz(instance, panOf(i), tiltOf(i), zoomOf(i)));
    i = i == 99 ? 0 : i + 1;
  }
  kx::destroyInstance(instance);
}
BENCHMARK(BM_MovePtzLong)->Apply(kxbench::fixedIterations);

void BM_MovePtzLongFloor(benchmark::State& state) {
  kxbench::timeMoveFloor(state, samsungFloor(1), [](HandWritten& h, int i) {
    return floorMove(h, panOf(i), tiltOf(i), zoomOf(i));
  });
}
BENCHMARK(BM_MovePtzLongFloor)->Apply(kxbench::fixedIterations);

void BM_MovePtzLongFloorInline(benchmark::State& state) {
  kxbench::timeMoveFloor(state, samsungFloor(1), [](HandWritten& h, int i) {
    return handMoveSent(h, panOf(i), tiltOf(i), zoomOf(i));
  });
}
BENCHMARK(BM_MovePtzLongFloorInline)->Apply(kxbench::fixedIterations);

// The encoder alone on the sample's store: no address, no callback.
void BM_EncodePtzLong(benchmark::State& state) {
  if (!haveSamples(state) ||
      !kxbench::sameOutput(
          state, samsung(false),
          [&](DriverInstance* instance) {
            unsigned char frame[64];
            for (int i = 0; i < 100; ++i) {
              const int n = kx_encodePtz(instance->store, panOf(i), tiltOf(i), zoomOf(i), frame,
                                         sizeof frame);
              if (n <= 0) return false;
              kxbench::recordFrame(0, frame, n);
            }
            return true;
          },
          samsungFloor(0),
          [&](HandWritten& h) {
            unsigned char frame[64];
            for (int i = 0; i < 100; ++i)
              kxbench::recordFrame(0, frame,
                                   floorEncodePtz(h, panOf(i), tiltOf(i), zoomOf(i), frame));
            return true;
          }))
    return;
  DriverInstance* instance = samsung(false).make(false);
  unsigned char frame[64];
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        kx_encodePtz(instance->store, panOf(i), tiltOf(i), zoomOf(i), frame, sizeof frame));
    benchmark::DoNotOptimize(frame);
    i = i == 99 ? 0 : i + 1;
  }
  kx::destroyInstance(instance);
}
BENCHMARK(BM_EncodePtzLong)->Apply(kxbench::fixedIterations);

void BM_EncodePtzLongFloor(benchmark::State& state) {
  unsigned char frame[64];
  kxbench::timeMoveFloor(state, samsungFloor(0), [&](HandWritten& h, int i) {
    const int n = floorEncodePtz(h, panOf(i), tiltOf(i), zoomOf(i), frame);
    benchmark::DoNotOptimize(frame);
    return n;
  });
}
BENCHMARK(BM_EncodePtzLongFloor)->Apply(kxbench::fixedIterations);

void BM_EncodePtzLongFloorInline(benchmark::State& state) {
  unsigned char frame[64];
  kxbench::timeMoveFloor(state, samsungFloor(0), [&](HandWritten& h, int i) {
    const int n = handMove(h, panOf(i), tiltOf(i), zoomOf(i), frame);
    benchmark::DoNotOptimize(frame);
    return n;
  });
}
BENCHMARK(BM_EncodePtzLongFloorInline)->Apply(kxbench::fixedIterations);

}  // namespace
