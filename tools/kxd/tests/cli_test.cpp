// The kxd command line run as a process: exit codes, messages on standard
// error, output files that are written whole or not at all, and what the
// host commands, kxd simulate and kxd drive say about inputs they cannot
// use (addresses, directories, model names, values, numbers).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "format/compile.h"
#include "format/dump.h"
#include "process_outcome.h"

namespace {

namespace fs = std::filesystem;

using kxd::test::Outcome;
using kxd::test::slurp;

// Binary mode keeps the NUL and newline bytes of compiled descriptors as given, and a file already
// there is replaced. The stream is a temporary that closes at the end of the statement, so a kxd
// process started on the next line sees the whole text. The folder must exist already.
void spit(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// GoogleTest builds a new fixture for each test, so each starts with an empty directory of its
// own. The usual path is spit or samples to lay out inputs, run to start kxd on them, then slurp
// or names to see what it left behind.
class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random number keeps test processes that run side by side out of each other's directory.
    dir_ = fs::temp_directory_path() / ("kxd-cli-" + std::to_string(std::random_device{}()));
    fs::create_directory(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The shell takes args as they stand, so a test can add its own redirections such as
  // "</dev/null" or "<script", and must pass words with special characters through quoted().
  // Relative paths are resolved from the test process's working directory, not from dir_.
  Outcome run(const std::string& args) {
    std::string cmd = std::string(KXD_EXECUTABLE) + " " + args + " >" + (dir_ / "stdout").string() +
                      " 2>" + (dir_ / "stderr").string();
    // std::system returns a wait status, not an exit code: on Linux an exit with 2 arrives as 512,
    // and WEXITSTATUS takes the 2 back out. A shell that did not exit normally is given as -1,
    // which matches none of the codes 0, 1 and 2 the tests expect.
    int status = std::system(cmd.c_str());
    Outcome r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(dir_ / "stdout"),
              slurp(dir_ / "stderr")};
    // Both capture files lie in the directory that names() lists, so they must go before a test
    // compares that list with the files it expects. Their text has been read into the result by
    // now.
    fs::remove(dir_ / "stdout");
    fs::remove(dir_ / "stderr");
    return r;
  }

  // Every name in the directory, to catch stray temporary files.
  std::vector<std::string> names() const {
    std::vector<std::string> n;
    for (const auto& e : fs::directory_iterator(dir_)) n.push_back(e.path().filename().string());
    // A directory iterator gives no particular order, so the names are sorted; expected lists in
    // the tests must be in byte order too.
    std::sort(n.begin(), n.end());
    return n;
  }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // The Pelco-D and VISCA samples compiled into the folder "cams".
  std::string samples() {
    fs::create_directories(dir_ / "cams");
    for (const std::string stem : {"pelco-d", "visca"}) {
      // Compiled by the library inside the test process, so tests of the other commands do not
      // depend on kxd compile. The file stems matter: "pelco-d" and "visca" are also used as model
      // names further down.
      const kxd::Bytes bytes =
          kxd::compileFile(std::string(KXD_SAMPLES_DIR) + "/" + stem + ".yaml");
      spit(dir_ / "cams" / (stem + ".kxd"), std::string(bytes.begin(), bytes.end()));
    }
    return path("cams");
  }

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
    // Only the code and some text on standard error are required here, so the wording of usage
    // messages may change without touching this test.
    EXPECT_EQ(r.exitCode, 2) << "'" << args << "'";
    EXPECT_FALSE(r.err.empty()) << args;
  }
}

TEST_F(Cli, CompileWritesTheDescriptorAndNothingElse) {
  spit(path("cam.yaml"), kGood);
  Outcome r = run("compile " + path("cam.yaml") + " -o " + path("cam.kxd"));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Two records, each a tag byte, a length byte and the payload: 00 04 with the four bytes of the
  // name, then 56 02 with 64 as the big-endian 00 40. The length of 10 is passed because the text
  // holds NULs, and the literal is split after \x04 because the C of Cam is a hex digit and would
  // join the escape.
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
  // The old content must survive a failed compile byte for byte, so the output may not be opened
  // for writing before the source has compiled.
  spit(path("cam.kxd"), "previous");
  EXPECT_EQ(run("compile " + path("cam.yaml") + " -o " + path("cam.kxd")).exitCode, 2);
  EXPECT_EQ(slurp(path("cam.kxd")), "previous");
  EXPECT_EQ(names(), (std::vector<std::string>{"cam.kxd", "cam.yaml"}));
}

