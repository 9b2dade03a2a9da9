// kxd check and the host commands as processes: exit codes, the summary of
// models, inputs that cannot be read, negative numbers as positional
// arguments, JSON that parses, and standard output that holds the tool's own
// output only, never the driver's copy of the document.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "check_support.h"

namespace {

struct Outcome {
  int exitCode;
  std::string out;
  std::string err;
};

class KxdProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.compile(std::string(KXD_FIXTURES_DIR) + "/check-camera.yaml", "check-camera.kxd");
  }

  Outcome run(const std::string& args, const std::string& stdinText = "") {
    return runCommand(std::string(KXD_EXECUTABLE) + " " + args, stdinText);
  }

  // A tool that waits for ever fails the test instead of hanging it.
  Outcome runBounded(const std::string& args) {
    return runCommand("timeout 20 " + std::string(KXD_EXECUTABLE) + " " + args, "");
  }

  Outcome runCommand(const std::string& command, const std::string& stdinText) {
    out_.write("stdin", stdinText);
    std::string cmd = command + " <" + out_.file("stdin") + " >" + out_.file("stdout") + " 2>" +
                      out_.file("stderr");
    int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, kxdtest::readText(out_.file("stdout")),
            kxdtest::readText(out_.file("stderr"))};
  }

  // "DIR 'Test Dome'" for the host commands.
  std::string model() const { return dir_.path() + " 'Test Dome'"; }

  kxdtest::ScratchDir dir_;
  kxdtest::ScratchDir out_;
};

TEST_F(KxdProcess, HelpOnTheNewSubcommands) {
  for (const char* c : {"check", "models", "exec", "ptz", "caps", "event", "icon", "session"}) {
    Outcome r = run(std::string(c) + " --help");
    EXPECT_EQ(r.exitCode, 0) << c;
    EXPECT_NE(r.out.find("Usage:"), std::string::npos) << c;
  }
}

TEST_F(KxdProcess, CheckExitCodes) {
  dir_.write("clean.yaml", "records:\n  - name: \"Cam\\0\"\n");
  dir_.write("warns.yaml", "records:\n  - name: \"\"\n");
  dir_.write("broken.kxd", std::string("\x00\x04"
                                       "Cam\x00\x0A",
                                       7));
  const std::string noAddress = ": no address field, so frames carry no device address\n";
  Outcome clean = run("check " + dir_.file("clean.yaml"));
  EXPECT_EQ(clean.exitCode, 0);
  EXPECT_EQ(clean.out, "model 'Cam' in " + dir_.file("clean.yaml") + noAddress +
                           "0 errors, 0 warnings in 1 file\n");
  Outcome warns = run("check " + dir_.file("warns.yaml"));
  EXPECT_EQ(warns.exitCode, 0);
  EXPECT_EQ(warns.out, dir_.file("warns.yaml") +
                           ":2:5: warning: empty model name: the model list shows an empty entry "
                           "[empty-name]\nmodel '' in " +
                           dir_.file("warns.yaml") + noAddress + "0 errors, 1 warning in 1 file\n");
  EXPECT_EQ(run("check --werror " + dir_.file("warns.yaml")).exitCode, 1);
  Outcome broken = run("check " + dir_.file("clean.yaml") + " " + dir_.file("broken.kxd"));
  EXPECT_EQ(broken.exitCode, 1);
  EXPECT_NE(broken.out.find(dir_.file("broken.kxd") + ":0x0006: error: 1 byte after the last"),
            std::string::npos)
      << broken.out;
  EXPECT_NE(broken.out.find("1 error, 0 warnings in 2 files\n"), std::string::npos);
  Outcome missing = run("check " + dir_.file("none.kxd"));
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_NE(missing.err.find("none.kxd"), std::string::npos);
  EXPECT_EQ(run("check").exitCode, 2);
}

TEST_F(KxdProcess, CheckOfADirectoryAsJson) {
  dir_.write("broken.kxd", std::string("\x00\x04"
                                       "Cam\x00\x0A",
                                       7));
  Outcome r = run("check --json " + dir_.path());
  EXPECT_EQ(r.exitCode, 1);
  nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["errors"], 1);
  EXPECT_EQ(j["warnings"], 0);
  EXPECT_EQ(j["files"],
            nlohmann::json::array({dir_.file("broken.kxd"), dir_.file("check-camera.kxd")}));
  ASSERT_EQ(j["findings"].size(), 1u);
  EXPECT_EQ(j["findings"][0]["code"], "trailing-bytes");
  EXPECT_EQ(j["findings"][0]["offset"], 6);
  EXPECT_EQ(j["findings"][0]["severity"], "error");
  EXPECT_EQ(j["findings"][0]["file"], dir_.file("broken.kxd"));
}

