// What the tests that run kxd as a process read back: its exit code and
// what it wrote, and a whole file's bytes.
#ifndef KXD_TESTS_PROCESS_OUTCOME_H
#define KXD_TESTS_PROCESS_OUTCOME_H

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kxd::test {

struct Outcome {
  int exitCode;
  std::string out;
  std::string err;
};

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace kxd::test

#endif
