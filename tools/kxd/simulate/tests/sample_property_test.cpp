// Every shipped sample (and every test fixture), every call it serves: the frames that the library
// sends through its public entry points (kxdll_init, kxdll_execute,
// kxdll_movePtz, kxdll_handleEvent) decode back to the call that made them.
// A decoded call must give exactly the same frame again; it must be the
// very call unless another argument gives that frame too, and a move's
// speed on each axis must lie in the original's quantisation step (the
// speeds that, with the other axes as they were, give the same frame).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>

#include "descriptor/store.h"
#include "fixture.h"
#include "simulate/address_field.h"
#include "simulate/decoder.h"

namespace {

using kxsim::Call;
using kxsim::Decoding;
using Frames = std::vector<kxd::Bytes>;

std::map<std::uint32_t, Frames>& recorded() {
  static std::map<std::uint32_t, Frames> frames;
  return frames;
}

extern "C" void recordFrame(std::uint32_t context, unsigned char* frame, int length) {
  recorded()[context].emplace_back(frame, frame + length);
}

extern "C" void ignoreValue(std::uint32_t, const char*, const char*) {}

struct Model {
  std::string directory;
  std::string name;
};

void PrintTo(const Model& model, std::ostream* out) {
  *out << "'" << model.name << "' in " << model.directory;
}

std::vector<Model> modelsIn(const std::string& directory) {
  std::vector<Model> models;
  if (!std::filesystem::is_directory(directory)) return models;
  for (const char** n = kxdll_getModelList(directory.c_str()); *n != nullptr; ++n)
    models.push_back({directory, *n});
  return models;
}

// One instance of the model, sending into its own recording.
class Host {
 public:
  Host(const Model& model, std::optional<std::int32_t> address, std::uint32_t context)
      : context_(context) {
    std::string error;
    instance_ = kxsimtest::openModel(model.directory, model.name, address,
                                     {context, recordFrame, ignoreValue}, &error);
    EXPECT_NE(instance_, nullptr) << error;
  }

  Frames send(const Call& call) {
    recorded()[context_].clear();
    if (call.isMove())
      kxdll_movePtz(instance_->instance(), call.pan, call.tilt, call.zoom);
    else
      kxdll_execute(instance_->instance(), call.code, call.argument);
    return recorded()[context_];
  }
  Frames event(const std::string& id, const std::string& value) {
    recorded()[context_].clear();
    kxdll_handleEvent(instance_->instance(), id.c_str(), value.c_str());
    return recorded()[context_];
  }
  DriverInstance* instance() const { return instance_->instance(); }
  const DescriptorStore* store() const { return instance_->store(); }

 private:
  std::uint32_t context_;
  std::unique_ptr<kxd::ModelInstance> instance_;
};

std::string describe(const Call& call, const kxd::Bytes& frame, const Decoding& d) {
  std::string s = kxsim::formatCall(call) + " sent " + kxd::formatHex(frame) + ", decoded " +
                  kxsim::statusName(d.status) + ":";
  for (const Call& c : d.calls) s += " [" + kxsim::formatCall(c) + "]";
  return s;
}

class SampleFrames : public ::testing::TestWithParam<Model> {
 protected:
  Host& hostAt(std::optional<std::int32_t> address) {
    auto it = hosts_.find(address);
    if (it == hosts_.end())
      it = hosts_
               .emplace(address,
                        std::make_unique<Host>(GetParam(), address,
                                               1000 + static_cast<std::uint32_t>(hosts_.size())))
               .first;
    return *it->second;
  }

