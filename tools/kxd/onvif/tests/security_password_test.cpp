// Where the password comes from: a file only its owner can read (mode,
// type, size, one line) or KXD_ONVIF_PASSWORD; every refusal names the
// file and what would be accepted, and none holds the password.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "onvif/security/password.h"
#include "security_fixture.h"

namespace kxd::onvif {
namespace {

using testing::kSecret;

class PasswordFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kxd-onvif-password-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    for (const std::string& path : made_) ::unlink(path.c_str());
    ::rmdir(dir_.c_str());
  }
  std::string write(const std::string& name, const std::string& content, mode_t mode) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    ::chmod(path.c_str(), mode);
    made_.push_back(path);
    return path;
  }

  std::string dir_;
  std::vector<std::string> made_;
};

TEST_F(PasswordFile, ReadsOneLine) {
  const std::pair<std::string, mode_t> files[] = {
      {std::string(kSecret) + "\n", 0600},
      {std::string(kSecret) + "\r\n", 0600},
      {std::string(kSecret), 0600},
      {std::string(kSecret) + "\n", 0400},
  };
  int n = 0;
  for (const auto& [content, mode] : files) {
    const std::string path = write("ok" + std::to_string(n++), content, mode);
    const PasswordRead read = readPasswordFile(path);
    ASSERT_TRUE(read) << path << ": " << read.error;
    EXPECT_EQ(read.password->reveal(), kSecret) << path;
  }
  // Spaces are the password's own.
  const PasswordRead spaced = readPasswordFile(write("spaced", " a b \n", 0600));
  ASSERT_TRUE(spaced);
  EXPECT_EQ(spaced.password->reveal(), " a b ");
}

TEST_F(PasswordFile, RefusesWithTheFileAndTheRemedy) {
  struct Case {
    const char* name;
    std::string content;
    mode_t mode;
    const char* message;  // %s stands for the path
  };
  const std::string secret = kSecret;
  const Case cases[] = {
      {"world", secret + "\n", 0644, "readable by others; chmod 600 %s"},
      {"group", secret + "\n", 0640, "readable by others; chmod 600 %s"},
      {"others", secret + "\n", 0604, "readable by others; chmod 600 %s"},
      {"groupwrite", secret + "\n", 0620, "writable by others; chmod 600 %s"},
      {"empty", "", 0600, "is empty"},
      {"newline", "\n", 0600, "is empty"},
      {"crlf", "\r\n", 0600, "is empty"},
      {"twolines", secret + "\n" + secret + "\n", 0600, "more than one line"},
      {"blankline", secret + "\n\n", 0600, "more than one line"},
      {"nul", secret + std::string(1, '\0') + "x", 0600, "NUL byte"},
      {"big", std::string(kMaxPasswordBytes + 1, 'p'), 0600, "larger than 1024 bytes"},
  };
  for (const Case& c : cases) {
    const std::string path = write(c.name, c.content, c.mode);
    const PasswordRead read = readPasswordFile(path);
    EXPECT_FALSE(read) << c.name;
    std::string expected = c.message;
    if (const auto at = expected.find("%s"); at != std::string::npos) {
      expected.replace(at, 2, path);
    }
    EXPECT_NE(read.error.find(expected), std::string::npos) << c.name << ": " << read.error;
    EXPECT_NE(read.error.find("password file " + path), std::string::npos) << read.error;
    EXPECT_EQ(read.error.find(kSecret), std::string::npos) << read.error;
  }
  // A password exactly at the bound passes.
  EXPECT_TRUE(readPasswordFile(write("bound", std::string(kMaxPasswordBytes, 'p'), 0600)));
}

TEST_F(PasswordFile, RefusesWhatIsNotARegularFile) {
  const std::string missing = dir_ + "/missing";
  const PasswordRead none = readPasswordFile(missing);
  EXPECT_FALSE(none);
  EXPECT_NE(none.error.find("password file " + missing + ": cannot open it"), std::string::npos)
      << none.error;

  const PasswordRead directory = readPasswordFile(dir_);
  EXPECT_NE(directory.error.find("not a regular file"), std::string::npos) << directory.error;

  // A FIFO would block a plain open until a writer came.
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  made_.push_back(fifo);
  const PasswordRead pipe = readPasswordFile(fifo);
  EXPECT_NE(pipe.error.find("not a regular file"), std::string::npos) << pipe.error;

  // A link is followed, and what it leads to is judged.
  const std::string target = write("target", std::string(kSecret) + "\n", 0600);
  const std::string link = dir_ + "/link";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  made_.push_back(link);
  const PasswordRead linked = readPasswordFile(link);
  ASSERT_TRUE(linked) << linked.error;
  EXPECT_EQ(linked.password->reveal(), kSecret);
}

class PasswordVariable : public ::testing::Test {
 protected:
  void TearDown() override { ::unsetenv(kPasswordVariable); }
};

TEST_F(PasswordVariable, ReadsTheEnvironment) {
  ::setenv(kPasswordVariable, (std::string(kSecret) + "\n").c_str(), 1);
  const PasswordRead read = readPasswordVariable();
  ASSERT_TRUE(read) << read.error;
  EXPECT_EQ(read.password->reveal(), kSecret);

  ::unsetenv(kPasswordVariable);
  const PasswordRead unset = readPasswordVariable();
  EXPECT_FALSE(unset);
  EXPECT_NE(unset.error.find("KXD_ONVIF_PASSWORD is not set"), std::string::npos) << unset.error;

  ::setenv(kPasswordVariable, "", 1);
  EXPECT_NE(readPasswordVariable().error.find("KXD_ONVIF_PASSWORD is empty"), std::string::npos);

  ::setenv(kPasswordVariable, (std::string(kSecret) + "\n" + kSecret).c_str(), 1);
  const PasswordRead two = readPasswordVariable();
  EXPECT_FALSE(two);
  EXPECT_EQ(two.error.find(kSecret), std::string::npos) << two.error;
}

TEST(Password, CopiesAndMovesKeepTheBytes) {
  Password one(kSecret);
  Password copy = one;
  Password moved = std::move(one);
  EXPECT_EQ(copy.reveal(), kSecret);
  EXPECT_EQ(moved.reveal(), kSecret);
  EXPECT_TRUE(one.empty());  // NOLINT(bugprone-use-after-move): moving wipes the source
  copy = moved;
  EXPECT_EQ(copy.reveal(), kSecret);
}

}  // namespace
}  // namespace kxd::onvif
