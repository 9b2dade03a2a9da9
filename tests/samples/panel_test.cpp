// The capability documents of the samples: head pieces (interface, preset
// range taken from the protocol documents, supports, address parameter),
// every element present and within the document's limits, texts a host
// can take as they are, and icons that are 16x16 PNG images.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "sample_device.h"

using namespace kxtest;

namespace {

struct HeadCase {
  const char* model;
  const char* interface;  // settings of the serial type
  const char* presets;
  const char* supports;
  int lowestAddress;
};

const HeadCase kHeads[] = {
    // Pelco D Protocol Manual: preset numbers 01 to FF.
    {"Pelco-D", "2400,8N1", "1-255", "<supports ptz='1' focus='manual' iris='manual' />", 0},
    // Pelco manual C466M-E, Pelco-P: preset numbers in data 4; camera 1 is 00.
    {"Pelco-P", "4800,8N1", "1-255", "<supports ptz='1' focus='manual' iris='manual' />", 1},
    // VISCA CAM_Memory: memory numbers 0 to F.
    {"VISCA", "9600,8N1", "1-16", "<supports ptz='1' focus='auto' />", 0},
    // Pelco manual C466M-E, extended commands: preset numbers 01 to 20.
    {"Pelco-D (extended)", "2400,8N1", "1-32", "<supports ptz='1' focus='manual' iris='manual' />",
     0},
    {"Pelco-P (extended)", "4800,8N1", "1-32", "<supports ptz='1' focus='manual' iris='manual' />",
     1},
    // Sony EVI-D80/D90 Technical Manual, CAM_Memory: memory numbers 0 to 5.
    {"VISCA (direct positioning)", "9600,8N1", "1-6", "<supports ptz='1' focus='auto' />", 0},
    {"Generic video multiplexer", "9600,8N1", "1-0", "<supports mux='1' />", 0},
    // Samsung-T Protocol User's Manual, 1.1: 9600 bps, 8 data bits, no
    // parity, 1 stop bit; no preset commands in the copies read.
    {"Samsung-T", "9600,8N1", "1-0", "<supports ptz='1' focus='manual' />", 0},
    // SHR-3010 user's manual, Connection with RS-485: 8N1.
    {"Samsung SHR-3010", "9600,8N1", "1-0", "<supports />", 0},
    // EDSR-400/600 manual, Appendix C: 9600 baud as shipped.
    {"EverFocus EDSR", "9600,8N1", "1-0", "<supports />", 0},
};

TEST(SamplePanel, EveryModelIsListed) {
  for (const char* model :
       {"Pelco-D", "Pelco-D (basic)", "Pelco-D (extended)", "Pelco-P", "Pelco-P (extended)",
        "VISCA", "VISCA (direct positioning)", "Generic video multiplexer", "Samsung-T",
        "Samsung SHR-3010", "EverFocus EDSR"})
    EXPECT_TRUE(sampleListed(model)) << model;
}

TEST(SamplePanel, DocumentHead) {
  for (const HeadCase& c : kHeads) {
    SCOPED_TRACE(c.model);
    SampleDevice device(c.model, 1);
    const std::string expected =
        std::string("<caps><panRange>0-7999</panRange><tiltRange>0-4999</tiltRange>") +
        "<interface><type>serial</type><settings>" + c.interface + "</settings></interface>" +
        "<presetRange>" + c.presets + "</presetRange>" + c.supports + "<parameter name='address'>" +
        std::to_string(c.lowestAddress) + "</parameter>";
    EXPECT_EQ(device.document().substr(0, expected.size()), expected);
  }
}

// The number of element records, found through kxdll_getIcon's numbering.
int elementRecords(DriverInstance* instance) {
  int size = 0;
  int n = 0;
  while (kxdll_getIcon(instance, 1000 + n, &size) != nullptr) ++n;
  return n;
}

TEST(SamplePanel, DocumentsAreWholeAndPlain) {
  for (const HeadCase& c : kHeads) {
    SCOPED_TRACE(c.model);
    SampleDevice device(c.model, 1);
    const std::string& doc = device.document();
    EXPECT_LT(doc.size(), 4095u);
    EXPECT_EQ(doc.substr(doc.size() - 7), "</caps>");
    const std::vector<PanelElement> elements = device.elements();
    EXPECT_EQ(static_cast<int>(elements.size()), elementRecords(device.instance()));
    // Outside its tags the document holds no markup characters, and no
    // text inside them holds a double quote or an ampersand.
    const std::string text = std::regex_replace(doc, std::regex("<[^<>]*>"), "");
    EXPECT_EQ(text.find_first_of("<>&\"'"), std::string::npos) << text;
    EXPECT_EQ(doc.find_first_of("&\""), std::string::npos);
    for (const PanelElement& e : elements) {
      EXPECT_FALSE(e.label.empty()) << e.id;
      EXPECT_LE(e.label.size(), 63u) << e.label;
      EXPECT_NE(e.type, "image") << e.id;
    }
  }
}

TEST(SamplePanel, ButtonsCarryPngIconsAndSoftKeysTheirLabels) {
  static const unsigned char kPngStart[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                            0,    0,   0,   13,  'I',  'H',  'D',  'R',
                                            0,    0,   0,   16,  0,    0,    0,    16};
  for (const HeadCase& c : kHeads) {
    SCOPED_TRACE(c.model);
    SampleDevice device(c.model, 1);
    const std::vector<PanelElement> elements = device.elements();
    for (std::size_t k = 0; k < elements.size(); ++k) {
      SCOPED_TRACE(elements[k].label);
      int size = -1;
      const unsigned char* bytes =
          kxdll_getIcon(device.instance(), 1000 + static_cast<int>(k), &size);
      ASSERT_NE(bytes, nullptr);
      if (elements[k].type == "softkey") {
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), size), elements[k].label);
        continue;
      }
      ASSERT_GE(size, static_cast<int>(sizeof kPngStart));
      EXPECT_EQ(Bytes(bytes, bytes + sizeof kPngStart),
                Bytes(kPngStart, kPngStart + sizeof kPngStart));
    }
  }
}

}  // namespace
