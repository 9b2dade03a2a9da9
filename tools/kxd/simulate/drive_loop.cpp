// kxd drive: a small host. Each command line read goes through the
// library's public entry points; the frames its send callback receives go
// to the line as they are.
#include <chrono>
#include <sstream>
#include <thread>

#include "format/bytes.h"
#include "simulate/call.h"
#include "simulate/line.h"
#include "simulate/model_instance.h"
#include "simulate/simulator.h"

namespace kxsim {

namespace {

// What the send callback writes to; kxd drive has one instance.
struct Host {
  LineWriter* line = nullptr;
  std::ostream* out = nullptr;
  int framesSent = 0;
  bool writeFailed = false;
  std::string pendingCommand;
};

Host* currentHost = nullptr;

extern "C" void sendToLine(std::uint32_t, unsigned char* frame, int length) {
  Host& host = *currentHost;
  ++host.framesSent;
  if (!host.line->write(frame, static_cast<std::size_t>(length))) host.writeFailed = true;
  *host.out << host.pendingCommand << "  "
            << kxd::formatHex(frame, static_cast<std::size_t>(length)) << "\n";
}

extern "C" void showElementValue(std::uint32_t, const char* id, const char* value) {
  *currentHost->out << "set " << id << " " << value << "\n";
}

std::string trimmed(const std::string& s) {
  const std::size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

}  // namespace

int runDrive(const DriveOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
  std::string error;
  std::optional<LineName> name = parseWriteLine(options.line, &error);
  if (!name) {
    err << "kxd drive: " << error << "\n";
    return 2;
  }
  Host host;
  host.out = &out;
  currentHost = &host;
  std::unique_ptr<ModelInstance> model = ModelInstance::open(
      options.directory, options.model, options.address, 0, sendToLine, showElementValue, &error);
  if (!model) {
    err << "kxd drive: " << error << "\n";
    return 2;
  }
  std::unique_ptr<LineWriter> line = LineWriter::open(*name, &error);
  if (!line) {
    err << "kxd drive: " << error << "\n";
    return 2;
  }
  host.line = line.get();
  bool notUnderstood = false;
  bool nothingSent = false;
  int lineNumber = 0;
  for (std::string text; std::getline(in, text);) {
    ++lineNumber;
    text = trimmed(text);
    if (text.empty() || text[0] == '#') continue;
    std::istringstream words(text);
    std::string verb;
    words >> verb;
    const int before = host.framesSent;
    host.pendingCommand = text;
    if (verb == "sleep") {
      double seconds = -1;
      if (!(words >> seconds) || seconds < 0 || seconds > 3600) {
        err << "kxd drive: line " << lineNumber << ": sleep takes SECONDS (0 to 3600)\n";
        notUnderstood = true;
      } else {
        out.flush();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
      }
      continue;
    }
    if (verb == "event" || verb == "address") {
      // "address N" is the panel's address event, as in kxd session.
      std::string id = verb == "address" ? "address" : "", value;
      if (id.empty()) words >> id;
      std::getline(words, value);
      value = trimmed(value);
      if (id.empty()) {
        err << "kxd drive: line " << lineNumber << ": event takes ID [VALUE]\n";
        notUnderstood = true;
        continue;
      }
      kxdll_handleEvent(model->instance(), id.c_str(), value.c_str());
      // An event may rightly send nothing (an address, a one-command
      // button's release); only its output tells.
      if (host.framesSent == before) out << text << "  (no frame)\n";
      out.flush();
      continue;
    }
    std::optional<Call> call = parseCall(text, &error);
    if (!call) {
      err << "kxd drive: line " << lineNumber << ": " << error << "\n";
      notUnderstood = true;
      continue;
    }
    const int result = call->isMove()
                           ? kxdll_movePtz(model->instance(), call->pan, call->tilt, call->zoom)
                           : kxdll_execute(model->instance(), call->code, call->argument);
    if (result != 0) {
      err << "kxd drive: line " << lineNumber << ": " << text << " sends no frame on this model\n";
      nothingSent = true;
    }
    out.flush();
  }
  currentHost = nullptr;
  if (host.writeFailed) err << "kxd drive: writing to " << options.line << " failed\n";
  if (notUnderstood) return 2;
  return nothingSent || host.writeFailed ? 1 : 0;
}

}  // namespace kxsim
