// The cross build's timing harness: registration, the timed loop's clock,
// the search for an iteration count that fills the minimum time, the
// repetitions in random order, and the console and JSON reports.
#include "benchmark/benchmark.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <regex>

#ifdef _WIN32
#include <windows.h>
#else
#include <chrono>
#endif

namespace benchmark {
namespace {

// Reads a clock that never runs backwards. The tick length depends on the platform, so a reading
// means something only as a difference from another one, divided by ticksPerSecond().
std::uint64_t nowTicks() {
#ifdef _WIN32
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<std::uint64_t>(t.QuadPart);
#else
  return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

// On the non-Windows side a tick lasts num/den seconds, hence the inverted fraction: a period of
// 1/1000000000 gives 1e9.
double ticksPerSecond() {
#ifdef _WIN32
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return static_cast<double>(f.QuadPart);
#else
  return static_cast<double>(std::chrono::steady_clock::period::den) /
         std::chrono::steady_clock::period::num;
#endif
}

// The list lives inside the function so that it exists by the first call, even when static
// initialisers in other source files register before this file's own globals are set up.
std::vector<internal::Benchmark*>& registered() {
  static std::vector<internal::Benchmark*> all;
  return all;
}

// Filled in by Initialize and read by the selection, the runs and the JSON report. The default
// filter matches every name that isn't empty.
struct Options {
  std::string filter = ".";
  double minTime = 0.5;
  int repetitions = 1;
  bool interleave = false;
  bool list = false;
  std::string executable;
} gOptions;

// One benchmark with one of its argument lists.
struct Instance {
  internal::Benchmark* benchmark;
  std::vector<std::int64_t> args;
  std::string name;
  IterationCount iterations = 0;  // found by the first repetition
};

// Arguments "8, 2" with the single argument name "n" turn BM_X into "BM_X/n:8/2"; a fixed count of
// 100 then adds "/iterations:100". The filter is matched against this whole text.
std::string instanceName(const internal::Benchmark& b, const std::vector<std::int64_t>& args) {
  std::string name = b.name_;
  for (std::size_t i = 0; i < args.size(); ++i) {
    name += "/";
    if (i < b.argNames_.size() && !b.argNames_[i].empty()) name += b.argNames_[i] + ":";
    name += std::to_string(args[i]);
  }
  if (b.iterations_ > 0) name += "/iterations:" + std::to_string(b.iterations_);
  return name;
}

std::vector<Instance> instances() {
  std::vector<Instance> out;
  const std::regex filter(gOptions.filter);
  for (internal::Benchmark* b : registered()) {
    std::vector<std::vector<std::int64_t>> lists = b->args_;
    // A benchmark registered without arguments still runs once, with an empty list.
    if (lists.empty()) lists.push_back({});
    for (const std::vector<std::int64_t>& args : lists) {
      Instance i{b, args, instanceName(*b, args)};
      // The search accepts a match anywhere in the name, so a filter for one exact name needs its
      // own anchors.
      if (std::regex_search(i.name, filter)) out.push_back(i);
    }
  }
  return out;
}

// Runs one repetition: the first grows the iteration count (at most tenfold
// a step) until a run fills the minimum time.
Run runOnce(Instance& instance, int repetition) {
  const internal::Benchmark& b = *instance.benchmark;
  // A fixed count comes first, then the count an earlier repetition found; otherwise the search
  // starts at one iteration.
  IterationCount n = b.iterations_ > 0         ? b.iterations_
                     : instance.iterations > 0 ? instance.iterations
                                               : 1;
  for (;;) {
    // Each attempt gets a new State, so time, counters and errors from shorter attempts don't
    // reach the result.
    State state(instance.args, n);
    b.function_(state);
    // A count that is already known is run once and accepted, even if it falls short of the
    // minimum time.
    const bool settled = b.iterations_ > 0 || instance.iterations > 0;
    if (state.failed() || settled || state.seconds() >= gOptions.minTime || n >= 1000000000) {
      // A failed run leaves the count unset, so the next repetition searches again.
      if (!state.failed()) instance.iterations = n;
      return Run{instance.name, repetition,    n, state.seconds(), b.unit_, state.failed(),
                 state.error(), state.counters};
    }
    // Aims 40% past the minimum so that the next run is likely to be the last. With a minimum of
    // 0.5 s, 1000 iterations in 0.1 s give a factor of 7, hence 7000 iterations.
    double grow = state.seconds() > 0 ? gOptions.minTime * 1.4 / state.seconds() : 10;
    grow = std::min(grow, 10.0);
    // The n + 1 keeps the search moving when the product rounds down: one iteration of 0.4 s gives
    // a factor of 1.75, which truncates to 1, so 2 is used.
    n = std::max(n + 1, static_cast<IterationCount>(static_cast<double>(n) * grow));
  }
}

double inUnit(double seconds, TimeUnit unit) {
  return seconds * (unit == kNanosecond ? 1e9 : unit == kMicrosecond ? 1e6 : 1e3);
}

const char* unitName(TimeUnit unit) {
  return unit == kNanosecond ? "ns" : unit == kMicrosecond ? "us" : "ms";
}

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
      continue;
    }
    out += c;
  }
  return out + "\"";
}

}  // namespace