TEST_F(Cli, OutputThatCannotBeReplacedLeavesNoTemporaryFile) {
  spit(path("cam.yaml"), kGood);
  // A directory at the output path cannot be replaced by a file, so the compile succeeds and the
  // last step fails. The list of names then shows whether a temporary file was left beside it.
  fs::create_directory(dir_ / "taken");
  Outcome r = run("compile " + path("cam.yaml") + " -o " + path("taken"));
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("cannot replace"), std::string::npos) << r.err;
  EXPECT_EQ(names(), (std::vector<std::string>{"cam.yaml", "taken"}));
}

TEST_F(Cli, CompileMakesTheOutputsFolder) {
  spit(path("cam.yaml"), kGood);
  // Neither cams nor cams/new exists yet, so two levels have to be made.
  Outcome r = run("compile " + path("cam.yaml") + " -o " + path("cams/new/cam.kxd"));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(slurp(path("cams/new/cam.kxd")).size(), 10u);
  // A failed compile makes no folder; a file where the folder should be is
  // named.
  spit(path("broken.yaml"), kBroken);
  EXPECT_EQ(run("compile " + path("broken.yaml") + " -o " + path("other/cam.kxd")).exitCode, 2);
  EXPECT_FALSE(fs::exists(dir_ / "other"));
  r = run("compile " + path("cam.yaml") + " -o " + path("cam.yaml/cam.kxd"));
  EXPECT_EQ(r.exitCode, 2);
  // rfind with position 0 finds the text only at the very start, which makes it a prefix test.
  // What follows the opening parenthesis is not compared.
  EXPECT_EQ(r.err.rfind(path("cam.yaml") + ": cannot create the output's folder (", 0), 0u)
      << r.err;
}

TEST_F(Cli, UnreadableInputsExitWithTwo) {
  EXPECT_EQ(run("compile " + path("none.yaml") + " -o " + path("x.kxd")).exitCode, 2);
  EXPECT_EQ(run("decompile " + path("none.kxd")).exitCode, 2);
  // The directory exists and can be opened, so this reaches a different refusal from the two
  // missing files above.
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
  // With dir_ as the working directory, src/cam.yaml is found, but icon.bin is not in dir_ itself.
  // The compile can succeed only if the image's name is resolved against the source's folder.
  std::string cmd =
      "cd " + dir_.string() + " && " + KXD_EXECUTABLE + " compile src/cam.yaml -o out.kxd";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // Tag 0A and length 0A, then ten payload bytes: the position 2, 3, two zero bytes and the six
  // bytes of icon.bin. The NUL inside the image shows that the file is not read as text.
  EXPECT_EQ(slurp(dir_ / "out.kxd"), std::string("\x0A\x0A\x02\x03\x00\x00\x89PNG\x00\x01", 12));
}