// Each model of each file checked, with the addresses its frames carry;
// names in UTF-8 for the terminal, control bytes escaped.
TEST_F(KxdProcess, CheckSummarisesEachModelsAddressRange) {
  dir_.write("latin.yaml", "records:\n  - name: \"Cam\\xE9ra\\0\"\n  - name: \"\\x1B[2Jx\\0\"\n");
  dir_.write("span.yaml",
             "records:\n  - name: \"Span\\0\"\n  - address: {span: 8, mask: \"FF\"}\n"
             "  - template: {code: 64, frame: \"00 00\"}\n");
  Outcome text = run("check " + dir_.path());
  EXPECT_EQ(text.exitCode, 0) << text.out;
  EXPECT_EQ(text.out,
            dir_.file("span.yaml") +
                ":3:21: warning: address field's span is 8 (not negative): the driver makes no "
                "address mask, so no frame carries the device address; the record serves only as "
                "command 64's value field [address-span]\n"
                "model 'Test Dome' in " +
                dir_.file("check-camera.kxd") + ": addresses 0-255\n" + "model 'Cam\u00E9ra' in " +
                dir_.file("latin.yaml") +
                ": no address field, so frames carry no device address\n" +
                "model '\\x1B[2Jx' in " + dir_.file("latin.yaml") +
                ": no address field, so frames carry no device address\n" + "model 'Span' in " +
                dir_.file("span.yaml") +
                ": its address field makes no address mask, so frames carry no device address\n" +
                "0 errors, 1 warning in 3 files\n");
  Outcome json = run("check --json " + dir_.path());
  nlohmann::json models = nlohmann::json::parse(json.out)["models"];
  ASSERT_EQ(models.size(), 4u) << json.out;
  EXPECT_EQ(models[0], nlohmann::json({{"file", dir_.file("check-camera.kxd")},
                                       {"name", "Test Dome"},
                                       {"addressField", true},
                                       {"addressRange", "0-255"}}));
  EXPECT_EQ(models[1], nlohmann::json({{"file", dir_.file("latin.yaml")},
                                       {"name", "Cam\u00E9ra"},
                                       {"addressField", false},
                                       {"addressRange", nullptr}}));
  EXPECT_EQ(models[2]["name"], "\x1B[2Jx");
  EXPECT_EQ(models[3]["addressField"], true);
  EXPECT_EQ(models[3]["addressRange"], nullptr);
}

// A directory that the library could not list is an input error that says
// why, never an empty check.
TEST_F(KxdProcess, CheckOfADirectoryThatCannotBeListed) {
  std::string longDir = dir_.path();
  while (longDir.size() <= 1100) longDir += "/" + std::string(200, 'd');
  std::filesystem::create_directories(longDir);
  dir_.compile(std::string(KXD_FIXTURES_DIR) + "/check-camera.yaml", "long.kxd");
  std::filesystem::copy_file(dir_.file("long.kxd"), longDir + "/long.kxd");
  struct Case {
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {dir_.file("none"), dir_.file("none") + ": no such directory\n"},
      {dir_.file("check-camera.kxd") + "/", dir_.file("check-camera.kxd") + ": not a directory\n"},
      {longDir, longDir.substr(0, 40) + "...: descriptor directory path is " +
                    std::to_string(longDir.size()) +
                    " bytes long; the library takes at most 1017\n"},
  };
  for (const Case& c : cases) {
    Outcome r = run("check " + c.path);
    EXPECT_EQ(r.exitCode, 2) << c.path;
    EXPECT_EQ(r.out, "") << c.path;
    EXPECT_EQ(r.err, c.message) << c.path;
  }
  // Root reads any directory: the case needs an ordinary user.
  if (::geteuid() != 0) {
    std::filesystem::create_directory(dir_.file("closed"));
    std::filesystem::permissions(dir_.file("closed"), std::filesystem::perms::none);
    Outcome r = run("check " + dir_.file("closed"));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, dir_.file("closed") + ": cannot be read (Permission denied)\n");
    std::filesystem::permissions(dir_.file("closed"), std::filesystem::perms::owner_all);
  }
}

