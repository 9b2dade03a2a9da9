// Presets: tokens are preset numbers, SetPreset takes the lowest free one,
// the model's store, go-to and clear frames go out, and names and tokens
// live in the state file: read back by a camera opened again, shared by
// several cameras, never overwritten when it cannot be read, and never
// waited on: a FIFO in its place is refused at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "camera_test_support.h"
#include "onvif/camera/preset_state.h"

namespace kxd::onvif::testing {
namespace {

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

CameraOptions withState(const char* model, const std::string& file, const std::string& key) {
  CameraOptions o = sampleOptions(model, 1);
  o.stateFile = file;
  o.stateKey = key;
  return o;
}

std::vector<std::pair<std::string, std::string>> tokensAndNames(const Camera& camera) {
  std::vector<std::pair<std::string, std::string>> list;
  for (const Preset& p : camera.presets()) list.emplace_back(p.token, p.name);
  return list;
}

TEST(CameraPreset, SetGoToAndRemoveSendTheModelsFrames) {
  struct Case {
    const char* model;
    const char* store1;
    const char* store2;
    const char* go2;
    const char* clear1;
  } cases[] = {
      {"Pelco-D", "FF 01 00 03 00 01 05", "FF 01 00 03 00 02 06", "FF 01 00 07 00 02 0A",
       "FF 01 00 05 00 01 07"},
      // VISCA preset n is memory n - 1.
      {"VISCA", "81 01 04 3F 01 00 FF", "81 01 04 3F 01 01 FF", "81 01 04 3F 02 01 FF",
       "81 01 04 3F 00 00 FF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    FrameLog log;
    std::unique_ptr<Camera> camera = openCamera(c.model, log);
    ASSERT_TRUE(camera);
    std::string first, second;
    CameraResult r = camera->setPreset("", "", &first);
    EXPECT_TRUE(r) << r.message;
    EXPECT_EQ(r.driverCalls, "kxdll_execute(103, 1)");
    EXPECT_EQ(first, "1");
    ASSERT_TRUE(camera->setPreset("", "Gate", &second));
    EXPECT_EQ(second, "2");
    r = camera->gotoPreset("2");
    EXPECT_EQ(r.driverCalls, "kxdll_execute(102, 2)");
    r = camera->removePreset("1");
    EXPECT_EQ(r.driverCalls, "kxdll_execute(65, 1)");
    EXPECT_EQ(log.take(), (std::vector<std::string>{c.store1, c.store2, c.go2, c.clear1}));
    EXPECT_EQ(tokensAndNames(*camera),
              (std::vector<std::pair<std::string, std::string>>{{"2", "Gate"}}));
  }
}

TEST(CameraPreset, SetPresetTakesTheLowestFreeNumber) {
  FrameLog log;
  std::unique_ptr<Camera> camera = openCamera("Pelco-D", log);
  ASSERT_TRUE(camera);
  std::string token;
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(camera->setPreset("", "", &token));
  EXPECT_EQ(token, "4");
  ASSERT_TRUE(camera->removePreset("2"));
  ASSERT_TRUE(camera->setPreset("", "", &token));
  EXPECT_EQ(token, "2");
  ASSERT_TRUE(camera->setPreset("", "", &token));
  EXPECT_EQ(token, "5");
  EXPECT_EQ(tokensAndNames(*camera),
            (std::vector<std::pair<std::string, std::string>>{{"1", "Preset 1"},
                                                              {"2", "Preset 2"},
                                                              {"3", "Preset 3"},
                                                              {"4", "Preset 4"},
                                                              {"5", "Preset 5"}}));
}

TEST(CameraPreset, AStoredTokenStoresAgainAndRenames) {
  FrameLog log;
  std::unique_ptr<Camera> camera = openCamera("Pelco-D", log);
  ASSERT_TRUE(camera);
  std::string token;
  ASSERT_TRUE(camera->setPreset("", "Door", &token));
  ASSERT_TRUE(camera->setPreset("1", "", &token));  // no name: it keeps its own
  EXPECT_EQ(camera->presets().at(0).name, "Door");
  ASSERT_TRUE(camera->setPreset("1", "Yard", &token));
  EXPECT_EQ(token, "1");
  EXPECT_EQ(tokensAndNames(*camera),
            (std::vector<std::pair<std::string, std::string>>{{"1", "Yard"}}));
  EXPECT_EQ(log.take(), (std::vector<std::string>{"FF 01 00 03 00 01 05", "FF 01 00 03 00 01 05",
                                                  "FF 01 00 03 00 01 05"}));
}

TEST(CameraPreset, TheWholeRangeAndNoMore) {
  FrameLog log;
  std::unique_ptr<Camera> camera = openCamera("VISCA", log);
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->traits().presetCount(), 16);
  std::string token;
  for (int i = 1; i <= 16; ++i) ASSERT_TRUE(camera->setPreset("", "", &token)) << i;
  EXPECT_EQ(token, "16");
  EXPECT_EQ(log.take().back(), "81 01 04 3F 01 0F FF");  // memory F
  CameraResult r = camera->setPreset("", "", &token);
  EXPECT_EQ(r.error, CameraError::NoFreePreset);
  EXPECT_EQ(r.driverCalls, "");
  EXPECT_TRUE(log.take().empty());
  ASSERT_TRUE(camera->gotoPreset("16"));
}

TEST(CameraPreset, ABadTokenIsNoSuchPresetAndSendsNothing) {
  FrameLog log;
  std::unique_ptr<Camera> camera = openCamera("VISCA", log);
  ASSERT_TRUE(camera);
  std::string token;
  ASSERT_TRUE(camera->setPreset("", "", &token));  // preset 1 exists
  log.take();
  const char* tokens[] = {"",   "0",  "2",  "16",  "17",  "-1",         "+1",
                          "01", " 1", "1 ", "1.0", "abc", "99999999999"};
  for (const char* t : tokens) {
    SCOPED_TRACE(std::string("token '") + t + "'");
    EXPECT_EQ(camera->gotoPreset(t).error, CameraError::NoSuchPreset);
    EXPECT_EQ(camera->removePreset(t).error, CameraError::NoSuchPreset);
    // A token in the range names a preset SetPreset may store.
    const bool inRange = std::string(t) == "2" || std::string(t) == "16";
    if (*t != '\0' && !inRange) {
      EXPECT_EQ(camera->setPreset(t, "x", &token).error, CameraError::NoSuchPreset);
    }
  }
  EXPECT_TRUE(log.take().empty());
  EXPECT_EQ(camera->presets().size(), 1u);
}

// Clients may choose the token of a new preset (libonvif's SetPreset sends
// one): a number in the range is stored as that preset.
TEST(CameraPreset, SetPresetStoresATokenTheClientChose) {
  FrameLog log;
  std::unique_ptr<Camera> camera = openCamera("VISCA", log);
  ASSERT_TRUE(camera);
  std::string token;
  ASSERT_TRUE(camera->setPreset("4", "", &token));
  EXPECT_EQ(token, "4");
  EXPECT_EQ(log.take(), std::vector<std::string>{"81 01 04 3F 01 03 FF"});  // memory 3
  ASSERT_EQ(camera->presets().size(), 1u);
  EXPECT_EQ(camera->presets()[0].name, "Preset 4");
  ASSERT_TRUE(camera->setPreset("", "", &token));
  EXPECT_EQ(token, "1") << "the lowest free number";
}

TEST(CameraPreset, ModelsThatCannotMakePresets) {
  struct Case {
    const char* model;
    CameraError setWithoutToken;
  } cases[] = {
      {"Generic video multiplexer", CameraError::NotSupported},
      // Goes to presets, stores none: a client cannot make one.
      {"Pelco-D (basic)", CameraError::NotSupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    FrameLog log;
    std::unique_ptr<Camera> camera = openCamera(c.model, log);
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->traits().presetCount(), 0);
    std::string token;
    EXPECT_EQ(camera->setPreset("", "", &token).error, c.setWithoutToken);
    EXPECT_EQ(camera->setPreset("1", "", &token).error, c.setWithoutToken);
    EXPECT_EQ(camera->gotoPreset("1").error, CameraError::NoSuchPreset);
    EXPECT_EQ(camera->removePreset("1").error, CameraError::NoSuchPreset);
    EXPECT_TRUE(camera->presets().empty());
    EXPECT_TRUE(log.take().empty());
  }
}

TEST(CameraPreset, NamesAreBounded) {
  struct Case {
    const char* label;
    std::string name;
    bool taken;
  } cases[] = {
      {"65 bytes", std::string(65, 'n'), false},
      {"C0", "tab\there", false},
      {"DEL", "del\x7F", false},
      {"C1 CSI, U+009B", "red \xC2\x9Bm", false},
      {"C1, first", "\xC2\x80", false},
      {"C1, last", "x\xC2\x9F", false},
      {"64 bytes", std::string(64, 'n'), true},
      {"past C1: U+00A0", "no\xC2\xA0space", true},
      {"9B after another lead byte: U+00DB", "\xC3\x9B", true},
      {"arrow", "Tür \xE2\x86\x92 Hof", true},
  };
  FrameLog log;
  std::unique_ptr<Camera> camera = openCamera("Pelco-D", log);
  ASSERT_TRUE(camera);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string token;
    CameraResult r = camera->setPreset("", c.name, &token);
    EXPECT_EQ(r.error, c.taken ? CameraError::None : CameraError::BadArgument) << r.message;
    EXPECT_EQ(log.take().size(), c.taken ? 1u : 0u) << "nothing is sent for a refused name";
  }
}

TEST(CameraPreset, ARestartReadsThePresetsBack) {
  ScratchDirectory scratch;
  const std::string file = scratch.file("state.json");
  FrameLog log;
  {
    std::unique_ptr<Camera> camera = openCamera(withState("Pelco-D", file, "door"), log);
    ASSERT_TRUE(camera);
    std::string token;
    ASSERT_TRUE(camera->setPreset("", "Gate", &token));
    ASSERT_TRUE(camera->setPreset("", "", &token));
    ASSERT_TRUE(camera->setPreset("", "Dock \"3\"", &token));
    ASSERT_TRUE(camera->removePreset("2"));
  }
  std::unique_ptr<Camera> again = openCamera(withState("Pelco-D", file, "door"), log);
  ASSERT_TRUE(again);
  EXPECT_EQ(tokensAndNames(*again),
            (std::vector<std::pair<std::string, std::string>>{{"1", "Gate"}, {"3", "Dock \"3\""}}));
  log.take();
  ASSERT_TRUE(again->gotoPreset("3"));
  EXPECT_EQ(log.take(), std::vector<std::string>{"FF 01 00 07 00 03 0B"});
  EXPECT_EQ(again->gotoPreset("2").error, CameraError::NoSuchPreset);
  // Written whole, in place: no temporary file is left beside it.
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1u);
}