// A word for the shell, in single quotes.
std::string quoted(const std::string& word) {
  std::string q = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the word, adds an escaped quote
  // and opens it again: it's becomes 'it'\''s'.
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Every command that takes --address refuses one the model's address field
// cannot carry, before any frame goes: it would reach another device.
TEST_F(Cli, AddressesTheModelCannotCarryAreRefused) {
  const std::string d = samples();
  // The messages are compared whole, so the program name in front counts: simulate and drive put
  // their own name after kxd, the other commands do not.
  const struct {
    std::string args;
    std::string err;
  } cases[] = {
      {"exec " + d + " Pelco-D 32 0 --address 999",
       "kxd: address 999 is outside Pelco-D's range 0-255\n"},
      {"exec " + d + " Pelco-D 32 0 --address 256",
       "kxd: address 256 is outside Pelco-D's range 0-255\n"},
      {"exec " + d + " Pelco-D 32 0 --address -1",
       "kxd: address -1 is outside Pelco-D's range 0-255\n"},
      {"exec " + d + " VISCA 32 0 --address 9", "kxd: address 9 is outside VISCA's range 0-7\n"},
      {"ptz " + d + " Pelco-D 50 0 0 --address 999",
       "kxd: address 999 is outside Pelco-D's range 0-255\n"},
      {"caps " + d + " Pelco-D --address 999",
       "kxd: address 999 is outside Pelco-D's range 0-255\n"},
      {"event " + d + " Pelco-D ind-70 5 --address 999",
       "kxd: address 999 is outside Pelco-D's range 0-255\n"},
      {"event " + d + " Pelco-D address 300",
       "kxd: address 300 is outside Pelco-D's range 0-255\n"},
      {"icon " + d + " Pelco-D 1000 --address 999",
       "kxd: address 999 is outside Pelco-D's range 0-255\n"},
      {"session " + d + " Pelco-D --address 999 </dev/null",
       "kxd: address 999 is outside Pelco-D's range 0-255\n"},
      {"simulate " + d + " Pelco-D --line tcp:0 --address 999",
       "kxd simulate: address 999 is outside Pelco-D's range 0-255\n"},
      {"drive " + d + " Pelco-D --line tcp:127.0.0.1:9 --address 999 </dev/null",
       "kxd drive: address 999 is outside Pelco-D's range 0-255\n"},
  };
  for (const auto& c : cases) {
    Outcome r = run(c.args);
    EXPECT_EQ(r.exitCode, 2) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
  }
  // The highest address of the range must still pass. The second byte is the address, and the last
  // is the Pelco-D checksum, the sum of the five bytes between the first and the last modulo 256:
  // FF plus four zeros gives FF.
  Outcome top = run("exec " + d + " Pelco-D 32 0 --address 255");
  EXPECT_EQ(top.exitCode, 0) << top.err;
  EXPECT_EQ(top.out, "FF FF 00 00 00 00 FF\n");
}

// The library lists a directory it cannot read as an empty one; every
// command that takes a descriptor directory names it and says why.
TEST_F(Cli, DescriptorDirectoriesThatCannotBeListedAreNamed) {
  spit(path("plain"), "not a directory");
  // One slash and 1100 letters make the 1101 bytes the message reports. The message quotes only
  // the first 40 characters of the path, so the expected text is cut the same way.
  const std::string longPath = "/" + std::string(1100, 'd');
  const struct {
    std::string dir;
    std::string says;
  } problems[] = {
      {path("none"), path("none") + ": no such directory"},
      {path("plain"), path("plain") + ": not a directory"},
      {longPath, longPath.substr(0, 40) + "...: descriptor directory path is 1101 bytes long"},
  };
  // DIR stands for the directory under test. M is no real model: the directory's problem has to be
  // reported whatever the model is. The commands that read standard input get /dev/null so that
  // they cannot wait for a terminal.
  const std::vector<std::string> commands = {"models DIR",
                                             "models DIR --json",
                                             "exec DIR M 32 0",
                                             "ptz DIR M 1 0 0",
                                             "caps DIR M",
                                             "event DIR M 1:1 1",
                                             "icon DIR M 1000",
                                             "session DIR M </dev/null",
                                             "simulate DIR M --line tcp:0",
                                             "drive DIR M --line tcp:127.0.0.1:9 </dev/null"};
  for (const auto& p : problems) {
    // The command is copied on purpose, since the replacement changes it and the list is used
    // again for the next directory. A command added without the word DIR would make replace throw.
    for (std::string command : commands) {
      command.replace(command.find("DIR"), 3, p.dir);
      Outcome r = run(command);
      EXPECT_EQ(r.exitCode, 2) << command;
      EXPECT_NE(r.err.find(p.says), std::string::npos) << command << "\n" << r.err;
      EXPECT_EQ(r.out, "") << command;
    }
  }
}

// Descriptor texts are single bytes read as Latin-1: printed in UTF-8,
// taken back in either spelling, and control characters never reach the
// terminal as they are.
TEST_F(Cli, ModelNamesPrintInUtf8AndAreTakenInEitherSpelling) {
  fs::create_directory(dir_ / "udir");
  spit(path("a.yaml"),
       "records:\n  - name: \"Cam\u00e9ra\\0\"\n  - command: {code: 32, frame: \"A0\"}\n");
  // These are YAML escapes for the single bytes 1B and 9B, both control characters: the first
  // starts a terminal escape sequence, and the second is the one-byte form of the same kind of
  // start.
  spit(path("b.yaml"), "records:\n  - name: \"Red\\x1B[31m\\x9B2J\\0\"\n");
  ASSERT_EQ(run("compile " + path("a.yaml") + " -o " + path("udir/a.kxd")).exitCode, 0);
  ASSERT_EQ(run("compile " + path("b.yaml") + " -o " + path("udir/b.kxd")).exitCode, 0);
  // The name starts at offset 2, after its record's tag and length bytes. The two UTF-8 bytes of
  // the accented letter must have become the one byte E9, or the checks below would not test the
  // conversion.
  ASSERT_EQ(slurp(path("udir/a.kxd")).find("Cam\xE9ra"), 2u) << "stored as one byte";
  const std::string udir = path("udir");
  Outcome models = run("models " + udir);
  EXPECT_EQ(models.exitCode, 0);
  // In plain output the control bytes appear as visible text, a backslash, x and two digits. The
  // JSON output below gives the real characters back once it is parsed, so the two expectations
  // differ for the same name.
  EXPECT_EQ(models.out, "Cam\u00e9ra\nRed\\x1B[31m\\x9B2J\n");
  EXPECT_EQ(nlohmann::json::parse(run("models --json " + udir).out)["models"],
            nlohmann::json::array({"Cam\u00e9ra", "Red\x1B[31m\u009B2J"}));
  // The second spelling holds a lone E9 byte, which is not valid UTF-8, so it can be matched only
  // when read as Latin-1.
  for (const std::string& spelling : {std::string("Cam\u00e9ra"), std::string("Cam\xE9ra")}) {
    Outcome r = run("exec " + udir + " " + quoted(spelling) + " 32 0");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "A0\n");
  }
  Outcome unknown = run("exec " + udir + " Camera 32 0");
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_EQ(unknown.err, "kxd: model 'Camera' is not in " + udir +
                             ", which lists 'Cam\u00e9ra', 'Red\\x1B[31m\\x9B2J'\n");
  Outcome json = run("exec " + udir + " Cam\u00e9ra 32 0 --json");
  EXPECT_EQ(nlohmann::json::parse(json.out)["model"], "Cam\u00e9ra");
  // The simulated device takes and shows the names alike.
  Outcome sim = run("simulate " + udir + " Cam\u00e9ra --line tcp:0 --timeout 0.1");
  EXPECT_EQ(sim.exitCode, 0) << sim.err;
  EXPECT_NE(sim.out.find("  (Cam\u00e9ra)\n"), std::string::npos) << sim.out;
  // C2 9B is U+009B in UTF-8. The literal is split before 2J because the digit 2 would otherwise
  // be read as part of the hex escape.
  Outcome red = run("simulate " + udir + " " +
                    quoted("Red\x1B[31m\xC2\x9B"
                           "2J") +
                    " --line tcp:0 --timeout 0.1 --json");
  EXPECT_EQ(red.exitCode, 0) << red.err;
  // Only the first line is parsed, since anything after one complete JSON value would make parse
  // throw.
  EXPECT_EQ(nlohmann::json::parse(red.out.substr(0, red.out.find('\n')))["model"],
            "Red\x1B[31m\u009B2J");
  Outcome drive = run("drive " + udir + " Cam\u00e9ra --line tcp:127.0.0.1:9 </dev/null");
  // Whether something answers on that port does not matter here, so the exit code is left
  // unchecked. The test asks only that the model was found.
  EXPECT_EQ(drive.err.find("no model"), std::string::npos) << drive.err;
}