// A FIFO named as an input is refused at once, as the library's scan
// refuses it: no tool waits for a writer that never comes.
TEST_F(KxdProcess, AFifoIsRefusedWithoutWaiting) {
  ASSERT_EQ(::mkfifo(dir_.file("pipe.kxd").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(dir_.file("pipe.yaml").c_str(), 0600), 0);
  const std::string refused = ": a FIFO, not a regular file: only regular files are read\n";
  for (const std::string& command :
       {"check " + dir_.file("pipe.kxd"), "check " + dir_.file("pipe.yaml"),
        "dump " + dir_.file("pipe.kxd"), "decompile " + dir_.file("pipe.kxd")}) {
    Outcome r = runBounded(command);
    EXPECT_EQ(r.exitCode, 2) << command;
    EXPECT_NE(r.err.find(refused), std::string::npos) << command << ": " << r.err;
  }
  Outcome compile = runBounded("compile " + dir_.file("pipe.yaml") + " -o " + dir_.file("out.kxd"));
  EXPECT_EQ(compile.exitCode, 2);
  EXPECT_EQ(compile.err, dir_.file("pipe.yaml") + refused);
}

// Paths are printed with one slash between their parts, whatever the
// command line wrote.
TEST_F(KxdProcess, PathsPrintWithoutDoubledSlashes) {
  dir_.write("again.kxd", std::string("\x00\x0ATest Dome\x00", 12));
  dir_.write("bad.yaml", "records:\n  - presets: -1\n");
  Outcome check = run("check " + dir_.path() + "/");
  EXPECT_EQ(check.out.find("//"), std::string::npos) << check.out;
  EXPECT_NE(
      check.out.find(dir_.file("check-camera.kxd") + ":0x0000: error: model name 'Test Dome'"),
      std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find(dir_.file("bad.yaml") + ":2:14: error:"), std::string::npos)
      << check.out;
  nlohmann::json files =
      nlohmann::json::parse(run("check --json " + dir_.path() + "//").out)["files"];
  EXPECT_EQ(files, nlohmann::json::array({dir_.file("again.kxd"), dir_.file("bad.yaml"),
                                          dir_.file("check-camera.kxd")}));
  const std::string twice = dir_.path() + "//";
  Outcome compile = run("compile " + twice + "bad.yaml -o " + twice + "bad.kxd");
  EXPECT_EQ(compile.err,
            dir_.file("bad.yaml") + ":2:14: presets must be from 0 to 65535, not -1\n");
  Outcome dump = run("dump " + twice + "none.kxd");
  EXPECT_EQ(dump.err, dir_.file("none.kxd") + ": cannot open: No such file or directory\n");
  Outcome checkFile = run("check " + twice + "none.kxd");
  EXPECT_EQ(checkFile.err, dir_.file("none.kxd") + ": cannot open: No such file or directory\n");
}

TEST_F(KxdProcess, HostCommandsGolden) {
  Outcome models = run("models " + dir_.path());
  EXPECT_EQ(models.exitCode, 0);
  EXPECT_EQ(models.out, "Test Dome\n");
  Outcome exec = run("exec " + model() + " 70 5 --address 1");
  EXPECT_EQ(exec.exitCode, 0) << exec.err;
  EXPECT_EQ(exec.out, "FF 01 00 07 00 05 0D\n");
  Outcome params =
      run("exec " + model() + " 70 5 --params \"<parameter name='address'>3</parameter>\"");
  EXPECT_EQ(params.out, "FF 03 00 07 00 05 0F\n");
  Outcome event = run("event " + model() + " 2:1 1");
  EXPECT_EQ(event.out, "FF 00 00 23 00 03 26\nset 0 = 0\nset 1 = 0\n");
  Outcome caps = run("caps " + model());
  EXPECT_EQ(caps.exitCode, 0);
  EXPECT_EQ(caps.out.find(">>"), std::string::npos) << "the driver's own copy";
  EXPECT_EQ(caps.out.rfind("<caps>", 0), 0u);
  EXPECT_EQ(caps.out.substr(caps.out.size() - 8), "</caps>\n");
}

TEST_F(KxdProcess, NegativeNumbersArePositionalArguments) {
  EXPECT_EQ(run("ptz " + model() + " -50 0 0").out, "FF 00 00 04 1F 00 23\n");
  EXPECT_EQ(run("ptz " + model() + " --address 1 -- -50 -25 0").out, "FF 01 00 14 1F 0F 43\n");
  EXPECT_EQ(run("exec " + model() + " 19 -1").out, "FF 00 01 00 00 00 01\n");
}

TEST_F(KxdProcess, FailedCallsExitWithOne) {
  Outcome exec = run("exec " + model() + " 50 0");
  EXPECT_EQ(exec.exitCode, 1);
  EXPECT_EQ(exec.out, "result -1\n");
  Outcome icon = run("icon " + model() + " 1007");
  EXPECT_EQ(icon.exitCode, 1);
  EXPECT_EQ(icon.err, "kxd: no element for icon index 1007\n");
  Outcome unknown = run("exec " + dir_.path() + " Nobody 32 0");
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_EQ(unknown.err,
            "kxd: model 'Nobody' is not in " + dir_.path() + ", which lists 'Test Dome'\n");
}

TEST_F(KxdProcess, JsonOfHostCommands) {
  Outcome exec = run("exec " + model() + " 102 0 --json --explain");
  EXPECT_EQ(exec.exitCode, 0);
  nlohmann::json e = nlohmann::json::parse(exec.out);
  EXPECT_EQ(e["call"], "exec");
  EXPECT_EQ(e["model"], "Test Dome");
  EXPECT_EQ(e["frames"], nlohmann::json::array({"FF 00 00 07 00 00 07"}));
  EXPECT_EQ(e["result"], 0);
  EXPECT_EQ(e["explain"].back(), "result 0: one frame sent");
  nlohmann::json caps = nlohmann::json::parse(run("caps " + model() + " --json").out);
  EXPECT_EQ(caps["document"].get<std::string>().rfind("<caps>", 0), 0u);
  nlohmann::json models = nlohmann::json::parse(run("models --json " + dir_.path()).out);
  EXPECT_EQ(models["models"], nlohmann::json::array({"Test Dome"}));
  nlohmann::json icon = nlohmann::json::parse(run("icon " + model() + " 5 --json").out);
  EXPECT_EQ(icon["bytes"], "4D 65 6E 75");
  nlohmann::json ptz = nlohmann::json::parse(run("ptz " + model() + " -50 0 0 --json").out);
  EXPECT_EQ(ptz["pan"], -50);
  EXPECT_EQ(ptz["frames"], nlohmann::json::array({"FF 00 00 04 1F 00 23"}));
}

TEST_F(KxdProcess, IconWrittenToAFile) {
  Outcome r = run("icon " + model() + " 1006 -o " + out_.file("icon.png"));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(kxdtest::readText(out_.file("icon.png")),
            std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16));
}