TEST(CameraPreset, CamerasShareOneStateFile) {
  ScratchDirectory scratch;
  const std::string file = scratch.file("state.json");
  writeFile(file, R"({"cameras": {"other": {"presets": []}}, "note": "kept"})");
  FrameLog log;
  constexpr int kEach = 12;
  {
    std::unique_ptr<Camera> dome = openCamera(withState("Pelco-D", file, "dome"), log);
    std::unique_ptr<Camera> desk = openCamera(withState("VISCA", file, "desk"), log);
    ASSERT_TRUE(dome && desk);
    // At once, from two threads: read-modify-write must lose nothing.
    auto fill = [](Camera* camera) {
      std::string token;
      for (int i = 0; i < kEach; ++i) EXPECT_TRUE(camera->setPreset("", "", &token));
    };
    std::thread a(fill, dome.get()), b(fill, desk.get());
    a.join();
    b.join();
  }
  std::unique_ptr<Camera> dome = openCamera(withState("Pelco-D", file, "dome"), log);
  std::unique_ptr<Camera> desk = openCamera(withState("VISCA", file, "desk"), log);
  std::unique_ptr<Camera> fresh = openCamera(withState("VISCA", file, "new"), log);
  ASSERT_TRUE(dome && desk && fresh);
  EXPECT_EQ(dome->presets().size(), static_cast<std::size_t>(kEach));
  EXPECT_EQ(desk->presets().size(), static_cast<std::size_t>(kEach));
  EXPECT_TRUE(fresh->presets().empty());
  nlohmann::json document = nlohmann::json::parse(contents(file));
  EXPECT_EQ(document.at("note"), "kept");
  EXPECT_TRUE(document.at("cameras").contains("other"));
  EXPECT_EQ(document.at("cameras").at("desk").at("presets").at(0),
            (nlohmann::json{{"token", "1"}, {"number", 1}, {"name", "Preset 1"}}));
}

