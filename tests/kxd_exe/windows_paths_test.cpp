// The tools' path rules on Windows: '\' as well as '/' between parts, a
// drive letter's root and its current folder, UNC names kept whole.
#include <gtest/gtest.h>

#include <string>

#include "format/files.h"

namespace {

struct PathCase {
  const char* path;
  const char* directory;
  const char* base;
  const char* tidy;
  bool absolute;
};

TEST(WindowsPaths, SplitAndTidy) {
  const PathCase cases[] = {
      {"x.kxd", "", "x.kxd", "x.kxd", false},
      {"cams\\x.kxd", "cams", "x.kxd", "cams\\x.kxd", false},
      {"cams/sub\\x.kxd", "cams/sub", "x.kxd", "cams/sub\\x.kxd", false},
      {"C:x.kxd", "C:", "x.kxd", "C:x.kxd", true},
      {"C:\\x.kxd", "C:\\", "x.kxd", "C:\\x.kxd", true},
      {"c:\\cams\\\\x.kxd", "c:\\cams\\", "x.kxd", "c:\\cams\\x.kxd", true},
      {"C:\\", "C:\\", "", "C:\\", true},
      {"Z:/work//samples/", "Z:/work//samples", "", "Z:/work/samples", true},
      {"\\\\server\\share\\x.kxd", "\\\\server\\share", "x.kxd", "\\\\server\\share\\x.kxd", true},
      {"\\x.kxd", "\\", "x.kxd", "\\x.kxd", true},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(kxd::directoryOf(c.path), c.directory) << c.path;
    EXPECT_EQ(kxd::baseNameOf(c.path), c.base) << c.path;
    EXPECT_EQ(kxd::tidyPath(c.path), c.tidy) << c.path;
    EXPECT_EQ(kxd::isAbsolutePath(c.path), c.absolute) << c.path;
  }
}

TEST(WindowsPaths, JoinAddsNoSeparatorAfterOne) {
  EXPECT_EQ(kxd::joinPath("cams", "x.kxd"), "cams/x.kxd");
  EXPECT_EQ(kxd::joinPath("cams\\", "x.kxd"), "cams\\x.kxd");
  EXPECT_EQ(kxd::joinPath("C:", "x.kxd"), "C:x.kxd");
  EXPECT_EQ(kxd::joinPath("C:\\", "x.kxd"), "C:\\x.kxd");
}

}  // namespace
