// kxd check over whole files and directories: the clean fixture and the
// shipped samples, sources that do not compile, and model names that two
// files of one directory claim.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "check/check.h"
#include "check_support.h"
#include "format/decode.h"
#include "generator.h"

namespace {

using Lines = std::vector<std::string>;

Lines printed(const kxd::Findings& f) {
  Lines out;
  for (const kxd::Finding& x : f.list()) out.push_back(kxd::formatFinding(x));
  return out;
}

const std::string kFixture = std::string(KXD_FIXTURES_DIR) + "/check-camera.yaml";

TEST(CheckFiles, TheFixtureIsCleanAsSourceAndAsBinary) {
  kxd::Findings source;
  kxd::checkFile(kFixture, source);
  EXPECT_EQ(printed(source), Lines{});
  kxdtest::ScratchDir dir;
  dir.compile(kFixture, "check-camera.kxd");
  kxd::Findings binary;
  kxd::checkFile(dir.file("check-camera.kxd"), binary);
  EXPECT_EQ(printed(binary), Lines{});
}

// kxd check --werror passes on every shipped model: no error, no warning.
TEST(CheckFiles, NoShippedSampleHasAFinding) {
  int samples = 0;
  for (const auto& e : std::filesystem::directory_iterator(KXD_SAMPLES_DIR)) {
    if (e.path().extension() != ".yaml") continue;
    ++samples;
    kxd::Findings f;
    kxd::checkFile(e.path().string(), f);
    EXPECT_EQ(printed(f), Lines{}) << e.path();
  }
  EXPECT_GT(samples, 0);
}

TEST(CheckFiles, ASourceThatDoesNotCompileIsOneError) {
  EXPECT_EQ(kxdtest::sourceFindings("  - name: \"Cam\\0\"\n  - presets: -1\n"),
            Lines{"t.yaml:3:14: error: presets must be from 0 to 65535, not -1 [source]"});
}

// Random descriptors, cut ones among them: every one is checked without a
// fault, and exactly those that end in bytes the driver cannot read as a
// record get a framing error.
TEST(CheckFiles, AnyDescriptorIsCheckedAndCutOnesAreFound) {
  kxdtest::DescriptorGenerator generator(20260214);
  int cut = 0;
  for (int i = 0; i < 300; ++i) {
    const kxd::Bytes bytes = generator.next();
    kxd::Findings f;
    ASSERT_NO_THROW(kxd::checkSubject(kxd::Subject::fromBinary("r.kxd", bytes), f)) << i;
    const kxd::Records records = kxd::decodeDescriptor(bytes);
    const bool ends = !records.empty() && std::holds_alternative<kxd::Tail>(records.back().body);
    bool reported = false;
    for (const kxd::Finding& x : f.list())
      reported = reported || x.code == "cut-record" || x.code == "trailing-bytes";
    EXPECT_EQ(reported, ends) << i << ": " << kxd::formatHex(bytes);
    cut += ends;
  }
  EXPECT_GT(cut, 10);
}

TEST(CheckFiles, AnUnreadableFileIsAnInputError) {
  kxd::Findings f;
  EXPECT_THROW(kxd::checkFile("/nonexistent/cam.kxd", f), std::runtime_error);
  EXPECT_THROW(kxd::checkDirectory("/nonexistent", f), std::runtime_error);
}

const std::string kCam = std::string(
    "\x00\x04"
    "Cam\x00",
    6);
const std::string kDome = std::string(
    "\x00\x05"
    "Dome\x00",
    7);

TEST(CheckDirectory, ANameInTwoFilesIsReachableOnlyInTheFirstInByteOrder) {
  kxdtest::ScratchDir dir;
  // Byte order puts "B.kxd" before "a.kxd".
  dir.write("a.kxd", kDome + kCam);
  dir.write("B.kxd", kCam);
  dir.write("c.kxd", kDome);
  kxd::Findings f;
  EXPECT_EQ(kxd::checkDirectory(dir.path(), f),
            (Lines{dir.file("B.kxd"), dir.file("a.kxd"), dir.file("c.kxd")}));
  EXPECT_EQ(printed(f),
            (Lines{dir.file("a.kxd") +
                       ":0x0007: error: model name 'Cam' is also in B.kxd, which the model list "
                       "shows first: the driver never loads this file for it [duplicate-name]",
                   dir.file("c.kxd") +
                       ":0x0000: error: model name 'Dome' is also in a.kxd, which the model list "
                       "shows first: the driver never loads this file for it [duplicate-name]"}));
}

TEST(CheckDirectory, DistinctNamesAndOneFileNamingTwoModelsAreClean) {
  kxdtest::ScratchDir dir;
  dir.write("a.kxd", kDome + kCam);
  dir.write("notes.txt", "not a descriptor");
  kxd::Findings f;
  EXPECT_EQ(kxd::checkDirectory(dir.path(), f), Lines{dir.file("a.kxd")});
  EXPECT_EQ(printed(f), Lines{});
}

TEST(CheckDirectory, SourcesClaimingOneNameAreCheckedInTheOrderOfTheirBinaries) {
  kxdtest::ScratchDir dir;
  dir.write("one.yaml", "records:\n  - name: \"Cam\\0\"\n");
  dir.write("two.yaml", "records:\n  - presets: 1\n  - name: \"Cam\"\n");
  dir.write("zz.yaml", "records:\n  - name: \"Cam\\0\"\n");
  kxd::Findings f;
  kxd::checkDirectory(dir.path(), f);
  EXPECT_EQ(printed(f),
            (Lines{dir.file("two.yaml") +
                       ":2:5: error: the file names no model: it does not open with a model name "
                       "record (tag 0), so the model list never shows it [no-name]",
                   dir.file("two.yaml") +
                       ":3:5: error: model name 'Cam' stands after other records: the model list "
                       "reads only the names at the head of the file and never shows this one "
                       "[name-not-at-head]",
                   dir.file("zz.yaml") +
                       ":2:5: error: model name 'Cam' is also in one.yaml, which the model "
                       "list shows first: the driver never loads this file for it "
                       "[duplicate-name]"}));
}

}  // namespace
