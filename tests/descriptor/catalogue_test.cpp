// The model catalogue: which names a directory gives, in which order, with
// which paths, and how hostile directories are handled.
#include "descriptor/catalogue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "kxdll/kxdll.h"
#include "platform/memory.h"
#include "support/descriptor_builder.h"
#include "support/temp_dir.h"

using namespace kxtest;

namespace {

// Writes small descriptor files into a temporary directory, scans it through kxdll_getModelList
// and compares the names, and at times the paths, that come back. Both lists end at a null entry,
// which the two helpers rely on to stop; they copy the strings, so a result outlives the catalogue
// it came from. The catalogue is shared by the whole process, so the fixtures reset it around the
// tests. Later tests cover growth, size limits, odd directory entries, long paths and failing
// allocations.
std::vector<std::string> names(const char** list) {
  std::vector<std::string> out;
  for (; *list; ++list) out.push_back(*list);
  return out;
}

std::vector<std::string> paths() {
  std::vector<std::string> out;
  const kx::ModelCatalogue* c = kx::currentCatalogue();
  for (char** p = c->descriptorPaths; *p; ++p) out.push_back(*p);
  return out;
}

class Catalogue : public ::testing::Test {
 protected:
  void SetUp() override { kx::resetCatalogue(); }
  void TearDown() override { kx::resetCatalogue(); }
  TempDir dir;
};

TEST_F(Catalogue, TwoModelsInOneFileThenOneInAnother) {
  std::string a = dir.write("a.kxd", cat({nameRec("Alpha"), nameRec("Alpha II"), rec(3, "01")}));
  std::string b = dir.write("b.kxd", cat({nameRec("Beta"), rec(1, "00 00 00 00 00")}));
  EXPECT_EQ(names(kxdll_getModelList(dir.path().c_str())),
            (std::vector<std::string>{"Alpha", "Alpha II", "Beta"}));
  // The two lists run in parallel, one path for each name: a.kxd holds two names, so its path
  // stands twice.
  EXPECT_EQ(paths(), (std::vector<std::string>{a, a, b}));
}

struct NameCase {
  const char* label;
  Bytes file;
  std::vector<std::string> expected;
};

class CatalogueNames : public ::testing::TestWithParam<NameCase> {
 protected:
  void TearDown() override { kx::resetCatalogue(); }
};

TEST_P(CatalogueNames, ReadsTheHeadRunOfNameRecords) {
  const NameCase& c = GetParam();
  TempDir dir;
  dir.write("m.kxd", c.file);
  EXPECT_EQ(names(kxdll_getModelList(dir.path().c_str())), c.expected) << c.label;
}

// A short record here is a tag byte, a length byte and that many bytes. In 00 05 41 42 00 43 44
// the tag is 0 and the length 5, but the name ends at the inner zero byte, which leaves "AB". The
// cases with 0x1A, as content and as the length 26, would break if the file were read in text mode
// on Windows.
INSTANTIATE_TEST_SUITE_P(
    Names, CatalogueNames,
    ::testing::Values(
        NameCase{"empty file", {}, {}}, NameCase{"single byte", hex("00"), {}},
        NameCase{"first byte not 0", cat({rec(3, "00"), nameRec("X")}), {}},
        NameCase{"L = 0 gives an empty name", hex("00 00"), {""}},
        NameCase{"no zero byte: all L bytes", hex("00 03 41 42 43"), {"ABC"}},
        NameCase{"stops at the first zero byte", hex("00 05 41 42 00 43 44"), {"AB"}},
        NameCase{"0x1A and CR LF are plain bytes", hex("00 04 1A 0D 0A 41"), {"\x1A\r\nA"}},
        NameCase{"length 26 is a plain length",
                 cat({rec(0, Bytes(26, 'n')), nameRec("Z")}),
                 {std::string(26, 'n'), "Z"}},
        NameCase{"names end at the first other tag",
                 cat({nameRec("A"), rec(3, ""), nameRec("B")}),
                 {"A"}},
        NameCase{"name cut by the file's end keeps its bytes", hex("00 05 41 42"), {"AB"}},
        NameCase{"long header form name is read at its own length",
                 cat({longRec(0, Bytes(200, 'L')), nameRec("Next")}),
                 {std::string(200, 'L'), "Next"}},
        NameCase{"cut long header adds nothing", hex("00 80 00"), {}}));

TEST_F(Catalogue, HundredAndFiftyNamesGrowTheListsOnce) {
  Bytes file;
  for (int i = 0; i < 150; ++i) {
    Bytes r = nameRec("model-" + std::to_string(i));
    file.insert(file.end(), r.begin(), r.end());
  }
  dir.write("many.kxd", file);
  auto list = names(kxdll_getModelList(dir.path().c_str()));
  ASSERT_EQ(list.size(), 150u);
  EXPECT_EQ(list[149], "model-149");
  // The capacity is room, not a count: 150 names leave it at 200.
  EXPECT_EQ(kx::currentCatalogue()->capacity, 200);
}

// 200 is the capacity that the 150-name test ends with, so at this count a list without an extra
// slot would have no place for its closing null.
TEST_F(Catalogue, ExactlyTwoHundredNamesKeepTheirNullEntry) {
  Bytes file;
  for (int i = 0; i < 200; ++i) {
    Bytes r = nameRec("m" + std::to_string(i));
    file.insert(file.end(), r.begin(), r.end());
  }
  dir.write("x.kxd", file);
  const char** list = kxdll_getModelList(dir.path().c_str());
  EXPECT_EQ(names(list).size(), 200u);
  EXPECT_EQ(list[200], nullptr);
  EXPECT_EQ(kx::currentCatalogue()->descriptorPaths[200], nullptr);
}

TEST_F(Catalogue, HugeFileOfZeroBytesIsReadOnlyToTheLimit) {
  // Read whole, this 1 MiB file would give 524288 empty names.
  dir.write("zeros.kxd", Bytes(1 << 20, 0));
  // Each "00 00" pair is an empty name: at most 64 KiB / 2 of them.
  EXPECT_EQ(names(kxdll_getModelList(dir.path().c_str())).size(), 32768u);
}

TEST_F(Catalogue, SecondScanReplacesTheFirst) {
  dir.write("a.kxd", nameRec("First"));
  EXPECT_EQ(names(kxdll_getModelList(dir.path().c_str())), std::vector<std::string>{"First"});
  ::unlink(dir.file("a.kxd").c_str());
  // With a.kxd gone, "First" could only come from names left over from the first scan.
  dir.write("b.kxd", nameRec("Second"));
  EXPECT_EQ(names(kxdll_getModelList(dir.path().c_str())), std::vector<std::string>{"Second"});
}

TEST_F(Catalogue, MissingDirectoryGivesAnEmptyButBuiltCatalogue) {
  const char** list = kxdll_getModelList((dir.path() + "/nope").c_str());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list[0], nullptr);
  ASSERT_NE(kx::currentCatalogue(), nullptr);
  EXPECT_EQ(kx::currentCatalogue()->descriptorPaths[0], nullptr);
  // A null directory is accepted too and gives an empty list, not a null one.
  EXPECT_EQ(kxdll_getModelList(nullptr)[0], nullptr);
}

