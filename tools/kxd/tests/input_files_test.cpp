// Reading the tools' input files: regular files only, opened without
// blocking, never more than a limit; element image files only from inside
// the source's folder and no larger than an element record carries.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "check_support.h"
#include "format/compile.h"
#include "format/element_file.h"
#include "format/files.h"
#include "format/source_error.h"

namespace {

namespace fs = std::filesystem;

// A file of size bytes that takes no room on disk.
void sparseFile(const std::string& path, off_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

std::string readError(const std::string& path, std::size_t limit = kxd::kMaxInputFile) {
  try {
    kxd::readWholeFile(path, limit);
  } catch (const kxd::FileError& e) {
    return e.what();
  }
  return "(read)";
}

std::string elementFileError(const std::string& folder, const std::string& name) {
  try {
    kxd::readElementFile(folder, name);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(read)";
}

// A test that would wait for ever fails within a bounded time instead.
class Bounded : public ::testing::Test {
 protected:
  void SetUp() override { ::alarm(60); }
  void TearDown() override { ::alarm(0); }
  kxdtest::ScratchDir dir_;
};

TEST_F(Bounded, OnlyRegularFilesAreRead) {
  ASSERT_EQ(::mkfifo(dir_.file("pipe").c_str(), 0600), 0);
  EXPECT_EQ(readError(dir_.file("pipe")),
            dir_.file("pipe") + ": a FIFO, not a regular file: only regular files are read");
  EXPECT_EQ(readError(dir_.path()),
            dir_.path() + ": a directory, not a regular file: only regular files are read");
  EXPECT_EQ(readError("/dev/zero"),
            "/dev/zero: a character device, not a regular file: only regular files are read");
  EXPECT_EQ(readError(dir_.file("none")),
            dir_.file("none") + ": cannot open: No such file or directory");
}

TEST_F(Bounded, AFileUpToTheLimitIsReadAndALargerOneRefused) {
  dir_.write("four", "abcd");
  EXPECT_EQ(kxd::readWholeFile(dir_.file("four"), 4), (kxd::Bytes{'a', 'b', 'c', 'd'}));
  EXPECT_EQ(readError(dir_.file("four"), 3),
            dir_.file("four") + ": larger than 3 bytes, the most read here");
  // Refused by its size alone: reading it would take a terabyte.
  sparseFile(dir_.file("huge"), off_t(1) << 40);
  EXPECT_EQ(readError(dir_.file("huge")),
            dir_.file("huge") + ": larger than 67108864 bytes, the most read here");
}

struct RefusedName {
  const char* name;
  const char* reason;
};

TEST_F(Bounded, ElementFilesComeFromInsideTheSourcesFolderOnly) {
  kxdtest::ScratchDir elsewhere;
  elsewhere.write("secret", "key");
  fs::create_directory(dir_.file("icons"));
  dir_.write("icons/up.png", "PNG");
  fs::create_symlink(elsewhere.file("secret"), dir_.file("icons/secret.png"));
  fs::create_symlink("/dev/zero", dir_.file("zero.png"));
  fs::create_symlink("icons/up.png", dir_.file("link.png"));
  ASSERT_EQ(::mkfifo(dir_.file("pipe.png").c_str(), 0600), 0);

  EXPECT_EQ(kxd::readElementFile(dir_.path(), "icons/up.png"), (kxd::Bytes{'P', 'N', 'G'}));
  EXPECT_EQ(kxd::readElementFile(dir_.path(), "./link.png"), (kxd::Bytes{'P', 'N', 'G'}));
  const std::string accepted = "give a path relative to the source's folder, such as icons/up.png";
  const std::string real = fs::canonical(dir_.path()).string();
  const RefusedName refused[] = {
      {"", "the path is empty"},
      {"/dev/zero", "an absolute path is refused"},
      {"../x.png", "a path with '..' leaves the source's folder"},
      {"icons/../../x.png", "a path with '..' leaves the source's folder"},
  };
  for (const RefusedName& r : refused)
    EXPECT_EQ(elementFileError(dir_.path(), r.name), std::string(r.reason) + ": " + accepted);
  EXPECT_EQ(elementFileError(dir_.path(), "icons/secret.png"),
            "it leads to " + fs::canonical(elsewhere.file("secret")).string() +
                ", outside the source's folder " + real +
                ": image files are read from inside that folder only");
  EXPECT_EQ(elementFileError(dir_.path(), "zero.png"),
            "it leads to /dev/zero, outside the source's folder " + real +
                ": image files are read from inside that folder only");
  EXPECT_EQ(elementFileError(dir_.path(), "pipe.png"),
            "a FIFO, not a regular file: only regular files are read");
}

TEST_F(Bounded, AnElementFileFillsOneRecordAtMost) {
  // The long header states payloads up to 0x7FFFFF bytes; the element's
  // own four bytes come first.
  EXPECT_EQ(kxd::kMaxElementFile, 0x7FFFFFu - 4);
  sparseFile(dir_.file("full.png"), kxd::kMaxElementFile);
  sparseFile(dir_.file("over.png"), kxd::kMaxElementFile + 1);
  dir_.write("full.yaml", "records:\n  - element: {pos: [0, 0], kind: image, file: full.png}\n");
  dir_.write("over.yaml", "records:\n  - element: {pos: [0, 0], kind: image, file: over.png}\n");
  EXPECT_EQ(kxd::compileFile(dir_.file("full.yaml")).size(), 4 + 0x7FFFFFu);
  try {
    kxd::compileFile(dir_.file("over.yaml"));
    ADD_FAILURE() << "compiled";
  } catch (const kxd::SourceError& e) {
    EXPECT_EQ(std::string(e.what()), dir_.file("over.yaml") +
                                         ":2:47: element: file 'over.png': larger than 8388603 "
                                         "bytes, the most read here");
  }
}

TEST(Paths, JoinedAndTidiedWithOneSlash) {
  EXPECT_EQ(kxd::joinPath("cams", "x.kxd"), "cams/x.kxd");
  EXPECT_EQ(kxd::joinPath("cams/", "x.kxd"), "cams/x.kxd");
  EXPECT_EQ(kxd::joinPath("", "x.kxd"), "x.kxd");
  EXPECT_EQ(kxd::joinPath("/", "x.kxd"), "/x.kxd");
  EXPECT_EQ(kxd::tidyPath("cams//x.kxd"), "cams/x.kxd");
  EXPECT_EQ(kxd::tidyPath("//a///b/"), "/a/b");
  EXPECT_EQ(kxd::tidyPath("x.kxd"), "x.kxd");
}

}  // namespace
