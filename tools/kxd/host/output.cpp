// Rendering call results and findings as text and as JSON, descriptor texts
// as single-byte characters read as Latin-1.
#include "host/output.h"

#include "check/checks.h"
#include "format/bytes.h"
#include "format/text.h"

namespace kxd {

std::string callText(const CallResult& r) {
  std::string out;
  for (const Effect& e : r.effects) {
    if (e.kind == Effect::Kind::frame)
      out += formatHex(e.frame) + "\n";
    else
      out += "set " + terminalText(e.id) + " = " + terminalText(e.value) + "\n";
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
    for (const std::string& line : r.explanation) lines.push_back(utf8OrLatin1(line));
    j["explain"] = lines;
  }
  if (r.result != 0 && !r.cause.empty()) j["cause"] = utf8OrLatin1(r.cause);
  if (!r.warning.empty()) j["warning"] = r.warning;
  return j;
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
