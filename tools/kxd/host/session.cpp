// Reading and running session lines: comments and blank lines skipped, each
// call echoed (scripts) or prompted for (terminals), bad lines named, and
// calls that send nothing or carry another value said so on one line.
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
#include "driver/leading_number.h"
#include "format/bytes.h"
#include "host/output.h"
#include "instance/exit_codes.h"

namespace kxd {

namespace {

// A line that cannot be run; its message names what is wrong.
struct LineError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What one line did, for the session's report and its exit code.
struct Outcome {
  nlohmann::json json;
  std::string text;
  std::string warning;
  bool failed = false;  // the driver's call gave -1
  std::string cause;    // and why
};

Outcome called(nlohmann::json j, const CallResult& r) {
  Outcome o;
  j.update(callJson(r));
  o.json = std::move(j);
  o.text = callText(r);
  o.warning = r.warning;
  o.failed = r.result != 0;
  o.cause = r.cause;
  return o;
}

// The call as its line names it, for messages: "exec 50 0".
std::string callName(const std::vector<std::string>& w) {
  std::string s;
  for (const std::string& word : w) s += (s.empty() ? "" : " ") + utf8OrLatin1(word);
  return s;
}

// An address the model's address field cannot carry is a bad line: the
// driver would refuse every later call.
void requireAddress(const Host& host, std::int64_t address) {
  if (std::optional<std::string> problem = host.addressProblem(address)) throw LineError(*problem);
}

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

long long wideNumber(const std::vector<std::string>& w, std::size_t i, const char* what) {
  const std::string& s = w[i];
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  if (s.empty() || *end != '\0' || errno == ERANGE)
    throw LineError(w[0] + ": " + what + " must be a whole number, not '" + s + "'");
  return v;
}

int number(const std::vector<std::string>& w, std::size_t i, const char* what) {
  const long long v = wideNumber(w, i, what);
  if (v < INT_MIN || v > INT_MAX)
    throw LineError(w[0] + ": " + what + " must be a whole number, not '" + w[i] + "'");
  return static_cast<int>(v);
}

void arity(const std::vector<std::string>& w, std::size_t min, std::size_t max, const char* usage) {
  if (w.size() - 1 < min || w.size() - 1 > max) throw LineError(w[0] + " takes " + usage);
}

// Runs one call.
Outcome runLine(Host& host, const std::vector<std::string>& w, bool explain) {
  const std::string& cmd = w[0];
  nlohmann::json j = {{"call", cmd}};
  if (cmd == "exec") {
    arity(w, 1, 2, "CODE and an optional ARG");
    const int code = number(w, 1, "CODE");
    const int arg = w.size() > 2 ? number(w, 2, "ARG") : 0;
    j["code"] = code;
    j["argument"] = arg;
    return called(j, host.execute(code, arg, explain));
  }
  if (cmd == "ptz") {
    arity(w, 3, 3, "PAN, TILT and ZOOM");
    const int pan = number(w, 1, "PAN"), tilt = number(w, 2, "TILT"), zoom = number(w, 3, "ZOOM");
    j["pan"] = pan;
    j["tilt"] = tilt;
    j["zoom"] = zoom;
    return called(j, host.move(pan, tilt, zoom, explain));
  }
  if (cmd == "event") {
    arity(w, 1, 2, "ID and an optional VALUE");
    const std::string value = w.size() > 2 ? w[2] : "";
    if (w[1] == "address") requireAddress(host, kx::readLeadingNumber(value.c_str()));
    j["id"] = utf8OrLatin1(w[1]);
    j["value"] = utf8OrLatin1(value);
    return called(j, host.event(w[1], value));
  }
  if (cmd == "address") {
    arity(w, 1, 1, "N");
    const long long address = wideNumber(w, 1, "N");
    requireAddress(host, address);
    if (address < INT_MIN || address > INT_MAX)
      throw LineError("address: N must be a whole number, not '" + w[1] + "'");
    j["address"] = address;
    return called(j, host.address(static_cast<int>(address)));
  }
  Outcome o;
  if (cmd == "caps") {
    arity(w, 0, 0, "nothing");
    const std::string doc = host.capabilities();
    o.text = terminalText(doc) + "\n";
    j["document"] = latin1ToUtf8(doc);
  } else if (cmd == "icon") {
    arity(w, 1, 1, "INDEX");
    const int index = number(w, 1, "INDEX");
    std::optional<Bytes> bytes = host.icon(index);
    j["index"] = index;
    if (bytes) {
      o.text = "icon " + std::to_string(index) + ": " + bytesCount(bytes->size()) +
               (bytes->empty() ? "" : ": " + formatHex(*bytes)) + "\n";
      j["size"] = bytes->size();
      j["bytes"] = formatHex(*bytes);
    } else {
      o.text = "icon " + std::to_string(index) + ": no element\n";
      j["bytes"] = nullptr;
    }
  } else {
    throw LineError("'" + utf8OrLatin1(cmd) +
                    "' is not a session command; they are exec, ptz, caps, event, address and "
                    "icon");
  }
  o.json = std::move(j);
  return o;
}

}  // namespace

const char* const kSessionHelp =
    "exec CODE [ARG]      kxdll_execute\n"
    "ptz PAN TILT ZOOM    kxdll_movePtz\n"
    "caps                 kxdll_getCapabilities\n"
    "event ID [VALUE]     kxdll_handleEvent\n"
    "address N            kxdll_handleEvent with the id address\n"
    "icon INDEX           kxdll_getIcon\n"
    "help, quit           this list; the end of the session (at a terminal)\n"
    "A # starts a comment. A bad line (a word or number not understood, an address\n"
    "outside the model's range) is reported as NAME:LINE; it ends a script with exit\n"
    "code 2, and at a terminal the session goes on. A call that sends nothing prints\n"
    "why and makes the exit code 1.\n";

int runSession(Host& host, std::istream& in, std::ostream& out, std::ostream& err,
               const SessionOptions& options) {
  int lineNumber = 0;
  bool failed = false;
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
      out << kSessionHelp;
      continue;
    }
    try {
      Outcome o = runLine(host, w, options.explain);
      failed = failed || o.failed;
      if (options.json) {
        o.json["line"] = lineNumber;
        out << o.json.dump() << "\n";
      } else {
        if (!options.interactive) {
          out << ">";
          for (const std::string& word : w) out << " " << word;
          out << "\n";
        }
        out << o.text;
      }
      out.flush();
      const std::string where = options.name + ":" + std::to_string(lineNumber) + ": ";
      if (o.failed) err << where << callName(w) << " sends nothing: " << o.cause << "\n";
      if (!o.warning.empty()) err << where << "warning: " << o.warning << "\n";
    } catch (const LineError& e) {
      out.flush();
      err << options.name << ":" << lineNumber << ": " << e.what() << "\n";
      if (!options.interactive) return kExitUsage;
    }
  }
  if (options.interactive) out << "\n";
  return failed ? kExitFailed : kExitOk;
}

}  // namespace kxd