TEST(CameraPreset, AStateFileThatCannotBeReadIsRefusedAndKept) {
  struct Case {
    const char* label;
    const char* text;
    const char* says;
  } cases[] = {
      {"not JSON", "{\"cameras\": {", "not JSON"},
      {"not an object", "[1, 2]", "not a JSON object"},
      {"cameras not an object", R"({"cameras": []})", "\"cameras\" is not an object"},
      {"no preset list", R"({"cameras": {"k": {"presets": 3}}})", "no \"presets\" list"},
      {"no name", R"({"cameras": {"k": {"presets": [{"token": "1", "number": 1}]}}})",
       "without a token, a number or a name"},
      {"token not its number",
       R"({"cameras": {"k": {"presets": [{"token": "1", "number": 2, "name": "x"}]}}})",
       "is not its number"},
      {"twice",
       R"({"cameras": {"k": {"presets": [{"token": "1", "number": 1, "name": "x"},
                                        {"token": "1", "number": 1, "name": "y"}]}}})",
       "listed twice"},
      {"beyond VISCA's presets",
       R"({"cameras": {"k": {"presets": [{"token": "17", "number": 17, "name": "x"}]}}})",
       "preset 17 is outside VISCA's presets 1 to 16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDirectory scratch;
    const std::string file = scratch.file("state.json");
    writeFile(file, c.text);
    FrameLog log;
    std::string error;
    EXPECT_FALSE(Camera::open(withState("VISCA", file, "k"), log.sink(), &error));
    EXPECT_NE(error.find(file), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(contents(file), c.text);
  }
}

