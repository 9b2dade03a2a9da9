// The kxd command line run as a process: exit codes, messages on standard
// error, and output files that are written whole or not at all.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "format/compile.h"
#include "format/dump.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int exitCode;
  std::string out;
  std::string err;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void spit(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kxd-cli-" + std::to_string(std::random_device{}()));
    fs::create_directory(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  Outcome run(const std::string& args) {
    std::string cmd = std::string(KXD_EXECUTABLE) + " " + args + " >" + (dir_ / "stdout").string() +
                      " 2>" + (dir_ / "stderr").string();
    int status = std::system(cmd.c_str());
    Outcome r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(dir_ / "stdout"),
              slurp(dir_ / "stderr")};
    fs::remove(dir_ / "stdout");
    fs::remove(dir_ / "stderr");
    return r;
  }

  // Every name in the directory, to catch stray temporary files.
  std::vector<std::string> names() const {
    std::vector<std::string> n;
    for (const auto& e : fs::directory_iterator(dir_)) n.push_back(e.path().filename().string());
    std::sort(n.begin(), n.end());
    return n;
  }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

const char* const kGood = "records:\n  - name: \"Cam\\0\"\n  - presets: 64\n";
const char* const kBroken = "records:\n  - name: \"Cam\\0\"\n  - presets: -1\n";

TEST_F(Cli, HelpOnEverySubcommandSucceeds) {
  for (const char* args : {"--help", "compile --help", "decompile --help", "dump --help"}) {
    Outcome r = run(args);
    EXPECT_EQ(r.exitCode, 0) << args;
    EXPECT_NE(r.out.find("Usage:"), std::string::npos) << args << "\n" << r.out;
  }
}

TEST_F(Cli, UsageErrorsExitWithTwo) {
  for (const char* args : {"", "frobnicate", "compile", "compile a.yaml", "dump --bogus x.kxd",
                           "decompile a.kxd b.kxd"}) {
    Outcome r = run(args);
    EXPECT_EQ(r.exitCode, 2) << "'" << args << "'";
    EXPECT_FALSE(r.err.empty()) << args;
  }
}

TEST_F(Cli, CompileWritesTheDescriptorAndNothingElse) {
  spit(path("cam.yaml"), kGood);
  Outcome r = run("compile " + path("cam.yaml") + " -o " + path("cam.kxd"));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(slurp(path("cam.kxd")), std::string("\x00\x04"
                                                "Cam\x00"
                                                "\x56\x02\x00\x40",
                                                10));
  EXPECT_EQ(names(), (std::vector<std::string>{"cam.kxd", "cam.yaml"}));
}

TEST_F(Cli, CompileErrorNamesThePlaceAndLeavesNoFile) {
  spit(path("cam.yaml"), kBroken);
  Outcome r = run("compile " + path("cam.yaml") + " -o " + path("cam.kxd"));
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, path("cam.yaml") + ":3:14: presets must be from 0 to 65535, not -1\n");
  EXPECT_EQ(names(), (std::vector<std::string>{"cam.yaml"}));
}

TEST_F(Cli, CompileErrorKeepsAnExistingOutput) {
  spit(path("cam.yaml"), kBroken);
  spit(path("cam.kxd"), "previous");
  EXPECT_EQ(run("compile " + path("cam.yaml") + " -o " + path("cam.kxd")).exitCode, 2);
  EXPECT_EQ(slurp(path("cam.kxd")), "previous");
  EXPECT_EQ(names(), (std::vector<std::string>{"cam.kxd", "cam.yaml"}));
}

TEST_F(Cli, OutputThatCannotBeReplacedLeavesNoTemporaryFile) {
  spit(path("cam.yaml"), kGood);
  fs::create_directory(dir_ / "taken");
  Outcome r = run("compile " + path("cam.yaml") + " -o " + path("taken"));
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("cannot replace"), std::string::npos) << r.err;
  EXPECT_EQ(names(), (std::vector<std::string>{"cam.yaml", "taken"}));
  EXPECT_EQ(run("compile " + path("cam.yaml") + " -o " + path("no/such/dir.kxd")).exitCode, 2);
}

TEST_F(Cli, UnreadableInputsExitWithTwo) {
  EXPECT_EQ(run("compile " + path("none.yaml") + " -o " + path("x.kxd")).exitCode, 2);
  EXPECT_EQ(run("decompile " + path("none.kxd")).exitCode, 2);
  Outcome r = run("dump " + dir_.string());
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
}

TEST_F(Cli, DecompileAndDumpPrintTheDescriptor) {
  kxd::Bytes bytes = kxd::compileSource(kGood, {"t.yaml", ""});
  bytes.push_back(0x07);  // a cut record at the end
  spit(path("cam.kxd"), std::string(bytes.begin(), bytes.end()));
  Outcome source = run("decompile " + path("cam.kxd"));
  EXPECT_EQ(source.exitCode, 0) << source.err;
  EXPECT_EQ(kxd::compileSource(source.out, {"out.yaml", ""}), bytes) << source.out;
  Outcome dump = run("dump " + path("cam.kxd"));
  EXPECT_EQ(dump.exitCode, 0) << dump.err;
  EXPECT_EQ(dump.out, kxd::dumpDescriptor(bytes));
}

TEST_F(Cli, ImageFilesAreReadBesideTheSource) {
  fs::create_directory(dir_ / "src");
  spit(dir_ / "src" / "icon.bin", std::string("\x89PNG\x00\x01", 6));
  spit(dir_ / "src" / "cam.yaml",
       "records:\n  - element: {pos: [2, 3], kind: image, file: \"icon.bin\"}\n");
  // Outcome from another directory: the file is found beside the source.
  Outcome r = run("compile src/cam.yaml -o out.kxd");
  EXPECT_EQ(r.exitCode, 2);  // the shell's directory is not dir_, so src/ is not there
  std::string cmd =
      "cd " + dir_.string() + " && " + KXD_EXECUTABLE + " compile src/cam.yaml -o out.kxd";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(slurp(dir_ / "out.kxd"), std::string("\x0A\x0A\x02\x03\x00\x00\x89PNG\x00\x01", 12));
}

}  // namespace
