// Reading and running session lines: comments and blank lines skipped, each
// call echoed (scripts) or prompted for (terminals), bad lines named.
#include "host/session.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <istream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "check/checks.h"
#include "format/bytes.h"
#include "host/output.h"

namespace kxd {

namespace {

// A line that cannot be run; its message names what is wrong.
struct LineError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

const char* const kHelp =
    "exec CODE [ARG]      kxdll_execute\n"
    "ptz PAN TILT ZOOM    kxdll_movePtz\n"
    "caps                 kxdll_getCapabilities\n"
    "event ID [VALUE]     kxdll_handleEvent\n"
    "address N            kxdll_handleEvent with the id address\n"
    "icon INDEX           kxdll_getIcon\n"
    "help, quit           this list; the end of the session\n";

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

int number(const std::vector<std::string>& w, std::size_t i, const char* what) {
  const std::string& s = w[i];
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX)
    throw LineError(w[0] + ": " + what + " must be a whole number, not '" + s + "'");
  return static_cast<int>(v);
}

void arity(const std::vector<std::string>& w, std::size_t min, std::size_t max, const char* usage) {
  if (w.size() - 1 < min || w.size() - 1 > max) throw LineError(w[0] + " takes " + usage);
}

// Runs one call; returns its JSON form, with its text written to text.
nlohmann::json runLine(Host& host, const std::vector<std::string>& w, bool explain,
                       std::string& text) {
  const std::string& cmd = w[0];
  nlohmann::json j = {{"call", cmd}};
  if (cmd == "exec") {
    arity(w, 1, 2, "CODE and an optional ARG");
    const int code = number(w, 1, "CODE");
    const int arg = w.size() > 2 ? number(w, 2, "ARG") : 0;
    CallResult r = host.execute(code, arg, explain);
    text = callText(r);
    j["code"] = code;
    j["argument"] = arg;
    j.update(callJson(r));
  } else if (cmd == "ptz") {
    arity(w, 3, 3, "PAN, TILT and ZOOM");
    CallResult r =
        host.move(number(w, 1, "PAN"), number(w, 2, "TILT"), number(w, 3, "ZOOM"), explain);
    text = callText(r);
    j["pan"] = number(w, 1, "PAN");
    j["tilt"] = number(w, 2, "TILT");
    j["zoom"] = number(w, 3, "ZOOM");
    j.update(callJson(r));
  } else if (cmd == "caps") {
    arity(w, 0, 0, "nothing");
    const std::string doc = host.capabilities();
    text = doc + "\n";
    j["document"] = latin1ToUtf8(doc);
  } else if (cmd == "event") {
    arity(w, 1, 2, "ID and an optional VALUE");
    const std::string value = w.size() > 2 ? w[2] : "";
    CallResult r = host.event(w[1], value);
    text = callText(r);
    j["id"] = latin1ToUtf8(w[1]);
    j["value"] = latin1ToUtf8(value);
    j.update(callJson(r));
  } else if (cmd == "address") {
    arity(w, 1, 1, "N");
    CallResult r = host.address(number(w, 1, "N"));
    text = callText(r);
    j["address"] = number(w, 1, "N");
    j.update(callJson(r));
  } else if (cmd == "icon") {
    arity(w, 1, 1, "INDEX");
    const int index = number(w, 1, "INDEX");
    std::optional<Bytes> bytes = host.icon(index);
    j["index"] = index;
    if (bytes) {
      text = "icon " + std::to_string(index) + ": " + bytesCount(bytes->size()) +
             (bytes->empty() ? "" : ": " + formatHex(*bytes)) + "\n";
      j["size"] = bytes->size();
      j["bytes"] = formatHex(*bytes);
    } else {
      text = "icon " + std::to_string(index) + ": no element\n";
      j["bytes"] = nullptr;
    }
  } else {
    throw LineError("'" + cmd + "' is not a session command; they are exec, ptz, caps, event, " +
                    "address and icon");
  }
  return j;
}

}  // namespace

int runSession(Host& host, std::istream& in, std::ostream& out, std::ostream& err,
               const SessionOptions& options) {
  int lineNumber = 0;
  for (;;) {
    if (options.interactive) out << "kxd> " << std::flush;
    std::string line;
    if (!std::getline(in, line)) break;
    ++lineNumber;
    const std::size_t hash = line.find('#');
    std::vector<std::string> w = words(hash == std::string::npos ? line : line.substr(0, hash));
    if (w.empty()) continue;
    if (options.interactive && (w[0] == "quit" || w[0] == "exit")) break;
    if (options.interactive && w[0] == "help") {
      out << kHelp;
      continue;
    }
    try {
      std::string text;
      nlohmann::json j = runLine(host, w, options.explain, text);
      if (options.json) {
        j["line"] = lineNumber;
        out << j.dump() << "\n";
      } else {
        if (!options.interactive) {
          out << ">";
          for (const std::string& word : w) out << " " << word;
          out << "\n";
        }
        out << text;
      }
      out.flush();
    } catch (const LineError& e) {
      err << options.name << ":" << lineNumber << ": " << e.what() << "\n";
      if (!options.interactive) return 2;
    }
  }
  if (options.interactive) out << "\n";
  return 0;
}

}  // namespace kxd