TEST(CameraPreset, AStateFileThatIsADirectoryIsRefused) {
  ScratchDirectory scratch;
  FrameLog log;
  std::string error;
  EXPECT_FALSE(Camera::open(withState("VISCA", scratch.path(), "k"), log.sink(), &error));
  EXPECT_NE(error.find(scratch.path()), std::string::npos) << error;
}

// Opens fifo for writing and closes it at once: a reader stuck opening it
// goes on and reads nothing, so that a test that found a wait can end.
void releaseReaders(const std::string& fifo) {
  int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
}

// Whether work ended within the time; when not, fifo's readers are let go
// until it has, so that the test ends either way.
template <typename T>
bool endsWithin(std::future<T>& work, milliseconds within, const std::string& fifo) {
  if (work.wait_for(within) == std::future_status::ready) return true;
  while (work.wait_for(milliseconds(20)) != std::future_status::ready) releaseReaders(fifo);
  return false;
}

// A bounded time for what never waits on the file: far above a local
// file's open, read and rename.
constexpr milliseconds kPrompt{2000};

TEST(CameraPreset, AStateFileThatIsNoRegularFileIsRefusedAtOnce) {
  ScratchDirectory scratch;
  const std::string fifo = scratch.file("fifo.json");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = scratch.file("link.json");
  writeFile(scratch.file("real.json"), R"({"cameras": {}})");
  ASSERT_EQ(::symlink("real.json", link.c_str()), 0);
  const std::string socketPath = scratch.file("socket.json");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  struct Case {
    std::string path;
    const char* says;
  } cases[] = {
      {fifo, "a FIFO, not a regular file"},
      {"/dev/null", "a character device, not a regular file"},
      {scratch.path(), "a directory, not a regular file"},
      // A write would replace the link, not the file it names.
      {link, "a symbolic link"},
      {socketPath, "a socket, not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FrameLog log;
    std::string error;
    std::future<bool> opened = std::async(std::launch::async, [&] {
      return Camera::open(withState("VISCA", c.path, "k"), log.sink(), &error) != nullptr;
    });
    ASSERT_TRUE(endsWithin(opened, kPrompt, fifo)) << "the open waited on the file";
    EXPECT_FALSE(opened.get());
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  ::close(listener);
  struct stat info {};
  ASSERT_EQ(::lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link is left as it was";
}

// The state file turns into a FIFO while the camera runs. SetPreset gets
// its fault at once (the preset is stored in the camera all the same), and
// nothing else waits on the file: a Stop from another thread is answered,
// a focus move's timeout stop goes out, and the FIFO stays as it was.
TEST(CameraPreset, AStateFileThatBlocksHoldsUpNothing) {
  ScratchDirectory scratch;
  const std::string file = scratch.file("state.json");
  FrameLog log;
  std::unique_ptr<Camera> camera = openCamera(withState("VISCA", file, "k"), log);
  ASSERT_TRUE(camera);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  // A focus move does not make SetPreset Busy: its deadline falls while
  // the preset is being saved.
  constexpr milliseconds kFocusTimeout{300};
  ASSERT_TRUE(camera->focusMove(0.5, kFocusTimeout));
  const Clock::time_point focused = Clock::now();
  log.take();
  std::future<CameraResult> preset = std::async(std::launch::async, [&] {
    std::string token;
    return camera->setPreset("", "Dock", &token);
  });
  std::this_thread::sleep_for(milliseconds(50));
  std::future<CameraResult> stop =
      std::async(std::launch::async, [&] { return camera->stop(true, true); });
  EXPECT_TRUE(endsWithin(stop, kPrompt, file)) << "a Stop waited behind the state file";
  EXPECT_TRUE(endsWithin(preset, kPrompt, file)) << "SetPreset waited on the state file";
  const CameraResult r = preset.get();
  EXPECT_EQ(r.error, CameraError::StateNotSaved);
  EXPECT_NE(r.message.find(file), std::string::npos) << r.message;
  EXPECT_NE(r.message.find("a FIFO"), std::string::npos) << r.message;
  EXPECT_EQ(r.driverCalls, "kxdll_execute(103, 1)");
  EXPECT_TRUE(stop.get());
  EXPECT_EQ(camera->presets().size(), 1u);
  // The focus stop at the deadline, after the preset's and the Stop's frames.
  std::vector<std::string> frames;
  while (std::optional<SentFrame> f = log.next(kFocusTimeout + kPrompt)) {
    frames.push_back(f->hex);
    if (f->hex == "81 01 04 08 00 FF") {
      EXPECT_GE(f->at - focused, kFocusTimeout);
      break;
    }
  }
  EXPECT_EQ(frames.empty() ? "" : frames.back(), "81 01 04 08 00 FF")
      << "no focus stop at the timeout; sent: " << ::testing::PrintToString(frames);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO is never replaced";
}

// A camera takes its snapshot under its lock and writes it after: two
// writes can run out of order, and the later snapshot is what stays.
TEST(CameraPreset, TheLaterSnapshotStaysWhateverOrderTheWritesRun) {
  ScratchDirectory scratch;
  const std::string file = scratch.file("state.json");
  Preset gate{"1", "Gate", 1}, dock{"2", "Dock", 2};
  const PresetSnapshot older = takePresetSnapshot({gate});
  const PresetSnapshot newer = takePresetSnapshot({gate, dock});
  std::string error;
  ASSERT_TRUE(writePresets(file, "k", newer, &error)) << error;
  EXPECT_TRUE(writePresets(file, "k", older, &error)) << error;
  std::optional<std::vector<Preset>> kept = readPresets(file, "k", &error);
  ASSERT_TRUE(kept) << error;
  EXPECT_EQ(kept->size(), 2u) << "the older snapshot overwrote the newer";
  // Another key is written on its own.
  EXPECT_TRUE(writePresets(file, "other", older, &error)) << error;
  kept = readPresets(file, "other", &error);
  ASSERT_TRUE(kept) << error;
  EXPECT_EQ(kept->size(), 1u);
  // When the later write failed, the older one reports that failure.
  const std::string bad = scratch.file("missing/state.json");
  const PresetSnapshot first = takePresetSnapshot({gate});
  const PresetSnapshot second = takePresetSnapshot({dock});
  EXPECT_FALSE(writePresets(bad, "k", second, &error));
  error.clear();
  EXPECT_FALSE(writePresets(bad, "k", first, &error));
  EXPECT_NE(error.find(bad), std::string::npos) << error;
}

TEST(CameraPreset, AStateFileGoneBadMeanwhileIsNotOverwritten) {
  ScratchDirectory scratch;
  const std::string file = scratch.file("state.json");
  FrameLog log;
  std::unique_ptr<Camera> camera = openCamera(withState("Pelco-D", file, "k"), log);
  ASSERT_TRUE(camera);
  writeFile(file, "garbage");
  std::string token;
  CameraResult r = camera->setPreset("", "", &token);
  EXPECT_EQ(r.error, CameraError::StateNotSaved);
  EXPECT_NE(r.message.find(file), std::string::npos) << r.message;
  EXPECT_EQ(r.driverCalls, "kxdll_execute(103, 1)");  // the camera has it all the same
  EXPECT_EQ(contents(file), "garbage");
  EXPECT_EQ(camera->presets().size(), 1u);
}

TEST(CameraPreset, AStateFileThatCannotBeWrittenSaysSo) {
  ScratchDirectory scratch;
  const std::string file = scratch.file("missing/state.json");
  FrameLog log;
  std::unique_ptr<Camera> camera = openCamera(withState("Pelco-D", file, "k"), log);
  ASSERT_TRUE(camera);
  std::string token;
  CameraResult r = camera->setPreset("", "", &token);
  EXPECT_EQ(r.error, CameraError::StateNotSaved);
  EXPECT_NE(r.message.find(file), std::string::npos) << r.message;
}

}  // namespace
}  // namespace kxd::onvif::testing
