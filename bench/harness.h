// What every frame benchmark shares: the host's callbacks (a sink that
// reads each byte, a recorder for the checks), how a benchmark makes its
// instances, the check that driver and floor send the same before timing,
// and the attributes that put a floor out of line as the driver's entry
// points are.
#ifndef KXDLL_BENCH_HARNESS_H
#define KXDLL_BENCH_HARNESS_H

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "kxdll/kxdll.h"

// A floor's entry: compiled apart from the loop that times it, so the loop
// pays a call into code it knows nothing about, as it does for the
// driver's entry points in their own files (no inlining, no cloning for
// constant arguments, no knowledge of the registers it keeps). The floor's
// body is inlined into that entry, as the driver's own helpers are into
// its entry points.
#if defined(__clang__)
#define KXBENCH_OUT_OF_LINE __attribute__((noinline))
#else
#define KXBENCH_OUT_OF_LINE __attribute__((noipa))
#endif
// A floor's body, inlined wherever it is called: into its entry above, and
// into the timing loop of the inlined floors that earlier figures used.
#define KXBENCH_INLINE inline __attribute__((always_inline))

namespace kxbench {

// The host's side of the line: every byte is read once, as a host putting
// the frame on the wire would.
void KXDLL_CALL sinkFrame(std::uint32_t context, unsigned char* frame, int length);
void KXDLL_CALL sinkValue(std::uint32_t context, const char* id, const char* value);

// What the recording callbacks got, as hex and "id=value".
extern std::vector<std::string> gSent;
void KXDLL_CALL recordFrame(std::uint32_t context, unsigned char* frame, int length);
void KXDLL_CALL recordValue(std::uint32_t context, const char* id, const char* value);

// For every wanted speed from -128 to 127, the speed record that the
// nearest-speed rule picks among speeds (the records' speeds in file
// order): exact, else the nearest of the same sign, the earlier record of
// a tie; none for 0 without an exact one. What a hand-written driver keeps
// as a lookup table, computed before timing.
struct SpeedTable {
  explicit SpeedTable(std::initializer_list<int> speeds);
  int speed[256];            // the picked record's speed
  std::int16_t record[256];  // its place in speeds
  bool found[256];
};

inline int clampSpeed(int v) {
  return v < -128 ? -128 : v > 127 ? 127 : v;
}

// A hand-written driver's state: the host's callbacks and context, the
// device address and the model's speed table. Each floor passes it through
// DoNotOptimize every iteration, so it is read from memory as a driver
// reads its instance.
struct HandWritten {
  SendFrameCallback send = sinkFrame;
  ElementValueCallback setValue = sinkValue;
  std::uint32_t context = 1;
  std::uint8_t address = 1;
  const SpeedTable* speeds = nullptr;
};

// How a benchmark's instances are made: the descriptor directory listed
// first, then kxdll_init of the model with the parameter text (empty: none).
// A recording instance sends to recordFrame (and recordValue); the timed one
// to the sinks. withValues: the instance gets a setElementValue callback.
struct Model {
  std::string directory;
  std::string name;
  std::string parameters;
  bool withValues = false;
  DriverInstance* make(bool recording) const;
};

// For a benchmark that lists a directory itself: the next Model::make lists
// its own again.
void forgetListing();

// The parameter text of the address.
std::string addressParameter(int address);

// Runs driverCall on a recording instance of model, and floorCall on floor
// with the recording callbacks in place of its own, once each; false (and
// the benchmark skipped) unless both succeed and send the same.
bool sameOutput(benchmark::State& state, const Model& model,
                const std::function<bool(DriverInstance*)>& driverCall, HandWritten floor,
                const std::function<bool(HandWritten&)>& floorCall);

// KXDLL_BENCH_ITERATIONS=N runs a benchmark for exactly N iterations, so
// that bench/instructions.py can count its instructions under callgrind.
void fixedIterations(benchmark::internal::Benchmark* b);

// The compiled shipped descriptors (--samples=DIR, else the build's own);
// empty when there are none, and the benchmarks on them are skipped.
const std::string& samplesDirectory();
void setSamplesDirectory(const std::string& directory);

// A command a benchmark times: its code and argument.
struct Command {
  int code;
  int argument;
};

// kxdll_execute's timing loop for command c of instance, which it then
// releases.
void timeExecute(benchmark::State& state, DriverInstance* instance, Command c);

// A command floor's timing loop: floor(h, commandClass, argument) each
// iteration, the state and both inputs through DoNotOptimize as the
// driver's are, so that the floor's dispatch is not hoisted out of it.
template <class Floor>
void timeCommandFloor(benchmark::State& state, HandWritten h, int commandClass, int argument,
                      Floor floor) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(h);
    benchmark::DoNotOptimize(commandClass);
    benchmark::DoNotOptimize(argument);
    benchmark::DoNotOptimize(floor(h, commandClass, argument));
  }
}

// A move floor's timing loop over the sweep of 100 moves: move(h, i).
template <class Move>
void timeMoveFloor(benchmark::State& state, HandWritten h, Move move) {
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(h);
    benchmark::DoNotOptimize(move(h, i));
    i = i == 99 ? 0 : i + 1;
  }
}

}  // namespace kxbench

#endif
