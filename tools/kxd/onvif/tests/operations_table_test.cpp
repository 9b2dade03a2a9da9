// The table of docs/onvif.md is what kxd onvif --operations prints for the
// shipped samples: the docs never drift from the descriptors.
#include "onvif/operations_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace kxd::onvif {
namespace {

TEST(OperationsTable, DocsShowWhatTheDescriptorsDo) {
  std::string error;
  std::optional<std::string> table = operationsTable(KXD_SAMPLES_DIR, &error);
  ASSERT_TRUE(table) << error;
  std::ifstream file(std::string(KXD_SOURCE_DIR) + "/docs/onvif.md");
  std::stringstream text;
  text << file.rdbuf();
  const std::string docs = text.str();
  const std::string open = "<!-- kxd onvif build/samples --operations -->\n";
  const std::size_t start = docs.find(open);
  const std::size_t end = docs.find("<!-- end of the generated table -->");
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(docs.substr(start + open.size(), end - start - open.size()), *table)
      << "docs/onvif.md: update the table with kxd onvif build/samples --operations";
}

TEST(OperationsTable, ADirectoryWithoutModelsIsAnError) {
  std::string error;
  EXPECT_FALSE(operationsTable("/nonexistent-directory", &error));
  EXPECT_NE(error.find("/nonexistent-directory"), std::string::npos);
}

}  // namespace
}  // namespace kxd::onvif
