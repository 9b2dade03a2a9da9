// What a descriptor check reports: one finding per fault, with its
// severity, where it stands (line and column in a source, byte offset in a
// binary), a short code naming the check and a message for the author.
#ifndef KXD_CHECK_FINDING_H
#define KXD_CHECK_FINDING_H

#include <cstdint>
#include <string>
#include <vector>

namespace kxd {

enum class Severity { error, warning };

struct Location {
  std::string file;
  int line = 0;      // 1-based; 0 when not in a source
  int column = 0;    // 1-based; 0 when not in a source
  long offset = -1;  // byte offset in a binary; -1 when none

  bool operator==(const Location& o) const {
    return file == o.file && line == o.line && column == o.column && offset == o.offset;
  }
};

struct Finding {
  Severity severity = Severity::error;
  Location location;
  std::string code;  // the check's name, such as "cut-record"
  std::string message;
};

// "file:line:col", "file:0x001E" or "file".
std::string formatLocation(const Location& at);
const char* severityName(Severity s);
// "file:line:col: error: message [code]"
std::string formatFinding(const Finding& f);

// The list that checks append to.
class Findings {
 public:
  void error(const Location& at, const std::string& code, const std::string& message);
  void warning(const Location& at, const std::string& code, const std::string& message);
  void add(Finding f) { list_.push_back(std::move(f)); }

  const std::vector<Finding>& list() const { return list_; }
  int count(Severity s) const;

 private:
  std::vector<Finding> list_;
};

}  // namespace kxd

#endif
