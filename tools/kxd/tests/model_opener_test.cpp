// The one instance opener: which listed model a name picks (its name, its
// UTF-8 spelling, its file's stem, in that order, the first listed within
// a rule), what is refused (no match, a stem whose model an earlier file
// names), and that the instance made is the file's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/probe.h"
#include "check_support.h"
#include "format/bytes.h"
#include "format/compile.h"
#include "instance/model_instance.h"

namespace {

using kxd::ListedModel;

TEST(FindModel, TriesTheNameThenItsSpellingThenTheFileStem) {
  const std::vector<ListedModel> listed = {
      {"Cam\xC3\xA9ra", "bytes.kxd"},  // stored bytes that are the UTF-8 of "Caméra"
      {"Cam\xE9ra", "camera.kxd"},     // "Caméra" in the descriptor's single bytes
      {"Pelco-D", "pelco-d.kxd"},
      {"Pelco-D (basic)", "pelco-d.kxd"},
      {"Twin", "one.kxd"},
      {"VISCA", "visca.kxd"},
      {"Twin", "two.kxd"},
      {"visca", "z.kxd"},
  };
  const struct {
    std::string asked;
    int index;            // into listed; -1: none
    const char* problem;  // a piece of the refusal, or ""
  } cases[] = {
      {"Pelco-D", 2, ""},    // the name
      {"Cam\xE9ra", 1, ""},  // the name's own bytes
      {"pelco-d", 2, ""},    // a file's stem: its first model
      {"camera", 1, ""},
      {"Cam\xC3\xA9ra", 0, ""},                // a name first, before a spelling of another
      {"visca", 7, ""},                        // a name first, before a file's stem
      {"Twin", 4, ""},                         // the first listed: the file the driver opens
      {"two", -1, "which one.kxd holds too"},  // two.kxd's model opens one.kxd: refused
      {"PELCO-D", -1, ""},                     // letter case counts
      {"pelco-d.kxd", -1, ""},                 // the file's whole name is no model's
      {"Nobody", -1, ""},
      {"", -1, ""},
  };
  for (const auto& c : cases) {
    const kxd::ModelMatch m = kxd::findModel(listed, c.asked);
    EXPECT_EQ(m.model, c.index < 0 ? nullptr : &listed[static_cast<std::size_t>(c.index)])
        << c.asked;
    if (*c.problem == '\0')
      EXPECT_EQ(m.problem, "") << c.asked;
    else
      EXPECT_NE(m.problem.find(c.problem), std::string::npos) << c.asked << ": " << m.problem;
  }
  // A name with bytes 80 to FF is taken in its UTF-8 spelling too.
  const std::vector<ListedModel> one = {{"Cam\xE9ra", "camera.kxd"}};
  EXPECT_EQ(kxd::findModel(one, "Cam\u00e9ra").model, &one[0]);
}

// A model's instance sends its file's own frame for code 32.
std::string stopFrame(const std::string& name, const std::string& frame) {
  return "records:\n  - name: \"" + name + "\\0\"\n  - command: {code: 32, frame: \"" + frame +
         "\"}\n";
}

TEST(ModelInstanceOpen, OpensTheModelTheCommandLineNames) {
  kxdtest::ScratchDir dir;
  const struct {
    const char* file;
    std::string source;
  } files[] = {
      {"a.kxd", stopFrame("Shared", "A1")},
      {"camera.kxd", stopFrame("Cam\\xE9ra", "C1")},
      {"pair.kxd",
       "records:\n  - name: \"First\\0\"\n  - name: \"Second\\0\"\n  - command: {code: 32, frame: "
       "\"B1\"}\n"},
      {"z.kxd", stopFrame("Shared", "D1")},
  };
  for (const auto& f : files) {
    const kxd::Bytes bytes = kxd::compileSource(f.source, {f.file, ""});
    dir.write(f.file, std::string(bytes.begin(), bytes.end()));
  }
  const struct {
    std::string asked;
    const char* model;  // as the descriptor holds it; "" when refused
    const char* file;
    const char* frame;
    const char* says;  // a piece of the refusal
  } cases[] = {
      {"Shared", "Shared", "a.kxd", "A1", ""},               // the first file naming it
      {"Cam\u00e9ra", "Cam\xE9ra", "camera.kxd", "C1", ""},  // the UTF-8 spelling
      {"camera", "Cam\xE9ra", "camera.kxd", "C1", ""},       // the file's stem
      {"pair", "First", "pair.kxd", "B1", ""},               // that file's first model
      {"Second", "Second", "pair.kxd", "B1", ""},
      {"a", "Shared", "a.kxd", "A1", ""},
      {"z", "", "", "", "z.kxd holds model 'Shared', which a.kxd holds too"},
      {"Nobody", "", "", "", "model 'Nobody' is not in "},
  };
  for (const auto& c : cases) {
    kxd::Recorder recorder;
    try {
      std::unique_ptr<kxd::ModelInstance> m =
          kxd::ModelInstance::open(kxd::linkedInEntryPoints(), dir.path(), c.asked, "",
                                   {recorder.context(), &kxd::Recorder::sendFrame, nullptr});
      EXPECT_EQ(m->modelName(), c.model) << c.asked;
      EXPECT_EQ(m->file(), c.file) << c.asked;
      ASSERT_EQ(kxdll_execute(m->instance(), 32, 0), 0) << c.asked;
      const std::vector<kxd::Effect> sent = recorder.take();
      ASSERT_EQ(sent.size(), 1u) << c.asked;
      EXPECT_EQ(kxd::formatHex(sent[0].frame), c.frame) << c.asked;
      EXPECT_EQ(*c.says, '\0') << c.asked << " opened " << m->file();
    } catch (const kxd::HostError& e) {
      EXPECT_EQ(*c.model, '\0') << c.asked << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  // What an unknown name is told: every model the directory lists, once.
  try {
    kxd::ModelInstance::open(kxd::linkedInEntryPoints(), dir.path(), "Nobody", "", {});
    FAIL() << "an instance for no model";
  } catch (const kxd::HostError& e) {
    EXPECT_EQ(std::string(e.what()), "model 'Nobody' is not in " + dir.path() +
                                         ", which lists 'Shared', 'Cam\u00e9ra', 'First', "
                                         "'Second'");
  }
}

TEST(ParameterText, TheAddressComesLast) {
  EXPECT_EQ(kxd::parameterText("", std::nullopt), "");
  EXPECT_EQ(kxd::parameterText("", 7), "<parameter name='address'>7</parameter>");
  EXPECT_EQ(kxd::parameterText("<parameter name='address'>1</parameter>", 300),
            "<parameter name='address'>1</parameter><parameter name='address'>300</parameter>");
}

}  // namespace