State::State(const std::vector<std::int64_t>& ranges, IterationCount iterations)
    : ranges_(ranges), iterations_(iterations) {}

// The clock is read after any setup the body did before its loop, which therefore isn't timed.
// After a failure the loop gets zero iterations and the clock stays off.
State::Iterator State::begin() {
  if (failed_) return Iterator(this, 0);
  running_ = true;
  started_ = nowTicks();
  return Iterator(this, iterations_);
}

// Adds the span since the last start. The running_ check keeps a pause from being counted when the
// loop ends while the clock is already stopped.
void State::stopTimer() {
  if (running_) seconds_ += static_cast<double>(nowTicks() - started_) / ticksPerSecond();
  running_ = false;
}

void State::PauseTiming() {
  stopTimer();
}

// Belongs after PauseTiming: it overwrites started_, so on a running clock the time since the last
// start would be lost.
void State::ResumeTiming() {
  running_ = true;
  started_ = nowTicks();
}

// Only marks the run. A loop already under way keeps its remaining iterations unless the body
// leaves it.
void State::SkipWithError(const char* message) {
  failed_ = true;
  error_ = message;
}

namespace internal {

Benchmark* Benchmark::Arg(std::int64_t x) {
  args_.push_back({x});
  return this;
}

Benchmark* Benchmark::Args(const std::vector<std::int64_t>& args) {
  args_.push_back(args);
  return this;
}

// The last list varies fastest: {1, 2} and {8, 9} give 1/8, 1/9, 2/8, 2/9. The product starts with
// one empty head, as without it nothing could be extended; an empty inner list adds no arguments.
Benchmark* Benchmark::ArgsProduct(const std::vector<std::vector<std::int64_t>>& lists) {
  std::vector<std::vector<std::int64_t>> product = {{}};
  for (const std::vector<std::int64_t>& list : lists) {
    std::vector<std::vector<std::int64_t>> longer;
    for (const std::vector<std::int64_t>& head : product)
      for (std::int64_t v : list) {
        longer.push_back(head);
        longer.back().push_back(v);
      }
    product = longer;
  }
  args_.insert(args_.end(), product.begin(), product.end());
  return this;
}

// Both ends are included; a first above last adds nothing.
Benchmark* Benchmark::DenseRange(std::int64_t first, std::int64_t last) {
  for (std::int64_t v = first; v <= last; ++v) Arg(v);
  return this;
}

Benchmark* Benchmark::ArgName(const std::string& name) {
  argNames_ = {name};
  return this;
}

Benchmark* Benchmark::ArgNames(const std::vector<std::string>& names) {
  argNames_ = names;
  return this;
}

Benchmark* Benchmark::Apply(void (*custom)(Benchmark*)) {
  custom(this);
  return this;
}

Benchmark* Benchmark::Iterations(IterationCount n) {
  iterations_ = n;
  return this;
}

Benchmark* Benchmark::Unit(TimeUnit unit) {
  unit_ = unit;
  return this;
}

// Returns the same pointer so that settings can be chained after registration; they still take
// effect because the list holds the pointer, not a copy.
Benchmark* Register(Benchmark* benchmark) {
  registered().push_back(benchmark);
  return benchmark;
}

}  // namespace internal

void ConsoleReporter::report(const std::vector<Run>& runs) {
  for (const Run& r : runs) {
    char line[512];
    if (r.failed)
      std::snprintf(line, sizeof line, "%-44s ERROR: %s\n", r.name.c_str(), r.error.c_str());
    else
      std::snprintf(line, sizeof line, "%-44s %12.2f %s %12lld\n", r.name.c_str(),
                    inUnit(r.seconds, r.unit) / static_cast<double>(r.iterations), unitName(r.unit),
                    static_cast<long long>(r.iterations));
    *out_ << line;
  }
  out_->flush();
}

