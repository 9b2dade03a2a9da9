// A scratch directory for catalogue and loading tests, removed afterwards.
#ifndef KXTEST_TEMP_DIR_H
#define KXTEST_TEMP_DIR_H

#include <string>

#include "support/hex.h"

namespace kxtest {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Writes bytes to name inside the directory; returns its path.
  std::string write(const std::string& name, const Bytes& bytes) const;

 private:
  std::string path_;
};

}  // namespace kxtest

#endif
