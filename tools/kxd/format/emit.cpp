// Writing the source format. Byte strings longer than one line are written
// as multi-line double-quoted scalars: YAML folds each line break into a
// blank, which the hex grammar skips.
#include "format/emit.h"

#include <algorithm>

#include "format/tags.h"
#include "format/text.h"
#include "format/view.h"

namespace kxd {

namespace {

constexpr std::size_t kBytesPerLine = 24;
constexpr std::size_t kLineLimit = 100;

// The value as YAML; continuation lines of wrapped bytes start with indent.
std::string yamlValue(const FieldValue& v, const std::string& indent) {
  switch (v.type) {
    case FieldValue::Type::number: return std::to_string(v.a);
    case FieldValue::Type::word: return v.word;
    case FieldValue::Type::boolean: return v.a ? "true" : "false";
    case FieldValue::Type::text: return quoteText(v.bytes);
    case FieldValue::Type::pair:
      return "[" + std::to_string(v.a) + ", " + std::to_string(v.b) + "]";
    case FieldValue::Type::bytes: break;
  }
  std::string s = "\"";
  for (std::size_t i = 0; i < v.bytes.size(); i += kBytesPerLine) {
    if (i) s += "\n" + indent;
    std::size_t n = std::min(kBytesPerLine, v.bytes.size() - i);
    s += formatHex(v.bytes.data() + i, n);
  }
  return s + "\"";
}

bool multiLine(const std::string& s) {
  return s.find('\n') != std::string::npos;
}

// commandNumber and elementNumber as the driver counts them.
struct Counters {
  int command = 0;
  int element = 1000;

  std::string commentFor(const Record& r) {
    int tag = -1;
    if (const Command* c = std::get_if<Command>(&r.body)) tag = c->code;
    if (std::holds_alternative<Element>(r.body)) tag = 10;
    const Raw* raw = std::get_if<Raw>(&r.body);
    if (raw) tag = raw->tag;
    std::string note;
    if (tag == 104) note = "commandNumber " + std::to_string(command++);
    if (tag == 10) note = "elementNumber " + std::to_string(element++);
    if (raw && std::string(tagName(raw->tag)) != "unknown") {
      if (!note.empty()) note += "; ";
      note += std::string(tagName(raw->tag)) + " kept as raw bytes";
    }
    return note.empty() ? "" : "  # " + note;
  }
};

void writeRecord(std::string& out, const Record& r, const std::string& comment) {
  RecordView v = viewOf(r.body);
  const std::string item = "  - ";
  const std::string header = r.header == HeaderForm::longForm    ? "    header: long\n"
                             : r.header == HeaderForm::shortForm ? "    header: short\n"
                                                                 : "";
  if (v.single) {
    std::string value = yamlValue(v.fields[0].value, "      ");
    out += item + v.kind + ": " + value + (multiLine(value) ? "" : comment) + "\n" + header;
    return;
  }
  std::vector<std::pair<std::string, std::string>> shown;
  bool wrapped = false;
  for (const Field& f : v.fields) {
    if (f.isDefault) continue;
    shown.emplace_back(f.key, yamlValue(f.value, "          "));
    wrapped = wrapped || multiLine(shown.back().second);
  }
  if (!wrapped) {
    std::string line = item + v.kind + ": {";
    for (std::size_t i = 0; i < shown.size(); ++i)
      line += (i ? ", " : "") + shown[i].first + ": " + shown[i].second;
    line += "}";
    if (line.size() + comment.size() <= kLineLimit) {
      out += line + comment + "\n" + header;
      return;
    }
  }
  out += item + v.kind + ":" + comment + "\n";
  for (const auto& [key, value] : shown) out += "      " + key + ": " + value + "\n";
  if (shown.empty()) out += "      {}\n";
  out += header;
}

}  // namespace

std::string writeSource(const Records& records) {
  if (records.empty()) return "records: []\n";
  std::string out = "records:\n";
  Counters counters;
  for (const Record& r : records) writeRecord(out, r, counters.commentFor(r));
  return out;
}

}  // namespace kxd