  // The frame the original call sent, decoded by decoder, checked against
  // the reference host (the same model and address).
  void check(const Call& call, const kxd::Bytes& frame, const kxsim::FrameDecoder& decoder,
             Host& reference, std::optional<std::int32_t> address) {
    const Decoding d = decoder.decode(frame);
    const std::string what = describe(call, frame, d);
    // The call is what sends this frame (for panel events: the command
    // the event stands for).
    ASSERT_EQ(reference.send(call), Frames{frame}) << what;
    ASSERT_EQ(d.status, Decoding::Status::ok) << what;
    if (address && kxsim::AddressField(reference.store()).present()) {
      EXPECT_EQ(d.address, address) << what;
    }
    // Sent to the address the frame was read as, every call gives it.
    Host& atDecoded = hostAt(d.address);
    for (const Call& c : d.calls) {
      EXPECT_EQ(atDecoded.send(c), Frames{frame}) << what << ": " << kxsim::formatCall(c);
    }
    if (call.isMove()) {
      checkMove(call, frame, d, reference, what);
      return;
    }
    // The rest asks the host that sent the frame, at its own address.
    // The very call, unless other arguments give the same frame.
    bool aliased = false;
    for (int a = -300; a <= 300 && !aliased; ++a)
      aliased = a != call.argument && reference.send(Call::command(call.code, a)) == Frames{frame};
    bool found = false;
    for (const Call& c : d.calls)
      found =
          found || (!c.isMove() && c.code == call.code && (aliased || c.argument == call.argument));
    EXPECT_TRUE(found) << what;
  }

  void checkMove(const Call& call, const kxd::Bytes& frame, const Decoding& d, Host& reference,
                 const std::string& what) {
    const Call* move = nullptr;
    for (const Call& c : d.calls)
      if (c.isMove()) move = &c;
    // A ready-made move frame may also be a speed command's; a move is
    // among the calls all the same.
    ASSERT_NE(move, nullptr) << what;
    // A stepped device moves only the axis of the largest magnitude (zoom
    // wins a tie, then pan): the steps are then those of that axis alone.
    Call dominant = Call::move(0, 0, 0);
    const int p = std::abs(call.pan), t = std::abs(call.tilt), z = std::abs(call.zoom);
    if (z >= p && z >= t)
      dominant.zoom = call.zoom;
    else if (p >= t)
      dominant.pan = call.pan;
    else
      dominant.tilt = call.tilt;
    const bool stepped = dominant != call && reference.send(dominant) == Frames{frame};
    static const char* const kAxes[] = {"pan", "tilt", "zoom"};
    for (int axis = 0; axis < 3; ++axis) {
      const int speed = axisOf(*move, axis);
      EXPECT_TRUE(inStep(call, axis, speed, frame, reference) ||
                  (stepped && inStep(dominant, axis, speed, frame, reference)))
          << what << ": " << kAxes[axis] << " " << speed << " is not in the step of "
          << axisOf(call, axis);
    }
  }

  static int& axisOf(Call& c, int axis) { return axis == 0 ? c.pan : axis == 1 ? c.tilt : c.zoom; }
  static int axisOf(const Call& c, int axis) { return axisOf(const_cast<Call&>(c), axis); }

  // Whether speed, put on one axis of the original move, gives the same
  // frame. When it gives none at all (a zero pan and tilt switch a move to
  // the speed tables), it passes only if that axis says nothing: every
  // speed on it that gives a frame gives this one.
  static bool inStep(const Call& original, int axis, int speed, const kxd::Bytes& frame,
                     Host& reference) {
    Call probe = original;
    axisOf(probe, axis) = speed;
    const Frames sent = reference.send(probe);
    if (!sent.empty()) return sent == Frames{frame};
    for (int s = -150; s <= 150; ++s) {
      axisOf(probe, axis) = s;
      const Frames other = reference.send(probe);
      if (!other.empty() && other != Frames{frame}) return false;
    }
    return true;
  }

  // Every button and value element of the panel, pressed and released
  // through kxdll_handleEvent: button N sends command 104 N (its release
  // 104 N + 1), element ind-K command K with the value.
  void checkPanelEvents(Host& host, const kxsim::FrameDecoder& decoder, Host& reference,
                        std::optional<std::int32_t> address) {
    const std::string document = kxdll_getCapabilities(host.instance());
    const std::regex idPattern("id='([^']*)'");
    for (auto it = std::sregex_iterator(document.begin(), document.end(), idPattern);
         it != std::sregex_iterator(); ++it) {
      const std::string id = (*it)[1];
      std::smatch m;
      std::vector<std::pair<std::string, Call>> expected;  // value, call
      if (std::regex_match(id, m, std::regex("(\\d+):(\\d+)"))) {
        const int n = std::stoi(m[1]);
        expected.push_back({"1", Call::command(104, n)});
        if (std::stoi(m[2]) == 2) expected.push_back({"release", Call::command(104, n + 1)});
      } else if (std::regex_match(id, m, std::regex("ind-(\\d+)"))) {
        for (int v : {1, 5})
          expected.push_back({std::to_string(v), Call::command(std::stoi(m[1]), v)});
      }
      for (const auto& [value, call] : expected) {
        SCOPED_TRACE("event " + id + " " + value);
        const Frames frames = host.event(id, value);
        if (frames.empty()) continue;  // an empty button record sends nothing
        ASSERT_EQ(frames.size(), 1u);
        check(call, frames.front(), decoder, reference, address);
      }
    }
  }

