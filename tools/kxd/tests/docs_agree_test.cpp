// What the pages and the samples' comments say agrees with the descriptors:
// the worked example of docs/descriptor-format.md compiles to the dump the
// page shows, checks without an error and makes the same descriptor as
// samples/pelco-d-basic.yaml (which writes its address field in the other
// form); the frame lengths that the VISCA sample's comment and the host
// guide give are those of its frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "check/check.h"
#include "check_support.h"
#include "format/compile.h"
#include "format/decode.h"
#include "format/dump.h"

namespace {

const std::string kPage = std::string(KXD_SAMPLES_DIR) + "/../docs/descriptor-format.md";
const std::string kSample = std::string(KXD_SAMPLES_DIR) + "/pelco-d-basic.yaml";

// Section 3 of the page.
std::string workedExample() {
  const std::string page = kxdtest::readText(kPage);
  const std::size_t start = page.find("## 3. Worked example");
  return start == std::string::npos ? "" : page.substr(start);
}

// The dump lines without their offsets, and without the address field,
// which the page and the sample write in two forms.
std::vector<std::string> recordsOf(const std::string& dump) {
  std::vector<std::string> lines;
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);)
    if (line.size() > 8 && line.find("addressField") == std::string::npos)
      lines.push_back(line.substr(8));
  return lines;
}

TEST(WorkedExample, CompilesToItsDumpAndIsTheSample) {
  const std::string example = workedExample();
  ASSERT_FALSE(example.empty()) << kPage;
  std::string source;
  const std::regex yaml("```yaml\n([^`]*)```");
  for (std::sregex_iterator it(example.begin(), example.end(), yaml), end; it != end; ++it)
    source += (*it)[1].str();
  std::smatch shown;
  ASSERT_TRUE(std::regex_search(example, shown, std::regex("```\n(0x0000[^`]*)```")));

  const kxd::Bytes bytes = kxd::compileSource(source, {"pelco.yaml", KXD_SAMPLES_DIR});
  EXPECT_EQ(kxd::dumpDescriptor(bytes), shown[1].str());

  kxd::Findings findings;
  kxd::checkSourceText(source, {"pelco.yaml", KXD_SAMPLES_DIR}, findings);
  EXPECT_EQ(findings.count(kxd::Severity::error), 0);

  const std::string sample = kxd::dumpDescriptor(kxd::compileFile(kSample));
  EXPECT_EQ(recordsOf(kxd::dumpDescriptor(bytes)), recordsOf(sample));
}

// "FIRST to LAST" after the text that leads to it.
std::pair<int, int> statedRange(const std::string& text, const std::string& lead) {
  std::smatch m;
  if (!std::regex_search(text, m, std::regex(lead + "([0-9]+) to ([0-9]+) bytes"))) return {-1, -1};
  return {std::stoi(m[1].str()), std::stoi(m[2].str())};
}

TEST(VISCASample, FrameLengthsAreThoseItsCommentAndTheHostGuideGive) {
  const kxd::Records records =
      kxd::decodeDescriptor(kxd::compileFile(KXD_SAMPLES_DIR "/visca.yaml"));
  std::size_t shortest = 1000, longest = 0;
  for (const kxd::Record& r : records) {
    const kxd::Bytes* frame = nullptr;
    if (const auto* c = std::get_if<kxd::Command>(&r.body)) frame = &c->frame;
    if (const auto* t = std::get_if<kxd::Template>(&r.body)) frame = &t->frame;
    if (const auto* p = std::get_if<kxd::PtzTemplate>(&r.body)) frame = &p->frame;
    if (frame == nullptr) continue;
    shortest = std::min(shortest, frame->size());
    longest = std::max(longest, frame->size());
  }
  const std::pair<int, int> real{static_cast<int>(shortest), static_cast<int>(longest)};
  const std::string sample = kxdtest::readText(KXD_SAMPLES_DIR "/visca.yaml");
  EXPECT_EQ(statedRange(sample, "the frames below are "), real);
  const std::string guide =
      kxdtest::readText(std::string(KXD_SAMPLES_DIR) + "/../docs/host-guide.md");
  const std::size_t visca = guide.find("### VISCA");
  ASSERT_NE(visca, std::string::npos);
  EXPECT_EQ(statedRange(guide.substr(visca), "Frames of "), real);
}

}  // namespace
