// From a ContinuousMove or Stop request's first byte sent to the last byte
// of its frame read on the device's end of the line, one camera, with no
// login and with a UsernameToken digest. Each iteration times one request
// and sends the other untimed, so every move is stopped and every stop
// follows a move. Median and 99th percentile are our own counters over the
// iterations of one run (nearest rank), not Google Benchmark's statistics,
// which are over repetitions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench_host.h"
#include "benchmarks.h"
#include "http_client.h"
#include "instance/model_instance.h"
#include "kxdll/kxdll.h"

namespace kxd::onvif::bench {

namespace {

using Clock = DevicePeer::Clock;

// Requests timed per run. Each iteration logs in twice, and a camera keeps
// every nonce for the Created window (up to 8192 of them): 2,000 stays
// well inside that, and still puts 20 samples above the 99th percentile.
constexpr std::int64_t kIterations = 2000;
// Untimed pairs first: connections, caches and the allocator settle.
constexpr int kWarmUpPairs = 50;
// A frame comes within a millisecond; past this the run has failed.
constexpr std::chrono::milliseconds kFrameTimeout{2000};

constexpr double kPan = 0.5;  // speed 50 on the driver's scale

const Login kLogin{"operator", "bench-Password-1"};

// The frames the driver makes for a move and for a full stop of the
// camera at address 1, made here by an instance of our own.
struct ExpectedFrames {
  std::vector<std::uint8_t> move, stop;
};

std::vector<std::uint8_t>* captured = nullptr;

void KXDLL_CALL capture(std::uint32_t, unsigned char* frame, int length) {
  captured->insert(captured->end(), frame, frame + length);
}

void KXDLL_CALL ignore(std::uint32_t, const char*, const char*) {}

std::optional<ExpectedFrames> expectedFrames(const std::string& directory, std::string* error) {
  std::unique_ptr<kxd::ModelInstance> model;
  try {
    model = kxd::ModelInstance::open(kxd::linkedInEntryPoints(), directory, kModel,
                                     kxd::parameterText("", 1), {0, capture, ignore});
  } catch (const kxd::InputError& e) {
    *error = e.what();
    return std::nullopt;
  }
  ExpectedFrames frames;
  captured = &frames.move;
  kxdll_movePtz(model->instance(), static_cast<int>(std::lround(kPan * 100)), 0, 0);
  captured = &frames.stop;
  kxdll_movePtz(model->instance(), 0, 0, 0);
  captured = nullptr;
  if (frames.move.empty() || frames.stop.empty()) {
    *error = std::string(kModel) + " made no move or stop frame";
    return std::nullopt;
  }
  return frames;
}

enum class Timed { Move, Stop };

struct Sample {
  double frameMicros = 0;  // request sent to frame read
  double replyMicros = 0;  // request sent to answer read
};

double micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

// One request and its frame; false, and why, when either fails.
bool exchange(HttpClient& client, DevicePeer& device, const std::string& body,
              const std::vector<std::uint8_t>& frame, Sample* sample, std::string* error) {
  const Clock::time_point sent = Clock::now();
  if (!client.send(kPtzPath, body, error)) return false;
  std::optional<Clock::time_point> arrived = device.awaitFrame(frame, kFrameTimeout, error);
  HttpReply reply;
  std::string replyError;
  const bool answered = client.receive(&reply, &replyError);
  const Clock::time_point done = Clock::now();
  if (!arrived) {
    if (answered) *error += "; the answer was " + std::to_string(reply.status) + ": " + reply.body;
    return false;
  }
  if (!answered || reply.status != 200) {
    *error = answered ? "answer " + std::to_string(reply.status) + ": " + reply.body : replyError;
    return false;
  }
  sample->frameMicros = micros(*arrived - sent);
  sample->replyMicros = micros(done - sent);
  return true;
}

// Nearest rank: the smallest sample with at least p of them at or below.
double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  std::size_t rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size())));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

void requestToFrame(benchmark::State& state, const std::string& directory, Timed timed,
                    bool login) {
  std::string error;
  std::optional<ExpectedFrames> frames = expectedFrames(directory, &error);
  BenchHost host;
  BenchHostOptions options;
  options.directory = directory;
  options.cameras = 1;
  if (login) options.login = kLogin;
  if (!frames || !host.open(options, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::optional<Login> credentials = options.login;
  HttpClient client(host.port(0));
  // One move and its stop; the timed one's sample in *sample.
  auto pair = [&](Sample* sample) {
    const std::string move = continuousMoveRequest(kPan, 0, credentials);
    const std::string stop = stopRequest(credentials);
    Sample untimed;
    return exchange(client, host.device(), move, frames->move,
                    timed == Timed::Move ? sample : &untimed, &error) &&
           exchange(client, host.device(), stop, frames->stop,
                    timed == Timed::Stop ? sample : &untimed, &error);
  };
  Sample sample;
  for (int i = 0; i < kWarmUpPairs; ++i)
    if (!pair(&sample)) {
      state.SkipWithError(error.c_str());
      return;
    }
  std::vector<double> frameTimes, replyTimes;
  frameTimes.reserve(kIterations);
  replyTimes.reserve(kIterations);
  for (auto _ : state) {
    if (!pair(&sample)) {
      state.SkipWithError(error.c_str());
      break;
    }
    state.SetIterationTime(sample.frameMicros / 1e6);
    frameTimes.push_back(sample.frameMicros);
    replyTimes.push_back(sample.replyMicros);
  }
  if (frameTimes.empty()) return;
  state.counters["median_us"] = percentile(frameTimes, 0.5);
  state.counters["p99_us"] = percentile(frameTimes, 0.99);
  state.counters["reply_median_us"] = percentile(replyTimes, 0.5);
  state.counters["connections"] = static_cast<double>(client.connectionsOpened());
  state.SetLabel("own HTTP/1.1 client, keep-alive");
}

}  // namespace

void registerLatencyBenchmarks(const std::string& directory) {
  for (bool login : {false, true})
    for (Timed timed : {Timed::Move, Timed::Stop}) {
      const std::string name = std::string("onvif/") +
                               (timed == Timed::Move ? "ContinuousMove" : "Stop") + "/" +
                               (login ? "UsernameToken digest" : "no login");
      benchmark::RegisterBenchmark(name.c_str(), requestToFrame, directory, timed, login)
          ->UseManualTime()
          ->Iterations(kIterations)
          ->Unit(benchmark::kMicrosecond);
    }
}

}  // namespace kxd::onvif::bench
