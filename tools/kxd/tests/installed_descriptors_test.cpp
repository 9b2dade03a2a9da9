// A left-out DIR: kxd uses the descriptors installed beside its own prefix,
// or those $KXD_DESCRIPTORS names, tells a left-out DIR from MODEL the same
// way in every command, and, when nothing is installed, names every place
// it looked in (exit code 2). kxd runs here from scratch prefixes laid out
// as the install rules lay them out.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "format/compile.h"
#include "process_outcome.h"

namespace {

namespace fs = std::filesystem;

using kxd::test::Outcome;
using kxd::test::slurp;

// Which kxd runs, and what $KXD_DESCRIPTORS holds.
enum class Kxd { installed, lonely };
const char* const kUnset = nullptr;

class InstalledDescriptors : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("kxd-installed-" + std::to_string(std::random_device{}()));
    // prefix/bin/kxd with the Pelco-D and VISCA descriptors installed;
    // lonely/bin/kxd with none; other/ holds VISCA only.
    installed_ = placeKxd(root_ / "prefix");
    descriptors_ = (installed_.parent_path() / KXD_DESCRIPTORS_FROM_PROGRAM).lexically_normal();
    compileInto(descriptors_, {"pelco-d", "visca"});
    lonely_ = placeKxd(root_ / "lonely");
    compileInto(root_ / "other", {"visca"});
    std::ofstream(root_ / "script") << "exec 102 3\nevent address 2\nexec 32\n";
  }
  void TearDown() override { fs::remove_all(root_); }

  // kxd in prefix/bin, linked to the built one where the file system lets
  // it (/proc/self/exe then names the link's path), else copied. A cross
  // build runs it under the emulator, which gives it the same path.
  static fs::path placeKxd(const fs::path& prefix) {
    fs::create_directories(prefix / "bin");
    const fs::path kxd = prefix / "bin" / "kxd";
    std::error_code ec;
    fs::create_hard_link(KXD_PROGRAM_FILE, kxd, ec);
    if (ec) fs::copy_file(KXD_PROGRAM_FILE, kxd);
    return kxd;
  }

  static void compileInto(const fs::path& dir, std::initializer_list<const char*> stems) {
    fs::create_directories(dir);
    for (const std::string stem : stems) {
      const kxd::Bytes bytes =
          kxd::compileFile(std::string(KXD_SAMPLES_DIR) + "/" + stem + ".yaml");
      std::ofstream(dir / (stem + ".kxd"), std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
    }
  }

  // args with {D} for the installed descriptors and {R} for this test's
  // folder, which kxd runs from.
  Outcome run(Kxd kxd, const char* variable, std::string args) {
    for (const auto& [mark, path] :
         {std::pair{"{D}", descriptors_.string()}, std::pair{"{R}", root_.string()}})
      for (std::size_t at = args.find(mark); at != std::string::npos; at = args.find(mark))
        args.replace(at, 3, path);
    const std::string env = variable == kUnset
                                ? "env -u KXD_DESCRIPTORS"
                                : "env KXD_DESCRIPTORS='" + std::string(variable) + "'";
    const fs::path program = kxd == Kxd::installed ? installed_ : lonely_;
    const std::string cmd = "cd '" + root_.string() + "' && " + env + " " + KXD_EMULATOR + "'" +
                            program.string() + "' " + args + " </dev/null >out 2>err";
    const int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(root_ / "out"),
            slurp(root_ / "err")};
  }

  fs::path root_, installed_, descriptors_, lonely_;
};

// Every command that takes DIR does with it left out what it does with
// the installed directory named.
TEST_F(InstalledDescriptors, LeftOutDirIsTheInstalledOne) {
  const struct {
    std::string without, with;
    int exitCode;
  } pairs[] = {
      {"models", "models {D}", 0},
      {"models --json", "models {D} --json", 0},
      {"models --table", "models {D} --table", 0},
      {"exec pelco-d 32 --address 1", "exec {D} pelco-d 32 --address 1", 0},
      {"exec --model Pelco-D 102 7", "exec {D} --model Pelco-D 102 7", 0},
      {"exec 102 7 --model Pelco-D", "exec {D} 102 7 --model Pelco-D", 0},
      {"ptz VISCA -50 25 0", "ptz {D} VISCA -50 25 0", 0},
      {"caps visca --json", "caps {D} visca --json", 0},
      {"event Pelco-D ind-70 5", "event {D} Pelco-D ind-70 5", 0},
      {"icon Pelco-D 99999", "icon {D} Pelco-D 99999", 1},
      {"session Pelco-D {R}/script", "session {D} Pelco-D {R}/script", 0},
      {"simulate Nobody --line tcp:0", "simulate {D} Nobody --line tcp:0", 2},
      {"drive Nobody --line tcp:127.0.0.1:9", "drive {D} Nobody --line tcp:127.0.0.1:9", 2},
      {"serve Nobody", "serve {D} Nobody", 2},
      {"onvif Nobody --no-discovery", "onvif {D} Nobody --no-discovery", 2},
      {"onvif --operations", "onvif {D} --operations", 0},
  };
  for (const auto& p : pairs) {
    const Outcome without = run(Kxd::installed, kUnset, p.without);
    const Outcome with = run(Kxd::installed, kUnset, p.with);
    EXPECT_EQ(without.exitCode, p.exitCode) << p.without << "\n" << without.err;
    EXPECT_EQ(without.exitCode, with.exitCode) << p.without;
    EXPECT_EQ(without.out, with.out) << p.without;
    EXPECT_EQ(without.err, with.err) << p.without;
  }
  EXPECT_EQ(run(Kxd::installed, kUnset, "models").out, "Pelco-D\nVISCA\n");
  EXPECT_EQ(run(Kxd::installed, kUnset, "exec pelco-d 32 --address 1").out,
            "FF 01 00 00 00 00 01\n");
}