TEST_F(Cli, CallsThatSendNothingSayWhyInOneLine) {
  const std::string d = samples();
  const struct {
    std::string args;
    std::string err;
  } cases[] = {
      {"exec " + d + " Pelco-D 50 0",
       "kxd: exec 50 0 sends nothing: command 50 is not served: the driver serves codes 3, 16 to "
       "47, 64 to 79 and 101 to 104\n"},
      {"exec " + d + " VISCA 20 5",
       "kxd: exec 20 5 sends nothing: command 20 is a speed command: no record of tag 20 "
       "(irisSpeed) at all\n"},
      {"event " + d + " Pelco-D 99:1 1",
       "kxd: event 99:1 1 sends nothing: command 104 is numbered: tag 104 (buttonCommand) has "
       "COUNT records, none for argument 99; beyond them parametrised command 72 is not served: "
       "the descriptor has no value field (tag 72)\n"},
  };
  for (const auto& c : cases) {
    Outcome r = run(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.args;
    EXPECT_EQ(r.out, "result -1\n") << c.args;
    // The expected text is copied so that the word COUNT can be filled in from the actual message;
    // cases without that word are compared as written.
    std::string err = c.err;
    if (const std::size_t at = err.find("COUNT"); at != std::string::npos) {
      // The sample's number of buttons: whatever it is, one line says it.
      const std::size_t has = r.err.find(" has ");
      // The number is taken from between the first " has " and the next space, so "has 8 records"
      // turns COUNT into 8. If the phrase is missing, a question mark goes in, and the comparison
      // below fails and shows both texts instead of cutting at a position that does not exist.
      err.replace(at, 5,
                  has == std::string::npos
                      ? "?"
                      : r.err.substr(has + 5, r.err.find(' ', has + 5) - has - 5));
    }
    EXPECT_EQ(r.err, err) << c.args;
  }
}

TEST_F(Cli, ValuesTheFieldCannotCarryAreSentWithAWarning) {
  const std::string d = samples();
  // 300 does not fit in 8 bits: 300 - 256 = 44, which is the 2C in the frame. The checksum is 01 +
  // 00 + 07 + 00 + 2C = 34. The call still counts as done, so the code is 0 and the warning goes
  // to standard error, apart from the frame.
  Outcome r = run("exec " + d + " Pelco-D 102 300 --address 1");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "FF 01 00 07 00 2C 34\n");
  EXPECT_EQ(r.err,
            "kxd: warning: the value field (tag 70: 8 bits) cannot carry 300: the frame carries "
            "44 instead\n");
  // One-based counting comes before the cut: 200 is sent as 199, 7 bits keep 199 - 128 = 71, and
  // counted from one again that is 72. With --json the warning is a member of the object.
  Outcome visca = run("exec " + d + " VISCA 102 200 --address 1 --json");
  EXPECT_EQ(visca.exitCode, 0) << visca.err;
  EXPECT_EQ(nlohmann::json::parse(visca.out)["warning"],
            "the value field (tag 70: 7 bits, one-based) cannot carry 200: the frame carries 72 "
            "instead");
  Outcome inRange = run("exec " + d + " VISCA 102 16 --address 1");
  EXPECT_EQ(inRange.err, "");
}

