// The frame benchmarks' shared callbacks, instance making and output check.
#include "harness.h"

#include <cstdio>
#include <cstdlib>
#include <deque>

#include "driver/instance.h"

namespace kxbench {
namespace {

// Volatile forces the compiler to perform each write, so the reads in sinkFrame and sinkValue
// cannot be dropped as dead code. Being unsigned, the running total simply wraps.
volatile unsigned gSink;

#ifdef KXDLL_BENCH_SAMPLES
std::string gSamples = KXDLL_BENCH_SAMPLES;
#else
std::string gSamples;
#endif

// kxdll_init keeps the model name by reference: the names given to it stay
// here for the whole run.
const char* keptName(const std::string& name) {
  // A deque's push_back leaves existing elements where they are, so pointers handed out earlier
  // stay valid. A growing vector would move its strings, and short names stored inside the string
  // objects would move with them.
  static std::deque<std::string> names;
  for (const std::string& n : names)
    if (n == name) return n.c_str();
  names.push_back(name);
  return names.back().c_str();
}

// The directory whose catalogue kxdll_init reads now, when Model::make
// listed it: listing once per directory, not per instance, keeps a site's
// set-up short where listing is slow (under wine).
std::string gListed;

}  // namespace

std::vector<std::string> gSent;

void KXDLL_CALL sinkFrame(std::uint32_t, unsigned char* frame, int length) {
  unsigned s = 0;
  for (int i = 0; i < length; ++i) s += frame[i];
  gSink = gSink + s;
}

void KXDLL_CALL sinkValue(std::uint32_t, const char* id, const char* value) {
  // Reads one character of each string, so neither may be null; an empty one contributes its zero
  // byte.
  gSink = gSink + static_cast<unsigned>(id[0] + value[0]);
}

void KXDLL_CALL recordFrame(std::uint32_t, unsigned char* frame, int length) {
  std::string hex;
  // Room for the longest piece, a space and two hex digits, plus the terminating zero.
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

SpeedTable::SpeedTable(std::initializer_list<int> speeds) {
  for (int w = -128; w <= 127; ++w) {
    int best = 0, distance = 999, place = -1, at = 0;
    for (int s : speeds) {
      const int d = s > w ? s - w : w - s;
      const bool exact = s == w;
      // A zero record is picked only for an exact 0. With speeds -60, -40, ..., 60, wanted 5 gives
      // 20, not 0. Wanted 30 is 10 away from both 20 and 40; the strict comparison keeps 20, at
      // place 4.
      const bool nearer = w != 0 && s != 0 && (s > 0) == (w > 0) && d < distance;
      if (exact || nearer) {
        best = s;
        distance = d;
        place = at;
      }
      ++at;
      if (exact) break;
    }
    // The offset maps -128..127 to 0..255. With no match the entry holds speed 0 and record -1, so
    // found must be read first: 0 is also a real speed.
    speed[w + 128] = best;
    record[w + 128] = static_cast<std::int16_t>(place);
    found[w + 128] = place >= 0;
  }
}

void forgetListing() {
  gListed.clear();
}

DriverInstance* Model::make(bool recording) const {
  if (gListed != directory) {
    kxdll_getModelList(directory.c_str());
    gListed = directory;
  }
  const ElementValueCallback values = recording ? recordValue : sinkValue;
  return kxdll_init(1, keptName(name), parameters.empty() ? nullptr : parameters.c_str(),
                    recording ? recordFrame : sinkFrame, withValues ? values : nullptr, nullptr);
}

std::string addressParameter(int address) {
  return "<p><parameter name='address'>" + std::to_string(address) + "</parameter></p>";
}

bool sameOutput(benchmark::State& state, const Model& model,
                const std::function<bool(DriverInstance*)>& driverCall, HandWritten floor,
                const std::function<bool(HandWritten&)>& floorCall) {
  DriverInstance* recording = model.make(true);
  if (recording == nullptr) {
    state.SkipWithError(("no instance of " + model.name + " in " + model.directory).c_str());
    return false;
  }
  // Cleared after the instance is made, so that nothing sent during its creation enters the
  // comparison.
  gSent.clear();
  const bool driverOk = driverCall(recording);
  const std::vector<std::string> driverSent = gSent;
  kx::destroyInstance(recording);
  // floor is a by-value copy, so the caller's state keeps its own callbacks.
  floor.send = recordFrame;
  floor.setValue = recordValue;
  gSent.clear();
  const bool floorOk = floorCall(floor);
  // An empty recording counts as a failure, since two silent sides would otherwise compare as
  // equal.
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

void fixedIterations(benchmark::internal::Benchmark* b) {
  const char* text = std::getenv("KXDLL_BENCH_ITERATIONS");
  // atoll gives 0 for text without a leading number, so such text, like an unset variable, leaves
  // the iteration count to the library.
  const long long n = text != nullptr ? std::atoll(text) : 0;
  if (n > 0) b->Iterations(n);
}

const std::string& samplesDirectory() {
  return gSamples;
}

void setSamplesDirectory(const std::string& directory) {
  gSamples = directory;
}

void timeExecute(benchmark::State& state, DriverInstance* instance, Command c) {
  int code = c.code, argument = c.argument;
  for (auto _ : state) {
    benchmark::DoNotOptimize(code);
    benchmark::DoNotOptimize(argument);
    benchmark::DoNotOptimize(kxdll_execute(instance, code, argument));
  }
  kx::destroyInstance(instance);
}

}  // namespace kxbench
