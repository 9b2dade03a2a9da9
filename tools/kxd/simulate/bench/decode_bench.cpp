// Splitting and decoding random bytes, as a flood on the line would bring
// them, for every model of the compiled samples: with the device's own
// address, and taking every address (which tries each one a frame may
// carry). The bytes a second figure is the one to hold against line speed.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>

#include "instance/model_instance.h"
#include "kxdll/kxdll.h"
#include "simulate/decoder.h"
#include "simulate/splitter.h"

namespace {

constexpr std::size_t kStreamBytes = 64 * 1024;
constexpr std::size_t kReadBytes = 4096;  // what one read of the line brings

const std::vector<std::uint8_t>& randomStream() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::mt19937 random(20261225);
    std::vector<std::uint8_t> b(kStreamBytes);
    for (std::uint8_t& x : b) x = static_cast<std::uint8_t>(random());
    return b;
  }();
  return bytes;
}

void splitRandomBytes(benchmark::State& state, const std::string& directory,
                      const std::string& model, std::optional<std::int32_t> address) {
  std::unique_ptr<kxd::ModelInstance> instance;
  try {
    instance = kxd::ModelInstance::open(kxd::linkedInEntryPoints(), directory, model, "", {});
  } catch (const kxd::InputError& e) {
    state.SkipWithError(e.what());
    return;
  }
  const kxsim::FrameDecoder decoder(instance->store(), address);
  const std::vector<std::uint8_t>& stream = randomStream();
  std::size_t items = 0;
  for (auto _ : state) {
    kxsim::FrameSplitter splitter(decoder);
    for (std::size_t at = 0; at < stream.size(); at += kReadBytes) {
      splitter.feed(stream.data() + at, std::min(kReadBytes, stream.size() - at));
      items += splitter.take(false).size();
    }
    items += splitter.take(true).size();
  }
  benchmark::DoNotOptimize(items);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string directory = KXD_SAMPLE_DESCRIPTORS_DIR;
  if (std::filesystem::is_directory(directory))
    for (const char** n = kxdll_getModelList(directory.c_str()); *n != nullptr; ++n) {
      const std::string model = *n;
      benchmark::RegisterBenchmark(("split/" + model + "/address 1").c_str(), splitRandomBytes,
                                   directory, model, std::optional<std::int32_t>(1))
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("split/" + model + "/any address").c_str(), splitRandomBytes,
                                   directory, model, std::optional<std::int32_t>())
          ->Unit(benchmark::kMillisecond);
    }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