TEST_F(KxdProcess, SessionFromAScriptAndFromStandardInput) {
  dir_.write("s.txt", "address 1\nexec 32\n");
  EXPECT_EQ(run("session " + model() + " " + dir_.file("s.txt")).out,
            "> address 1\n> exec 32\nFF 01 00 00 00 00 01\n");
  Outcome piped = run("session " + model(), "exec 32 0\nbogus\n");
  EXPECT_EQ(piped.exitCode, 2);
  EXPECT_EQ(piped.out, "> exec 32 0\nFF 00 00 00 00 00 00\n");
  EXPECT_EQ(piped.err,
            "stdin:2: 'bogus' is not a session command; they are exec, ptz, caps, event, address "
            "and icon\n");
}

// A file name from the directory listing never reaches the terminal raw:
// its control bytes print escaped, in findings and in the summary alike.
TEST_F(KxdProcess, CheckEscapesControlBytesOfListedFileNames) {
  const std::string sub = dir_.path() + "/names";
  std::filesystem::create_directories(sub);
  std::ofstream(sub + "/\x1B[2Jx\xC2\x9B.yaml")
      << "records:\n  - name: \"N\\0\"\n  - address: {span: 8, mask: \"FF\"}\n";
  Outcome r = run("check " + sub);
  EXPECT_EQ(r.out.find('\x1B'), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\xC2\x9B"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(sub + "/\\x1B[2Jx\\xC2\\x9B.yaml:3:"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("model 'N' in " + sub + "/\\x1B[2Jx\\xC2\\x9B.yaml: "), std::string::npos)
      << r.out;
}

}  // namespace
