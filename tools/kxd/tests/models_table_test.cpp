// kxd models --table as a process: the row each kind of model gets (no
// moves, zoom in the move, a table of ready-made frames, no presets), the
// same facts as typed JSON, the directories it refuses, and docs/models.md,
// which must be what the command prints for the compiled samples.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "check_support.h"

namespace {

struct Outcome {
  int exitCode;
  std::string out;
  std::string err;
};

Outcome runKxd(const std::string& args, const kxdtest::ScratchDir& scratch) {
  const std::string cmd = std::string(KXD_EXECUTABLE) + " " + args + " >" + scratch.file("stdout") +
                          " 2>" + scratch.file("stderr");
  const int status = std::system(cmd.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, kxdtest::readText(scratch.file("stdout")),
          kxdtest::readText(scratch.file("stderr"))};
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct ModelCase {
  const char* file;  // the descriptor's name in the directory, without .kxd
  const char* source;
  const char* row;  // the table's row for it
};

const ModelCase kModels[] = {
    // No moves, no presets (no preset count and no tag-102 record), no
    // address field, no interface.
    {"switch",
     "records:\n"
     "  - name: \"Switch\\0\"\n"
     "  - command: {code: 101, frame: \"40 43 30 30 0D\"}\n"
     "  - command: {code: 101, frame: \"40 43 30 31 0D\"}\n",
     "| Switch | switch.kxd | none | none | none | none | none | none | none | 101 |"},
    // One frame for pan, tilt and zoom; tilt scaled to 32 steps, zoom with
    // direction bits only.
    {"zoom-dome",
     "records:\n"
     "  - name: \"Zoom Dome\\0\"\n"
     "  - settings: {checksum: sum, first: 1}\n"
     "  - address: {byte: 1, mask: \"FF\"}\n"
     "  - interface: \"RS485:2400,8,N,1\"\n"
     "  - presets: 16\n"
     "  - command: {code: 32, frame: \"FF 00 00 00 00 00 00\"}\n"
     "  - command: {code: 19, speed: -1, frame: \"FF 00 01 00 00 00 01\"}\n"
     "  - command: {code: 19, speed: 1, frame: \"FF 00 00 80 00 00 80\"}\n"
     "  - command: {code: 102, frame: \"FF 00 00 07 00 00 07\"}\n"
     "  - value: {code: 70, byte: 5, of: 7, mask: \"FF\"}\n"
     "  - ptzTemplate: \"FF 00 00 00 00 00 00\"\n"
     "  - panAxis: {input: [0, 100], output: [0, 63], byte: 4, directionByte: 3, of: 7, mask: "
     "\"3F\", negative: \"04\", positive: \"02\"}\n"
     "  - tiltAxis: {input: [0, 100], output: [0, 31], byte: 5, directionByte: 3, of: 7, mask: "
     "\"1F\", negative: \"10\", positive: \"08\"}\n"
     "  - zoomAxis: {input: [0, 100], output: [0, 0], bit: 0, directionByte: 3, of: 7, mask: "
     "\"\", negative: \"40\", positive: \"20\"}\n",
     "| Zoom Dome | zoom-dome.kxd | RS485 2400,8,N,1 | 0-255 | 1-16 | pan 64, tilt 32, zoom 1 | 19 "
     "| 32 | 70 | 102 |"},
    // Ready-made frames per axis and speed: a frame moves one axis, the
    // directions have steps of their own, and zoom goes through code 21.
    {"stepped",
     "records:\n"
     "  - name: \"Stepped\\0\"\n"
     "  - address: {byte: 0, mask: \"07\"}\n"
     "  - command: {code: 16, speed: 0, frame: \"A0 00\"}\n"
     "  - command: {code: 16, speed: -100, frame: \"A0 01\"}\n"
     "  - command: {code: 16, speed: 30, frame: \"A0 02\"}\n"
     "  - command: {code: 16, speed: 60, frame: \"A0 03\"}\n"
     "  - command: {code: 16, speed: 100, frame: \"A0 04\"}\n"
     "  - command: {code: 17, speed: -100, frame: \"A0 05\"}\n"
     "  - command: {code: 17, speed: 100, frame: \"A0 06\"}\n"
     "  - command: {code: 21, speed: -100, frame: \"A0 07\"}\n"
     "  - command: {code: 21, speed: -50, frame: \"A0 08\"}\n"
     "  - command: {code: 21, speed: 0, frame: \"A0 00\"}\n"
     "  - command: {code: 21, speed: 100, frame: \"A0 09\"}\n",
     "| Stepped | stepped.kxd | none | 0-7 | none | pan 3 right and 1 left, tilt 1; one axis a "
     "frame "
     "| 21 (1 positive and 2 negative speeds) | none | none | none |"},
    // A name that would end the cell is escaped.
    {"pipe",
     "records:\n"
     "  - name: \"Pipe | Cam\\0\"\n"
     "  - command: {code: 32, frame: \"01\"}\n",
     "| Pipe \\| Cam | pipe.kxd | none | none | none | none | none | 32 | none | none |"},
};

class ModelTable : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const ModelCase& m : kModels) {
      work_.write(std::string(m.file) + ".yaml", m.source);
      const std::string compile = "compile " + work_.file(std::string(m.file) + ".yaml") + " -o " +
                                  cams_.file(std::string(m.file) + ".kxd");
      const Outcome r = runKxd(compile, work_);
      ASSERT_EQ(r.exitCode, 0) << m.file << ": " << r.err;
    }
  }

  kxdtest::ScratchDir cams_;
  kxdtest::ScratchDir work_;
};

