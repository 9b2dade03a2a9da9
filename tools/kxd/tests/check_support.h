// Shared by the check and host tests: descriptors under check by their
// source items or bytes, their findings as kxd prints them, and a temporary
// directory of compiled descriptors for the host commands.
#ifndef KXD_TESTS_CHECK_SUPPORT_H
#define KXD_TESTS_CHECK_SUPPORT_H

#include <filesystem>
#include <string>
#include <vector>

namespace kxdtest {

// The findings of "records:\n" + items as the source t.yaml, printed.
std::vector<std::string> sourceFindings(const std::string& items);
// The findings of the bytes written as hex, as the binary t.kxd.
std::vector<std::string> binaryFindings(const std::string& hex);

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  std::string path() const { return dir_.string(); }
  std::string file(const std::string& name) const { return (dir_ / name).string(); }
  // Compiles the source at sourcePath into this directory as name.
  void compile(const std::string& sourcePath, const std::string& name) const;
  void write(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path dir_;
};

std::string readText(const std::string& path);

}  // namespace kxdtest

#endif