// The harness measures elapsed time only, so one figure per iteration fills both time fields.
// Failed runs keep these fields and gain the error ones.
void JSONReporter::report(const std::vector<Run>& runs) {
  *out_ << "{\n \"context\": {\"executable\": " << quoted(gOptions.executable)
        << ", \"library\": \"kxdll_bench's own timing harness (bench/timing)\""
        << ", \"repetitions\": " << gOptions.repetitions << "},\n \"benchmarks\": [";
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Run& r = runs[i];
    const double each =
        r.iterations > 0 ? inUnit(r.seconds, r.unit) / static_cast<double>(r.iterations) : 0;
    char times[160];
    std::snprintf(times, sizeof times, "\"real_time\": %.6g, \"cpu_time\": %.6g", each, each);
    *out_ << (i ? ",\n  {" : "\n  {") << "\"name\": " << quoted(r.name)
          << ", \"run_name\": " << quoted(r.name) << ", \"run_type\": \"iteration\""
          << ", \"repetitions\": " << gOptions.repetitions
          << ", \"repetition_index\": " << r.repetition << ", \"iterations\": " << r.iterations
          << ", " << times << ", \"time_unit\": \"" << unitName(r.unit) << "\"";
    if (r.failed) *out_ << ", \"error_occurred\": true, \"error_message\": " << quoted(r.error);
    for (const auto& c : r.counters) *out_ << ", " << quoted(c.first) << ": " << c.second;
    *out_ << "}";
  }
  *out_ << "\n ]\n}\n";
  out_->flush();
}

// Unknown arguments move down in order behind the program name. The write position never passes
// the read position, so no argument is lost before it is looked at.
void Initialize(int* argc, char** argv) {
  gOptions.executable = argv[0];
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    const char* a = argv[i];
    // Needs "=" directly after the flag and returns the text behind it; a bare flag gives null
    // and, unless it is the list flag, stays in argv.
    auto value = [&](const char* flag) -> const char* {
      const std::size_t n = std::strlen(flag);
      return std::strncmp(a, flag, n) == 0 && a[n] == '=' ? a + n + 1 : nullptr;
    };
    if (const char* v = value("--benchmark_filter"))
      gOptions.filter = v;
    else if (const char* v = value("--benchmark_min_time"))
      gOptions.minTime = std::atof(v);
    else if (const char* v = value("--benchmark_repetitions"))
      gOptions.repetitions = std::max(1, std::atoi(v));
    else if (const char* v = value("--benchmark_enable_random_interleaving"))
      gOptions.interleave = std::strcmp(v, "true") == 0;
    else if (value("--benchmark_format") != nullptr)
      continue;  // the caller reads it
    else if (std::strcmp(a, "--benchmark_list_tests") == 0 ||
             std::strcmp(a, "--benchmark_list_tests=true") == 0)
      gOptions.list = true;
    else
      argv[kept++] = argv[i];
  }
  *argc = kept;
}

// Meant to follow Initialize, which leaves just the unknown arguments behind the program.
bool ReportUnrecognizedArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    std::fprintf(stderr, "%s: unknown argument %s\n", argv[0], argv[i]);
  return argc > 1;
}

// Listing returns before anything is timed and leaves the reporter alone. Otherwise the reporter
// gets all runs at once, in the order they ran.
std::size_t RunSpecifiedBenchmarks(BenchmarkReporter* reporter) {
  std::vector<Instance> all = instances();
  if (gOptions.list) {
    std::string names;
    for (const Instance& i : all) names += i.name + "\n";
    std::fputs(names.c_str(), stdout);
    std::fflush(stdout);
    return all.size();
  }
  // Every repetition of every benchmark, in random order when asked.
  std::vector<std::pair<std::size_t, int>> order;
  for (int r = 0; r < gOptions.repetitions; ++r)
    for (std::size_t i = 0; i < all.size(); ++i) order.emplace_back(i, r);
  if (gOptions.interleave) {
    std::mt19937 random(static_cast<std::mt19937::result_type>(nowTicks()));
    // Each benchmark's first repetition, which finds its iteration count,
    // stays first among its own.
    std::shuffle(order.begin(), order.end(), random);
    // Numbers are dealt out anew in shuffled order: (0,1), (1,0), (0,0) becomes (0,0), (1,0),
    // (0,1).
    std::vector<int> seen(all.size(), 0);
    for (auto& o : order) o.second = seen[o.first]++;
  } else {
    // Groups the runs by benchmark; stability keeps each one's repetitions ascending.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  std::vector<Run> runs;
  // The instance is passed by reference, which is how the count found by one repetition reaches
  // the next.
  for (const auto& o : order) runs.push_back(runOnce(all[o.first], o.second));
  reporter->report(runs);
  return runs.size();
}

}  // namespace benchmark