TEST_F(Catalogue, OnlyDescriptorNamesAnyCaseInByteOrder) {
  // Created in reverse name order; listed in byte order of the names.
  dir.write("c.kxd", nameRec("C"));
  dir.write("b.KXD", nameRec("B"));
  dir.write("a.Kxd", nameRec("A"));
  // Only the last four characters count, and here they are ".bak".
  dir.write("d.kxd.bak", nameRec("not a descriptor"));
  dir.write("e.txt", nameRec("nor this"));
  EXPECT_EQ(names(kxdll_getModelList(dir.path().c_str())),
            (std::vector<std::string>{"A", "B", "C"}));
}

#ifndef _WIN32
// FIFOs, symbolic links, permission bits and deep paths: POSIX only.
TEST_F(Catalogue, FifoDeviceLinkAndDirectoryAreSkipped) {
  // The listing can drop the FIFO and the directory by their entry type. A link's type does not
  // tell what it leads to, so openFile decides once it has opened the target: zero.kxd reaches a
  // device and is refused, link.kxd reaches a regular file and is kept.
  ASSERT_EQ(::mkfifo(dir.file("fifo.kxd").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", dir.file("zero.kxd").c_str()), 0);
  ASSERT_EQ(::mkdir(dir.file("sub.kxd").c_str(), 0700), 0);
  std::string real = dir.write("real.kxd", nameRec("Real"));
  // The link yields "Real" a second time, since equal names from different files are not merged.
  ASSERT_EQ(::symlink(real.c_str(), dir.file("link.kxd").c_str()), 0);
  // Would hang on the FIFO or flood from /dev/zero if they were opened.
  EXPECT_EQ(names(kxdll_getModelList(dir.path().c_str())),
            (std::vector<std::string>{"Real", "Real"}));
}

TEST_F(Catalogue, UnreadableFileIsSkipped) {
  // Permission bits do not stop root, so the file would be read and the check would fail.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  std::string p = dir.write("locked.kxd", nameRec("Locked"));
  ::chmod(p.c_str(), 0);
  EXPECT_TRUE(names(kxdll_getModelList(dir.path().c_str())).empty());
}

// The long name takes 245 characters with its slash and extension, so nesting stops once the
// directory has 779 or more. Each level adds 201, so a short starting path ends at 979 at most:
// "/a.kxd" still fits below 1024, while the long name does not.
TEST_F(Catalogue, PathsThatDoNotFitAreSkipped) {
  std::string longName(240, 'n');
  std::string deep = dir.path();
  // Nest until directory + "/" + file name passes 1023 characters.
  while (deep.size() + 1 + longName.size() + 4 < 1024) {
    deep += "/" + std::string(200, 'd');
    ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
  }
  std::string fits = "a.kxd";
  // The length is passed because the record starts with a zero byte, which would end a plain
  // string at once.
  std::ofstream(deep + "/" + fits, std::ios::binary).write("\x00\x02OK", 4);
  std::ofstream(deep + "/" + longName + ".kxd", std::ios::binary).write("\x00\x02NO", 4);
  auto list = names(kxdll_getModelList(deep.c_str()));
  if (deep.size() + 1 + fits.size() < 1024) {
    EXPECT_EQ(list, std::vector<std::string>{"OK"});
  }
  // Here the directory alone is already over the limit.
  std::string tooLong(1100, 'x');
  EXPECT_TRUE(names(kxdll_getModelList(tooLong.c_str())).empty());
}
#endif

TEST_F(Catalogue, OutOfMemoryKeepsTheNamesSoFarAndATerminatedList) {
  Bytes file;
  for (int i = 0; i < 5; ++i) {
    Bytes r = nameRec("n" + std::to_string(i));
    file.insert(file.end(), r.begin(), r.end());
  }
  dir.write("a.kxd", file);
  // Each round fails a later allocation, and the catalogue is not reset in between, so a scan also
  // has to replace what the round before left behind.
  for (std::uint64_t n = 1; n < 40; ++n) {
    kx::testing::failAllocation(n);
    const char** list = kxdll_getModelList(dir.path().c_str());
    // Turns off a mark that the scan did not reach, or it would fire in a later round.
    kx::testing::failAllocation(0);
    ASSERT_NE(list, nullptr) << n;
    // Counting walks to the null entry, so it also tests that the list is terminated. How many
    // names survive depends on which allocation failed, hence only an upper bound.
    std::size_t count = names(list).size();
    EXPECT_LE(count, 5u);
  }
  // With no failure set, a full scan must recover all five names.
  EXPECT_EQ(names(kxdll_getModelList(dir.path().c_str())).size(), 5u);
}

}  // namespace
