// A small timing harness with the part of Google Benchmark's interface that
// kxdll_bench uses, for the cross build only: the DLL's compiler (mingw-w64
// in its win32 thread flavour) has no std::thread or std::mutex, which
// Google Benchmark cannot do without. The benchmarks compile unchanged
// against it; its JSON report has the fields bench/ratios.py reads.
#ifndef KXDLL_BENCH_TIMING_BENCHMARK_H
#define KXDLL_BENCH_TIMING_BENCHMARK_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace benchmark {

using IterationCount = std::int64_t;
enum TimeUnit { kNanosecond, kMicrosecond, kMillisecond };
enum BigO { oNone, o1, oN };

// Keeps value (and everything it points to) as if read and written here.
template <class T>
inline __attribute__((always_inline)) void DoNotOptimize(T const& value) {
  asm volatile("" : : "r,m"(value) : "memory");
}
template <class T>
inline __attribute__((always_inline)) void DoNotOptimize(T& value) {
  asm volatile("" : "+m,r"(value) : : "memory");
}
inline __attribute__((always_inline)) void ClobberMemory() {
  std::atomic_signal_fence(std::memory_order_acq_rel);
}

class State {
 public:
  // The loop variable; the attribute keeps an unused one from warning.
  struct __attribute__((unused)) Value {};
  // The timed loop: the clock runs from begin() to the last comparison.
  class Iterator {
   public:
    Iterator(State* state, IterationCount left) : state_(state), left_(left) {}
    bool operator!=(const Iterator&) {
      if (left_ != 0) {
        --left_;
        return true;
      }
      state_->stopTimer();
      return false;
    }
    void operator++() {}
    Value operator*() const { return Value(); }

   private:
    State* state_;
    IterationCount left_;
  };

  State(const std::vector<std::int64_t>& ranges, IterationCount iterations);
  Iterator begin();
  Iterator end() { return Iterator(this, 0); }

  std::int64_t range(std::size_t i = 0) const { return ranges_[i]; }
  IterationCount iterations() const { return iterations_; }
  void SkipWithError(const char* message);
  void PauseTiming();
  void ResumeTiming();
  void SetItemsProcessed(std::int64_t items) { items_ = items; }
  void SetComplexityN(std::int64_t) {}

  std::map<std::string, double> counters;

  // For the runner.
  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }
  double seconds() const { return seconds_; }
  std::int64_t items() const { return items_; }

 private:
  void stopTimer();
  std::vector<std::int64_t> ranges_;
  IterationCount iterations_;
  bool failed_ = false;
  bool running_ = false;
  std::string error_;
  std::uint64_t started_ = 0;
  double seconds_ = 0;
  std::int64_t items_ = 0;
};

namespace internal {

// One registered benchmark and the argument lists it runs with.
class Benchmark {
 public:
  Benchmark(const char* name, void (*function)(State&)) : name_(name), function_(function) {}
  Benchmark* Arg(std::int64_t x);
  Benchmark* Args(const std::vector<std::int64_t>& args);
  Benchmark* ArgsProduct(const std::vector<std::vector<std::int64_t>>& lists);
  Benchmark* DenseRange(std::int64_t first, std::int64_t last);
  Benchmark* ArgName(const std::string& name);
  Benchmark* ArgNames(const std::vector<std::string>& names);
  Benchmark* Apply(void (*custom)(Benchmark*));
  Benchmark* Iterations(IterationCount n);
  Benchmark* Unit(TimeUnit unit);
  Benchmark* Complexity(BigO) { return this; }

  // For the runner.
  std::string name_;
  void (*function_)(State&);
  std::vector<std::vector<std::int64_t>> args_;
  std::vector<std::string> argNames_;
  IterationCount iterations_ = 0;
  TimeUnit unit_ = kNanosecond;
};

Benchmark* Register(Benchmark* benchmark);

}  // namespace internal

// What one repetition of one benchmark gave.
struct Run {
  std::string name;
  int repetition;
  IterationCount iterations;
  double seconds;  // for all iterations
  TimeUnit unit;
  bool failed;
  std::string error;
  std::map<std::string, double> counters;
};

class BenchmarkReporter {
 public:
  virtual ~BenchmarkReporter() = default;
  void SetOutputStream(std::ostream* out) { out_ = out; }
  void SetErrorStream(std::ostream* err) { err_ = err; }
  virtual void report(const std::vector<Run>& runs) = 0;

 protected:
  std::ostream* out_ = nullptr;
  std::ostream* err_ = nullptr;
};

class ConsoleReporter : public BenchmarkReporter {
 public:
  void report(const std::vector<Run>& runs) override;
};

class JSONReporter : public BenchmarkReporter {
 public:
  void report(const std::vector<Run>& runs) override;
};

// --benchmark_filter, _min_time, _repetitions, _format,
// _enable_random_interleaving and _list_tests are taken out of argv.
void Initialize(int* argc, char** argv);
// True, after saying so, when argv holds anything besides the program.
bool ReportUnrecognizedArguments(int argc, char** argv);
std::size_t RunSpecifiedBenchmarks(BenchmarkReporter* reporter);
inline void Shutdown() {}

}  // namespace benchmark

#define KXBENCH_CONCAT_(a, b) a##b
#define KXBENCH_CONCAT(a, b) KXBENCH_CONCAT_(a, b)
#define BENCHMARK(function)                                                                   \
  static ::benchmark::internal::Benchmark* KXBENCH_CONCAT(kxbenchRegistered,                  \
                                                          __LINE__) __attribute__((unused)) = \
      ::benchmark::internal::Register(new ::benchmark::internal::Benchmark(#function, function))

#endif