TEST_F(Cli, VersionIsTheProjects) {
  // The version the project's CMakeLists.txt declares.
  const std::string cmake = slurp(std::string(KXD_SAMPLES_DIR) + "/../CMakeLists.txt");
  // The search starts at project( so that a VERSION earlier in the file, such as the one in
  // cmake_minimum_required, is not taken.
  const std::size_t at = cmake.find("VERSION ", cmake.find("project("));
  ASSERT_NE(at, std::string::npos);
  // The 8 is the length of "VERSION " with its space. The number ends at the next space, closing
  // parenthesis or newline, so it may be followed by more arguments or be the last one.
  const std::string version = cmake.substr(at + 8, cmake.find_first_of(" )\n", at + 8) - at - 8);
  for (const char* flag : {"--version", "-V"}) {
    Outcome r = run(flag);
    EXPECT_EQ(r.exitCode, 0) << flag;
    EXPECT_EQ(r.out, "kxd " + version + "\n") << flag;
  }
}

TEST_F(Cli, FrameCountsAndTimeoutsMustBeAboveZero) {
  const std::string d = samples();
  const struct {
    const char* option;
    const char* message;
  } cases[] = {
      {"--frames 0", "--frames: must be a count of 1 or more frames, not '0'\n"},
      {"--frames -3", "--frames: must be a count of 1 or more frames, not '-3'\n"},
      {"--frames 2.5", "--frames: must be a whole count of frames, not '2.5'\n"},
      {"--timeout 0", "--timeout: must be a number of seconds above 0, not '0'\n"},
  };
  for (const auto& c : cases) {
    Outcome r = run("simulate " + d + " Pelco-D --line tcp:0 " + c.option);
    EXPECT_EQ(r.exitCode, 2) << c.option;
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    // The limit keeps the refusal short: a message that brought the whole help text along would
    // exceed it.
    EXPECT_LT(r.err.size(), 120u) << r.err;
  }
}

