// Test helpers for descriptor checks and host commands: findings as kxd
// prints them, and scratch directories of compiled descriptors.
#include "check_support.h"

#include <fstream>
#include <random>
#include <sstream>

#include "check/check.h"
#include "format/bytes.h"
#include "format/compile.h"
#include "format/files.h"

namespace kxdtest {

namespace {

std::vector<std::string> printed(const kxd::Findings& f) {
  std::vector<std::string> out;
  for (const kxd::Finding& x : f.list()) out.push_back(kxd::formatFinding(x));
  return out;
}

}  // namespace

std::vector<std::string> sourceFindings(const std::string& items) {
  kxd::Findings f;
  kxd::checkSourceText("records:\n" + items, {"t.yaml", ""}, f);
  return printed(f);
}

std::vector<std::string> binaryFindings(const std::string& hex) {
  std::string error;
  std::optional<kxd::Bytes> bytes = kxd::parseHex(hex, &error);
  if (!bytes) return {"bad hex in the test: " + error};
  kxd::Findings f;
  kxd::checkSubject(kxd::Subject::fromBinary("t.kxd", *bytes), f);
  return printed(f);
}

ScratchDir::ScratchDir() {
  dir_ = std::filesystem::temp_directory_path() /
         ("kxd-check-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directory(dir_);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void ScratchDir::compile(const std::string& sourcePath, const std::string& name) const {
  kxd::writeFileAtomically(file(name), kxd::compileFile(sourcePath));
}

void ScratchDir::write(const std::string& name, const std::string& bytes) const {
  std::ofstream(file(name), std::ios::binary) << bytes;
}

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace kxdtest