// Where kxd looks, and what it says when nothing is there.
TEST_F(InstalledDescriptors, TheVariableFirstThenTheProgramsPrefixThenTheBuiltFor) {
  const std::string lonelyPlace =
      (lonely_.parent_path() / KXD_DESCRIPTORS_FROM_PROGRAM).lexically_normal().string();
  const std::string other = (root_ / "other").string();
  const std::string none = (root_ / "none").string();
  std::error_code ec;
  const bool builtForExists = fs::is_directory(KXD_DESCRIPTORS_BUILT_FOR, ec);
  const std::string nothingInstalled =
      "DIR: none given, and no descriptors are installed: KXD_DESCRIPTORS is not set, and "
      "neither " +
      lonelyPlace +
      " nor " KXD_DESCRIPTORS_BUILT_FOR
      " is a directory; name a descriptor directory, or set KXD_DESCRIPTORS to one\n"
      "Run with --help for more information.\n";
  const struct {
    Kxd kxd;
    const char* variable;
    std::string args;
    int exitCode;
    std::string out, err;
    bool needsNoBuiltFor = false;
  } cases[] = {
      {Kxd::lonely, other.c_str(), "models", 0, "VISCA\n", ""},
      {Kxd::installed, other.c_str(), "models", 0, "VISCA\n", ""},
      {Kxd::installed, "", "models", 0, "Pelco-D\nVISCA\n", ""},
      {Kxd::installed, none.c_str(), "models", 2, "",
       "DIR: none given, and KXD_DESCRIPTORS names " + none +
           ", which is not a directory\nRun with --help for more information.\n"},
      {Kxd::lonely, kUnset, "models", 2, "", nothingInstalled, true},
      {Kxd::lonely, kUnset, "exec pelco-d 32", 2, "", nothingInstalled, true},
      {Kxd::lonely, kUnset, "serve", 2, "", nothingInstalled, true},
      // A word with a slash is DIR, whether there or not; a bare word is DIR
      // when it names a directory (here, from the test's folder).
      {Kxd::installed, kUnset, "exec {R}/missing pelco-d 32", 2, "",
       "kxd: " + (root_ / "missing").string() + ": no such directory\n"},
      {Kxd::installed, kUnset, "models other", 0, "VISCA\n", ""},
      {Kxd::installed, kUnset, "exec other pelco-d 32", 2, "",
       "kxd: model 'pelco-d' is not in other"},
      // With DIR left out there is no room for a word more.
      {Kxd::installed, kUnset, "exec pelco-d 32 0 5", 2, "",
       "The following argument was not expected: 5\nRun with --help for more information.\n"},
      // The configuration names the cameras' directories: none is looked for.
      {Kxd::lonely, kUnset, "onvif --config {R}/none.yaml", 2, "", "kxd onvif: "},
  };
  for (const auto& c : cases) {
    if (c.needsNoBuiltFor && builtForExists) continue;  // installed on this machine
    const Outcome r = run(c.kxd, c.variable, c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.args;
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << c.args;
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "") << c.args;
    }
  }
}

// The help of kxd and of every command that takes DIR says the rule.
TEST_F(InstalledDescriptors, HelpSaysWhereALeftOutDirLeads) {
  for (const char* command : {"", "models ", "exec ", "ptz ", "caps ", "event ", "icon ",
                              "session ", "simulate ", "drive ", "serve ", "onvif "}) {
    const Outcome help = run(Kxd::installed, kUnset, std::string(command) + "--help");
    EXPECT_EQ(help.exitCode, 0) << command;
    EXPECT_NE(help.out.find("DIR, the descriptor directory, may be left out"), std::string::npos)
        << command;
    EXPECT_NE(help.out.find("$KXD_DESCRIPTORS"), std::string::npos) << command;
    EXPECT_NE(help.out.find("installed with kxd, " KXD_DESCRIPTORS_FROM_PROGRAM " from its folder"),
              std::string::npos)
        << command;
  }
}

}  // namespace
