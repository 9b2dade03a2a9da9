// Descriptor directories that hosts do not expect: a path that is a file,
// odd file names, devices and many thousands of files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "descriptor/catalogue.h"
#include "kxdll/kxdll.h"
#include "support/descriptor_builder.h"
#include "support/host.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <unistd.h>
#endif

using namespace kxtest;

namespace {

std::vector<std::string> list(const std::string& directory) {
  std::vector<std::string> out;
  for (const char** p = kxdll_getModelList(directory.c_str()); *p; ++p) out.push_back(*p);
  return out;
}

class Directories : public ::testing::Test {
 protected:
  void SetUp() override { kx::resetCatalogue(); }
  void TearDown() override { kx::resetCatalogue(); }
  TempDir dir;
};

TEST_F(Directories, ADirectoryThatIsAFileGivesAnEmptyList) {
  std::string file = dir.write("plain.kxd", nameRec("Cam"));
  EXPECT_TRUE(list(file).empty());
  EXPECT_EQ(InstancePtr(kxdll_init(1, "Cam", nullptr, recordFrame, recordValue, nullptr)), nullptr);
}

TEST_F(Directories, NamesWithSpacesAndNonAsciiBytesAreOpened) {
  dir.write("with space.kxd", nameRec("Spaced"));
  dir.write("caf\xC3\xA9 \xFF.kxd", nameRec("Accented"));
  std::vector<std::string> names = list(dir.path());
  ASSERT_EQ(names.size(), 2u);
  InstancePtr i(kxdll_init(1, "Accented", nullptr, recordFrame, recordValue, nullptr));
  EXPECT_NE(i, nullptr);
}

#ifndef _WIN32
TEST_F(Directories, DeviceFilesNamedAsDescriptorsAreSkipped) {
  ASSERT_EQ(::symlink("/dev/null", dir.file("null.kxd").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/urandom", dir.file("random.kxd").c_str()), 0);
  ASSERT_EQ(::symlink("/nonexistent/target", dir.file("dangling.kxd").c_str()), 0);
  dir.write("real.kxd", nameRec("Real"));
  EXPECT_EQ(list(dir.path()), std::vector<std::string>{"Real"});
}
#endif

TEST_F(Directories, TenThousandFilesAreAllListed) {
  for (int i = 0; i < 10000; ++i)
    dir.write("m" + std::to_string(i) + ".kxd", nameRec("M" + std::to_string(i)));
  std::vector<std::string> names = list(dir.path());
  EXPECT_EQ(names.size(), 10000u);
  InstancePtr last(kxdll_init(1, "M9999", nullptr, recordFrame, recordValue, nullptr));
  EXPECT_NE(last, nullptr);
}

}  // namespace