// Each help lists every line its command reads, and says what a bad line
// does: the same for both.
TEST_F(Cli, DriveAndSessionHelpListEveryVerb) {
  const struct {
    const char* command;
    std::vector<std::string> verbs;
  } cases[] = {
      {"drive --help",
       {"exec CODE [ARG]", "ptz PAN TILT ZOOM", "event ID [VALUE]", "address N", "sleep SECONDS"}},
      {"session --help",
       {"exec CODE [ARG]", "ptz PAN TILT ZOOM", "caps", "event ID [VALUE]", "address N",
        "icon INDEX"}},
  };
  for (const auto& c : cases) {
    Outcome r = run(c.command);
    EXPECT_EQ(r.exitCode, 0);
    // The newline in front and the space behind require each verb to start a line of the help; a
    // mention inside a sentence does not count.
    for (const std::string& verb : c.verbs)
      EXPECT_NE(r.out.find("\n" + verb + " "), std::string::npos) << c.command << ": " << verb;
    EXPECT_NE(r.out.find("A bad line"), std::string::npos) << c.command;
    // The line break is part of the expected text, so wrapping this paragraph of the help
    // differently fails the test even if the words stay the same.
    EXPECT_NE(r.out.find("exit\ncode 2"), std::string::npos) << c.command << "\n" << r.out;
  }
}

