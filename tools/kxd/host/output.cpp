// Rendering call results and findings as text and as JSON, descriptor texts
// as single-byte characters.
#include "host/output.h"

#include "format/bytes.h"

namespace kxd {

std::string callText(const CallResult& r) {
  std::string out;
  for (const Effect& e : r.effects) {
    if (e.kind == Effect::Kind::frame)
      out += formatHex(e.frame) + "\n";
    else
      out += "set " + e.id + " = " + e.value + "\n";
  }
  for (const std::string& line : r.explanation) out += "# " + line + "\n";
  if (r.result != 0) out += "result " + std::to_string(r.result) + "\n";
  return out;
}

nlohmann::json callJson(const CallResult& r) {
  nlohmann::json frames = nlohmann::json::array();
  nlohmann::json sets = nlohmann::json::array();
  for (const Effect& e : r.effects) {
    if (e.kind == Effect::Kind::frame)
      frames.push_back(formatHex(e.frame));
    else
      sets.push_back({{"id", latin1ToUtf8(e.id)}, {"value", latin1ToUtf8(e.value)}});
  }
  nlohmann::json j = {{"result", r.result}, {"frames", frames}, {"sets", sets}};
  if (!r.explanation.empty()) {
    nlohmann::json lines = nlohmann::json::array();
    for (const std::string& line : r.explanation) lines.push_back(latin1ToUtf8(line));
    j["explain"] = lines;
  }
  return j;
}

std::string latin1ToUtf8(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string utf8OrLatin1(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const std::size_t n = c < 0x80         ? 1
                          : (c >> 5) == 6  ? 2
                          : (c >> 4) == 14 ? 3
                          : (c >> 3) == 30 ? 4
                                           : 0;
    if (n == 0 || i + n > text.size()) return latin1ToUtf8(text);
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return latin1ToUtf8(text);
    i += n;
  }
  return text;
}

nlohmann::json findingJson(const Finding& f) {
  nlohmann::json j = {{"severity", severityName(f.severity)},
                      {"file", utf8OrLatin1(f.location.file)},
                      {"code", f.code},
                      {"message", utf8OrLatin1(f.message)}};
  if (f.location.line > 0) {
    j["line"] = f.location.line;
    j["column"] = f.location.column;
  }
  if (f.location.offset >= 0) j["offset"] = f.location.offset;
  return j;
}

}  // namespace kxd
