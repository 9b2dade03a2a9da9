// The README's descriptor author's tour, run as written: its YAML source is
// saved as mycam.yaml in an empty folder, every "$ " command of its
// indented blocks runs there in turn with kxd on the PATH, and what each
// prints (standard output and error together) must be the lines the README
// shows after it. "..." in a shown line stands for any text. A mismatch
// prints the block as it should read, ready to paste into the README.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One "$ " command of the tour and the lines the README shows after it.
struct Step {
  std::string command;  // a heredoc's lines included
  std::vector<std::string> shown;
};

struct Tour {
  std::string source;  // the first ```yaml block
  std::vector<Step> steps;
};

// The section from its heading to the next one.
std::string section(const std::string& readme, const std::string& heading) {
  const std::size_t start = readme.find("\n" + heading + "\n");
  if (start == std::string::npos) return "";
  const std::size_t end = readme.find("\n## ", start + 1);
  return readme.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

Tour readTour(const std::string& text) {
  Tour tour;
  const std::vector<std::string> lines = linesOf(text);
  bool inYaml = false, sawYaml = false;
  Step* step = nullptr;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (inYaml) {
      if (line == "```") {
        inYaml = false;
        sawYaml = true;
      } else {
        tour.source += line + "\n";
      }
      continue;
    }
    if (line == "```yaml" && !sawYaml) {
      inYaml = true;
      continue;
    }
    if (line.rfind("    ", 0) != 0) {
      step = nullptr;  // the end of an indented block
      continue;
    }
    const std::string code = line.substr(4);
    if (code.rfind("$ ", 0) == 0) {
      tour.steps.push_back({code.substr(2), {}});
      step = &tour.steps.back();
      const std::size_t here = code.find("<<'");
      if (here != std::string::npos) {
        const std::string end = code.substr(here + 3, code.find('\'', here + 3) - here - 3);
        while (++i < lines.size() && lines[i].substr(4) != end)
          step->command += "\n" + lines[i].substr(4);
        step->command += "\n" + end;
      }
    } else if (step != nullptr) {
      step->shown.push_back(code);
    }
  }
  return tour;
}

// A shown line against a printed one: "..." stands for any text.
bool matches(const std::string& shown, const std::string& printed) {
  std::vector<std::string> parts;
  for (std::size_t at = 0;;) {
    const std::size_t dots = shown.find("...", at);
    parts.push_back(shown.substr(at, dots == std::string::npos ? std::string::npos : dots - at));
    if (dots == std::string::npos) break;
    at = dots + 3;
  }
  if (parts.size() == 1) return shown == printed;
  if (printed.rfind(parts.front(), 0) != 0) return false;
  std::size_t at = parts.front().size();
  for (std::size_t k = 1; k + 1 < parts.size(); ++k) {
    at = printed.find(parts[k], at);
    if (at == std::string::npos) return false;
    at += parts[k].size();
  }
  const std::string& last = parts.back();
  return printed.size() >= at + last.size() &&
         printed.compare(printed.size() - last.size(), last.size(), last) == 0;
}

bool allMatch(const std::vector<std::string>& shown, const std::vector<std::string>& printed) {
  if (shown.size() != printed.size()) return false;
  for (std::size_t i = 0; i < shown.size(); ++i)
    if (!matches(shown[i], printed[i])) return false;
  return true;
}

class ReadmeTour : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kxd-tour-" + std::to_string(std::random_device{}()));
    fs::create_directory(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // What the command prints in the tour's folder, both streams together.
  std::string run(const std::string& command) {
    std::ofstream(dir_ / "step.sh") << command << "\n";
    const std::string kxdFolder = fs::path(KXD_EXECUTABLE).parent_path().string();
    const std::string shell = "cd '" + dir_.string() + "' && PATH='" + kxdFolder +
                              "':\"$PATH\" sh step.sh >step.out 2>&1";
    const int status = std::system(shell.c_str());
    EXPECT_TRUE(WIFEXITED(status)) << command;
    const std::string out = readFile(dir_ / "step.out");
    fs::remove(dir_ / "step.sh");
    fs::remove(dir_ / "step.out");
    return out;
  }

  fs::path dir_;
};

TEST_F(ReadmeTour, RunsAsWrittenAndPrintsWhatItShows) {
  const std::string readme = readFile(fs::path(KXD_SAMPLES_DIR) / ".." / "README.md");
  const Tour tour = readTour(section(readme, "## Descriptor author's tour"));
  ASSERT_NE(tour.source.find("records:"), std::string::npos) << "no YAML source in the tour";
  ASSERT_GE(tour.steps.size(), 8u) << "the tour's commands were not found";
  std::ofstream(dir_ / "mycam.yaml") << tour.source;
  for (const Step& step : tour.steps) {
    const std::vector<std::string> printed = linesOf(run(step.command));
    if (allMatch(step.shown, printed)) continue;
    std::string block;
    for (const std::string& line : linesOf(step.command))
      block += (block.empty() ? "    $ " : "    ") + line + "\n";
    for (const std::string& line : printed) block += "    " + line + "\n";
    ADD_FAILURE() << "README.md's tour shows other lines than `" << linesOf(step.command).front()
                  << "` prints; the block should read:\n"
                  << block;
  }
}

// The reader itself, on a made-up section: commands, heredocs, shown lines
// and the "..." wildcard.
TEST(ReadmeTourReader, ReadsCommandsHeredocsAndShownLines) {
  const Tour tour = readTour(
      "Intro\n\n```yaml\nrecords: []\n```\n\n    $ kxd models cams\n    My Cam\n\nText\n\n"
      "    $ kxd session cams \"My Cam\" <<'EOF'\n    caps\n    EOF\n    > caps\n");
  EXPECT_EQ(tour.source, "records: []\n");
  ASSERT_EQ(tour.steps.size(), 2u);
  EXPECT_EQ(tour.steps[0].command, "kxd models cams");
  EXPECT_EQ(tour.steps[0].shown, std::vector<std::string>{"My Cam"});
  EXPECT_EQ(tour.steps[1].command, "kxd session cams \"My Cam\" <<'EOF'\ncaps\nEOF");
  EXPECT_EQ(tour.steps[1].shown, std::vector<std::string>{"> caps"});
  EXPECT_TRUE(matches("<caps>...</caps>", "<caps><a/></caps>"));
  EXPECT_TRUE(matches("a...b...c", "a1b2c"));
  EXPECT_FALSE(matches("<caps>...</caps>", "<caps><a/>"));
  EXPECT_FALSE(matches("a...b...c", "acb"));
  EXPECT_FALSE(matches("result -1", "result -1: why"));
}

}  // namespace