TEST_F(Cli, PathsPrintWithoutDoubledSlashes) {
  const std::string d = samples();
  for (const std::string& args : {"exec " + d + "// Nobody 32 0", "exec " + d + "/ Nobody 32 0",
                                  "simulate " + d + "// Nobody --line tcp:0",
                                  "drive " + d + "// Nobody --line tcp:127.0.0.1:9"}) {
    Outcome r = run(args + " </dev/null");
    EXPECT_EQ(r.exitCode, 2) << args;
    EXPECT_NE(r.err.find(d), std::string::npos) << r.err;
    // The whole message is searched, so the temporary directory's own path must not contain a
    // doubled slash either. The next check also rules out a single slash left at the end of the
    // directory.
    EXPECT_EQ(r.err.find("//"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(d + "/"), std::string::npos) << r.err;
  }
  EXPECT_EQ(nlohmann::json::parse(run("models --json " + d + "//").out)["directory"], d);
}

// A UDP port on 127.0.0.1 that takes kxd drive's datagrams and reads none.
class UdpSink {
 public:
  UdpSink() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    // The zeroed address leaves the port at 0, which asks the system for any free one; getsockname
    // then writes the chosen port back into the same structure. Tests running at once therefore do
    // not compete for a fixed port.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), size) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~UdpSink() {
    if (fd_ >= 0) ::close(fd_);
  }
  // The port belongs to this object only until its destructor closes the socket, so the object has
  // to outlive every command that is given this line.
  std::string line() const { return "udp:127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// One outcome, one exit code, whichever command meets it: 0 done, 1 a
// call that failed or findings, 2 a usage or input error.
TEST_F(Cli, EveryCommandGivesOneExitCodeForOneOutcome) {
  const std::string d = samples();
  // It stays open until the end of the test, so the drive rows send to a bound port. On a closed
  // one the system could report the datagram as refused, and the exit code would then depend on
  // the line instead of the script.
  UdpSink device;
  const std::string udp = " --line " + device.line();
  // One script for each outcome: a call that sends nothing gives 1, calls that all send give 0,
  // and a verb that does not exist gives 2. Session takes the script as a file name, drive reads
  // it from standard input.
  spit(path("sends-nothing"), "exec 50\n");
  spit(path("fine"), "exec 32\nptz 0 0 0\n");
  spit(path("bad-line"), "jump 3\n");
  spit(path("broken.yaml"), kBroken);
  // A new command belongs in each row whose outcome it can meet. Serve and onvif stand only in
  // rows that must end with 2, so no row relies on a running server coming to an end.
  const struct {
    const char* outcome;
    int code;
    std::vector<std::string> commands;
  } table[] = {
      {"done",
       0,
       {"models " + d, "check " + d, "exec " + d + " Pelco-D 32 0", "exec " + d + " pelco-d 32",
        "ptz " + d + " VISCA 0 0 0", "caps " + d + " visca", "event " + d + " Pelco-D address 3",
        "session " + d + " Pelco-D " + path("fine"),
        "simulate " + d + " pelco-d --line tcp:0 --timeout 0.1",
        "drive " + d + " pelco-d" + udp + " <" + path("fine")}},
      {"findings, or a call that sent nothing",
       1,
       {"check " + path("broken.yaml"), "exec " + d + " Pelco-D 50",
        "ptz " + d + " Pelco-D 50 0 0 --params " +
            quoted("<parameter name='address'>999</parameter>"),
        "event " + d + " Pelco-D 99:1 1", "icon " + d + " Pelco-D 99999",
        "session " + d + " Pelco-D " + path("sends-nothing"),
        "drive " + d + " pelco-d" + udp + " <" + path("sends-nothing")}},
      {"a model the directory does not hold",
       2,
       {"exec " + d + " Nobody 32", "ptz " + d + " Nobody 0 0 0", "caps " + d + " Nobody",
        "event " + d + " Nobody address 1", "icon " + d + " Nobody 1000",
        "session " + d + " Nobody </dev/null", "simulate " + d + " Nobody --line tcp:0",
        "drive " + d + " Nobody" + udp + " </dev/null", "serve " + d + " Nobody --port 0",
        "onvif " + d + " Nobody --no-discovery"}},
      {"a word missing or not a number",
       2,
       {"exec " + d + " Pelco-D", "exec " + d + " Pelco-D x", "ptz " + d + " Pelco-D 1 2",
        "caps " + d, "event " + d + " Pelco-D", "icon " + d + " Pelco-D one",
        "session " + d + " --model", "simulate " + d + " --line tcp:0",
        "drive " + d + udp + " </dev/null", "onvif " + d + " --no-discovery"}},
      {"a bad script line",
       2,
       {"session " + d + " Pelco-D " + path("bad-line"),
        "drive " + d + " pelco-d" + udp + " <" + path("bad-line")}},
  };
  for (const auto& row : table) {
    for (const std::string& command : row.commands) {
      Outcome r = run(command);
      EXPECT_EQ(r.exitCode, row.code) << row.outcome << ": " << command << "\n" << r.err;
      // Each says why, on standard error (findings go to standard output).
      if (row.code == 2) {
        EXPECT_NE(r.err, "") << command;
      }
    }
  }
}

// MODEL is the word after DIR in every command; --model MODEL is its alias
// anywhere on the line, and then the words after DIR are the command's own.
TEST_F(Cli, TheModelIsTheWordAfterDirOrTheModelOption) {
  const std::string d = samples();
  spit(path("script"), "exec 102 3\nevent address 2\nexec 32\n");
  // Some pairs are meant to fail, such as those with the model Nobody: their two spellings must
  // then give the same message as well as the same code.
  const struct {
    std::string word, option;
  } pairs[] = {
      {"exec " + d + " pelco-d 32 --address 1", "exec " + d + " 32 --model pelco-d --address 1"},
      {"exec " + d + " Pelco-D 102 7", "exec --model Pelco-D " + d + " 102 7"},
      {"ptz " + d + " VISCA -50 25 0", "ptz " + d + " -50 25 0 --model VISCA"},
      {"caps " + d + " visca", "caps " + d + " --model visca"},
      {"event " + d + " Pelco-D ind-70 5", "event " + d + " --model Pelco-D ind-70 5"},
      {"icon " + d + " Pelco-D 99999", "icon " + d + " 99999 --model Pelco-D"},
      {"session " + d + " Pelco-D " + path("script"),
       "session " + d + " " + path("script") + " --model Pelco-D"},
      {"simulate " + d + " Nobody --line tcp:0", "simulate " + d + " --model Nobody --line tcp:0"},
      {"serve " + d + " Nobody", "serve " + d + " --model Nobody"},
      {"onvif " + d + " Nobody --no-discovery", "onvif " + d + " --model Nobody --no-discovery"},
  };
  for (const auto& p : pairs) {
    // The added redirection gives both runs an empty standard input, so neither can wait for a
    // terminal.
    const Outcome word = run(p.word + " </dev/null");
    const Outcome option = run(p.option + " </dev/null");
    EXPECT_EQ(word.exitCode, option.exitCode) << p.word;
    EXPECT_EQ(word.out, option.out) << p.word;
    EXPECT_EQ(word.err, option.err) << p.word;
  }
  // A fixed command needs no argument, and a file's stem names its model.
  EXPECT_EQ(run("exec " + d + " pelco-d 32 --address 1").out, "FF 01 00 00 00 00 01\n");
  // In the first case --model already names the model, so the words after DIR are the command's
  // own: Pelco-D is taken as CODE and 32 as its argument, which leaves 0 as the one too many. The
  // surplus is reported before CODE is found not to be a number.
  const struct {
    std::string args, err;
  } twice[] = {
      {"exec " + d + " Pelco-D 32 0 --model Pelco-D",
       "--model: names the model already: the words after DIR are CODE ..., and '0' is one too "
       "many\n"},
      {"serve " + d + " Pelco-D --model Pelco-D",
       "--model: names the model, and 'Pelco-D' names it again\n"},
      {"exec " + d, "MODEL (or --model) is required\n"},
      {"exec " + d + " --model Pelco-D", "CODE is required\n"},
      {"exec " + d + " Pelco-D 3x", "CODE: must be a whole number, not '3x'\n"},
  };
  for (const auto& t : twice) {
    Outcome r = run(t.args);
    EXPECT_EQ(r.exitCode, 2) << t.args;
    // The closing hint is the same for every case, so it is added here instead of being repeated
    // in the table.
    EXPECT_EQ(r.err, t.err + "Run with --help for more information.\n") << t.args;
  }
  // Each command's help says so.
  for (const char* command :
       {"exec", "ptz", "caps", "event", "icon", "session", "simulate", "drive", "serve", "onvif"}) {
    Outcome help = run(std::string(command) + " --help");
    // The usage is the text up to the first blank line. Cutting it there keeps a mention of MODEL
    // further down in the help from satisfying the check.
    const std::string usage = help.out.substr(0, help.out.find("\n\n"));
    // DIR may be left out (installed_descriptors_test.cpp).
    EXPECT_TRUE(usage.find("[DIR] MODEL") != std::string::npos ||
                usage.find("[DIR] [MODEL]") != std::string::npos)
        << command << "\n"
        << usage;
    EXPECT_NE(help.out.find("--model MODEL says the same"), std::string::npos) << command;
    EXPECT_NE(help.out.find("as MODEL names it (an alias)"), std::string::npos) << command;
  }
}

}  // namespace