  std::map<std::optional<std::int32_t>, std::unique_ptr<Host>> hosts_;
};

std::vector<Call> commandCalls(const DescriptorStore* store) {
  std::vector<Call> calls;
  for (int code : {3, 101, 102, 103, 104}) {
    const int count = kx::countRecords(store, code);
    for (int a = -1; a < count + 3; ++a) calls.push_back(Call::command(code, a));
    calls.push_back(Call::command(code, count + 9));
  }
  for (int code = 16; code <= 31; ++code)
    for (int s : {-128, -100, -60, -10, -1, 0, 1, 10, 60, 100, 127})
      calls.push_back(Call::command(code, s));
  for (int code = 32; code <= 47; ++code) {
    calls.push_back(Call::command(code, 0));
    calls.push_back(Call::command(code, 5));
  }
  for (int code = 64; code <= 79; ++code)
    for (int v : {0, 1, 2, 3, 7, 9, 12, 50, 99, 127, 200, 255})
      calls.push_back(Call::command(code, v));
  return calls;
}

std::vector<Call> moveCalls() {
  std::vector<Call> calls;
  const int panTilt[] = {-150, -100, -63, -50, -17, -1, 0, 1, 17, 50, 63, 100, 150};
  for (int pan : panTilt)
    for (int tilt : panTilt)
      for (int zoom : {-100, -50, -1, 0, 1, 50, 100}) calls.push_back(Call::move(pan, tilt, zoom));
  return calls;
}

TEST_P(SampleFrames, EveryCallAndPanelEventDecodesBackAtEveryAddressSetting) {
  // No address parameter, decoded without one; address 1 decoded as the
  // device's own; address 2 read back from the frames.
  const struct {
    std::optional<std::int32_t> address;
    std::optional<std::int32_t> configured;
  } settings[] = {{std::nullopt, std::nullopt}, {1, 1}, {2, std::nullopt}};
  std::uint32_t context = 100;
  for (const auto& setting : settings) {
    SCOPED_TRACE("address " + (setting.address ? std::to_string(*setting.address) : "none"));
    Host host(GetParam(), setting.address, ++context);
    Host reference(GetParam(), setting.address, ++context);
    if (HasFatalFailure()) return;
    const kxsim::FrameDecoder decoder(host.store(), setting.configured);
    int served = 0;
    std::vector<Call> calls = commandCalls(host.store());
    const std::vector<Call> moves = moveCalls();
    calls.insert(calls.end(), moves.begin(), moves.end());
    for (const Call& call : calls) {
      const Frames frames = host.send(call);
      if (frames.empty()) continue;  // not served by this model
      ++served;
      ASSERT_EQ(frames.size(), 1u);
      check(call, frames.front(), decoder, reference, setting.address);
      if (HasFatalFailure()) return;
    }
    EXPECT_GT(served, 0) << "the model serves none of the calls";
    checkPanelEvents(host, decoder, reference, setting.address);
    if (HasFatalFailure()) return;
  }
}

std::string testName(const ::testing::TestParamInfo<Model>& info) {
  std::string name;
  for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name + "_" + std::to_string(info.index);
}

// Samples are written alongside this test: whichever the build compiled.
INSTANTIATE_TEST_SUITE_P(Samples, SampleFrames,
                         ::testing::ValuesIn(modelsIn(KXD_SAMPLE_DESCRIPTORS_DIR)), testName);
INSTANTIATE_TEST_SUITE_P(Fixtures, SampleFrames,
                         ::testing::ValuesIn(modelsIn(kxsimtest::fixtureDirectory())), testName);

TEST(Samples, AtLeastOneSampleIsThere) {
  EXPECT_FALSE(modelsIn(KXD_SAMPLE_DESCRIPTORS_DIR).empty())
      << "no models in " << KXD_SAMPLE_DESCRIPTORS_DIR;
}

}  // namespace
