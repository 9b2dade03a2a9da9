// The one error type of reading a source: where in which file, and what is
// wrong. Printed as "file:line:column: message", line and column 1-based.
#ifndef KXD_FORMAT_SOURCE_ERROR_H
#define KXD_FORMAT_SOURCE_ERROR_H

#include <stdexcept>
#include <string>

namespace kxd {

class SourceError : public std::runtime_error {
 public:
  // line and column 0-based, as yaml-cpp counts; -1 for "the whole file".
  SourceError(const std::string& file, int line, int column, const std::string& message);

  const std::string& message() const { return message_; }
  int line() const { return line_; }      // 1-based, 0 when unknown
  int column() const { return column_; }  // 1-based, 0 when unknown

 private:
  std::string message_;
  int line_;
  int column_;
};

}  // namespace kxd

#endif
