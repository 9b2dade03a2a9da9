// Formatting source errors.
#include "format/source_error.h"

namespace kxd {

namespace {

std::string place(const std::string& file, int line, int column) {
  if (line < 0) return file;
  return file + ":" + std::to_string(line + 1) + ":" + std::to_string(column + 1);
}

}  // namespace

SourceError::SourceError(const std::string& file, int line, int column, const std::string& message)
    : std::runtime_error(place(file, line, column) + ": " + message),
      message_(message),
      line_(line + 1),
      column_(line < 0 ? 0 : column + 1) {}

}  // namespace kxd