TEST_F(ModelTable, EachModelHasItsRow) {
  const Outcome r = runKxd("models " + cams_.path() + " --table", work_);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = linesOf(r.out);
  for (const ModelCase& m : kModels)
    EXPECT_EQ(std::count(lines.begin(), lines.end(), m.row), 1) << m.row << "\n" << r.out;
  // The heading, the rule and one row per model close the page.
  ASSERT_GE(lines.size(), std::size(kModels) + 2);
  EXPECT_EQ(lines[lines.size() - std::size(kModels) - 1],
            "|---|---|---|---|---|---|---|---|---|---|");
  EXPECT_NE(r.out.find("`kxd models " + cams_.path() + " --table`"), std::string::npos);
}

TEST_F(ModelTable, JsonGivesTheFactsTyped) {
  const Outcome r = runKxd("models " + cams_.path() + " --table --json", work_);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const nlohmann::json table = nlohmann::json::parse(r.out);
  EXPECT_EQ(table["directory"], cams_.path());
  ASSERT_EQ(table["models"].size(), std::size(kModels));
  std::map<std::string, nlohmann::json> byName;
  for (const nlohmann::json& m : table["models"]) byName[m["model"].get<std::string>()] = m;

  const nlohmann::json& dome = byName["Zoom Dome"];
  EXPECT_EQ(dome["file"], "zoom-dome.kxd");
  EXPECT_EQ(dome["interface"], (nlohmann::json{{"type", "RS485"}, {"settings", "2400,8,N,1"}}));
  EXPECT_EQ(dome["addresses"], (nlohmann::json{{"first", 0}, {"last", 255}}));
  EXPECT_EQ(dome["presets"], (nlohmann::json{{"first", 1}, {"last", 16}}));
  EXPECT_EQ(dome["moves"], nlohmann::json::parse(R"({"combinesAxes": true, "axes": [
              {"axis": "pan", "steps": {"negative": 64, "positive": 64}},
              {"axis": "tilt", "steps": {"negative": 32, "positive": 32}},
              {"axis": "zoom", "steps": {"negative": 1, "positive": 1}}]})"));
  EXPECT_EQ(dome["codes"], nlohmann::json::parse(R"([
              {"code": 19, "kind": "speed", "meaning": "focus",
               "steps": {"negative": 1, "positive": 1}},
              {"code": 32, "kind": "fixed", "meaning": "stop"},
              {"code": 70, "kind": "value", "meaning": "go to preset"},
              {"code": 102, "kind": "numbered", "meaning": "go to preset"}])"));

  const nlohmann::json& stepped = byName["Stepped"];
  EXPECT_EQ(stepped["moves"]["combinesAxes"], false);
  EXPECT_EQ(stepped["moves"]["axes"][0]["steps"],
            (nlohmann::json{{"negative", 1}, {"positive", 3}}));
  EXPECT_EQ(stepped["presets"], nullptr);

  const nlohmann::json& plain = byName["Switch"];
  EXPECT_EQ(plain["interface"], nullptr);
  EXPECT_EQ(plain["addresses"], nullptr);
  EXPECT_EQ(plain["presets"], nullptr);
  EXPECT_EQ(plain["moves"], nlohmann::json::parse(R"({"combinesAxes": false, "axes": []})"));
}

TEST_F(ModelTable, DirectoriesWithoutModelsAreRefused) {
  kxdtest::ScratchDir empty;
  const struct {
    std::string dir;
    std::string err;
  } cases[] = {
      {cams_.file("none"), "kxd: " + cams_.file("none") + ": no such directory\n"},
      {empty.path(), "kxd: " + empty.path() +
                         ": no model to list: no file NAME.kxd in it names one (kxd compile "
                         "makes them)\n"},
  };
  for (const auto& c : cases) {
    for (const char* flags : {" --table", " --table --json"}) {
      const Outcome r = runKxd("models " + c.dir + flags, work_);
      EXPECT_EQ(r.exitCode, 2) << c.dir << flags;
      EXPECT_EQ(r.err, c.err) << c.dir << flags;
      EXPECT_EQ(r.out, "") << c.dir << flags;
    }
  }
}

// The page names the directory as build/samples; the build may live
// elsewhere. Whatever samples the build compiled, the page must list them.
TEST(ModelsPage, IsWhatTheCommandPrintsForTheSamples) {
  kxdtest::ScratchDir scratch;
  const std::string built = KXD_BUILT_SAMPLES_DIR;
  const Outcome r = runKxd("models " + built + " --table", scratch);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string printed = r.out;
  for (std::size_t at = printed.find(built); at != std::string::npos; at = printed.find(built, at))
    printed.replace(at, built.size(), "build/samples");
  const std::string page = kxdtest::readText(std::string(KXD_SAMPLES_DIR) + "/../docs/models.md");
  EXPECT_EQ(page, printed) << "docs/models.md differs from the descriptors; regenerate it with\n"
                              "  build/tools/kxd/kxd models build/samples --table > docs/models.md";
}

}  // namespace
