// kxd drive: a small host. Each command line read goes through the
// library's public entry points; the frames its send callback receives go
// to the line as they are, each waited for until it is written or refused,
// and what the device answers is printed.
#include <chrono>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "driver/leading_number.h"
#include "format/bytes.h"
#include "format/interface_text.h"
#include "host/explain.h"
#include "host/output.h"
#include "host/value_sent.h"
#include "instance/exit_codes.h"
#include "instance/model_instance.h"
#include "line/line.h"
#include "line/line_address.h"
#include "simulate/call.h"
#include "simulate/simulator.h"

namespace kxsim {

const char* const kDriveHelp =
    "exec CODE [ARG]      kxdll_execute\n"
    "ptz PAN TILT ZOOM    kxdll_movePtz\n"
    "event ID [VALUE]     kxdll_handleEvent, as a panel would\n"
    "address N            the panel's address event: later frames carry N\n"
    "sleep SECONDS        wait (0 to 3600), so that a move runs for a while\n"
    "A # starts a comment. A bad line (a word or number not understood, an address\n"
    "outside the model's range) is reported as stdin:LINE; it ends the run with exit\n"
    "code 2, and at a terminal drive goes on. A call that sends nothing, or whose\n"
    "frame the line did not write (down, not keeping up), prints why and makes the\n"
    "exit code 1.\n";

namespace {

// What the send callback writes to; kxd drive has one instance.
struct Host {
  kxline::Line* line = nullptr;
  std::ostream* out = nullptr;
  std::ostream* err = nullptr;
  std::string interfaceSettings;  // the descriptor's, for a serial line
  int framesSent = 0;
  bool writeFailed = false;
  bool deviceRefused = false;  // an error reply, or no reply at all
  std::string pendingCommand;
  std::string where;           // "stdin:LINE: " of the command that runs
  std::string lastDownReason;  // the last reason the line was said to be down for

  // What the line reported from its writer thread, printed by the main
  // thread between commands so that output lines never mix.
  std::mutex mutex;
  std::vector<kxline::LineEvent> events;
};

Host* currentHost = nullptr;

// How long drive waits, after each command, for the line to write it and
// (on visca-ip) for the device's first reply; and at the end for the
// completions of the commands the device acknowledged.
constexpr auto kReplyWait = std::chrono::seconds(3);
constexpr auto kCompletionWait = std::chrono::seconds(10);
// How long a frame may wait for the line's writer before it is taken back
// and reported: drive sends one command at a time, so the writer is free
// unless the line is reopening; the write itself has the line's own bound.
constexpr auto kFrameWait = std::chrono::seconds(1);

// Each frame is written before the call goes on: standard output shows the
// frames that went out, standard error each one that did not, and why.
extern "C" void sendToLine(std::uint32_t, unsigned char* frame, int length) {
  Host& host = *currentHost;
  ++host.framesSent;
  const std::size_t size = static_cast<std::size_t>(length);
  const kxline::DeliverResult r =
      host.line->deliver(frame, size, host.interfaceSettings, kFrameWait);
  if (r.written) {
    *host.out << host.pendingCommand << "  " << kxd::formatHex(frame, size) << "\n";
    return;
  }
  host.writeFailed = true;
  host.out->flush();
  *host.err << host.where << host.pendingCommand << ": " << kxd::formatHex(frame, size)
            << " not written: " << r.status << "\n";
}

// Replies on standard output, after the frame they answer; problems on
// standard error. Both after the line wrote what was queued.
void printLineEvents(Host& host, std::ostream& out, std::ostream& err, bool last = false) {
  if (!last) {
    host.line->flush(kReplyWait);
  } else if (!host.line->flush(kCompletionWait, kxline::Line::Until::Completed)) {
    err << "kxd drive: the device did not complete every command within " << kCompletionWait.count()
        << " s\n";
  }
  std::vector<kxline::LineEvent> events;
  {
    std::lock_guard<std::mutex> lock(host.mutex);
    events.swap(host.events);
  }
  for (const kxline::LineEvent& e : events) {
    switch (e.kind) {
      case kxline::LineEvent::Kind::Reply:
        // One space apart: two spaces mark a frame line ("COMMAND  HEX").
        out << "reply " << kxline::hexText(e.bytes)
            << (e.message.empty() ? "" : " (" + e.message + ")") << "\n";
        break;
      case kxline::LineEvent::Kind::DeviceError:
      case kxline::LineEvent::Kind::NoReply:
        out.flush();
        err << "kxd drive: " << e.message << "\n";
        host.deviceRefused = true;
        break;
      case kxline::LineEvent::Kind::Dropped:
      case kxline::LineEvent::Kind::WriteFailed:
        // sendToLine reported each of drive's frames already; a visca-ip
        // message sent again that fails takes the line down, said below.
        host.writeFailed = true;
        break;
      case kxline::LineEvent::Kind::State:
        // Each new reason once, not each attempt to reopen the line.
        if (e.state.kind == kxline::LineState::Kind::Down) {
          host.writeFailed = true;
          if (e.state.reason == host.lastDownReason) break;
          host.lastDownReason = e.state.reason;
          out.flush();
          err << "kxd drive: line " << host.line->describe() << " down: " << e.state.reason << "\n";
        } else if (e.state.kind == kxline::LineState::Kind::Up && !host.lastDownReason.empty()) {
          host.lastDownReason.clear();
          out.flush();
          err << "kxd drive: line " << host.line->describe() << " up again\n";
        }
        break;
      case kxline::LineEvent::Kind::Note:
        out.flush();
        err << "kxd drive: " << e.message << "\n";
        break;
    }
  }
  out.flush();
}

extern "C" void showElementValue(std::uint32_t, const char* id, const char* value) {
  *currentHost->out << "set " << kxd::terminalText(id) << " " << kxd::terminalText(value) << "\n";
}

std::string trimmed(const std::string& s) {
  const std::size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// A line that cannot be run; its message names what is wrong.
struct BadLine {
  std::string message;
};

// What a line did: why the driver sent nothing, when it did not, or a
// warning about a value its field cannot carry.
struct Ran {
  bool failed = false;
  std::string cause;
  std::string warning;
};

Ran runEvent(kxd::ModelInstance& model, Host& host, const std::string& verb,
             std::istringstream& words, const std::string& text, std::ostream& out) {
  // "address N" is the panel's address event, as in kxd session.
  std::string id = verb == "address" ? "address" : "", value;
  if (id.empty()) words >> id;
  std::getline(words, value);
  value = trimmed(value);
  if (id.empty()) throw BadLine{"event takes ID [VALUE]"};
  if (id == "address") {
    if (value.empty()) throw BadLine{"address takes N"};
    if (std::optional<std::string> problem =
            model.addressProblem(kx::readLeadingNumber(value.c_str())))
      throw BadLine{*problem};
  }
  const int before = host.framesSent;
  Ran ran;
  const int result = kxdll_handleEvent(model.instance(), id.c_str(), value.c_str());
  if (result != 0) {
    ran.failed = true;
    ran.cause = kxd::explainEvent(model.instance(), id, value, result).cause;
    return ran;
  }
  // An event may rightly send nothing (an address, a one-command button's
  // release); only its output tells.
  if (host.framesSent == before) out << text << "  (no frame)\n";
  if (id.rfind("ind-", 0) == 0)
    if (std::optional<kxd::ValueMismatch> m =
            kxd::valueMismatch(model.store(), kx::readLeadingNumber(id.c_str() + 4),
                               kx::readLeadingNumber(value.c_str())))
      ran.warning = m->message;
  return ran;
}

Ran runCall(kxd::ModelInstance& model, const std::string& text) {
  std::string error;
  std::optional<Call> call = parseCall(text, &error);
  if (!call) throw BadLine{error};
  DriverInstance* instance = model.instance();
  const int result = call->isMove() ? kxdll_movePtz(instance, call->pan, call->tilt, call->zoom)
                                    : kxdll_execute(instance, call->code, call->argument);
  Ran ran;
  if (result != 0) {
    ran.failed = true;
    ran.cause = call->isMove()
                    ? kxd::explainMove(instance, call->pan, call->tilt, call->zoom, result).cause
                    : kxd::explainCommand(instance, call->code, call->argument, result).cause;
    return ran;
  }
  if (!call->isMove())
    if (std::optional<kxd::ValueMismatch> m =
            kxd::valueMismatch(model.store(), call->code, call->argument))
      ran.warning = m->message;
  return ran;
}

}  // namespace

int runDrive(const DriveOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
  std::string error;
  std::optional<kxline::LineAddress> target = kxline::parseLineAddress(options.line, &error);
  if (!target || target->kind == kxline::LineAddress::Kind::None) {
    err << "kxd drive: " << (target ? "--line none: drive writes to a device line" : error) << "\n";
    return kxd::kExitUsage;
  }
  Host host;
  host.out = &out;
  host.err = &err;
  currentHost = &host;
  std::unique_ptr<kxd::ModelInstance> model;
  try {
    model = kxd::ModelInstance::open(kxd::linkedInEntryPoints(), options.directory, options.model,
                                     kxd::parameterText("", options.address),
                                     {0, sendToLine, showElementValue});
    if (options.address) model->requireAddress(*options.address);
  } catch (const kxd::InputError& e) {
    err << "kxd drive: " << e.what() << "\n";
    return kxd::kExitUsage;
  }
  std::optional<kxline::SerialOverride> serial =
      kxline::makeSerialOverride(options.baud, options.framing, &error);
  if (!serial) {
    err << "kxd drive: " << error << "\n";
    return kxd::kExitUsage;
  }
  host.interfaceSettings = kxd::interfaceStrings(model->store()).settings;
  kxline::LineOptions lineOptions;
  lineOptions.serial = *serial;
  kxline::Line line(*target, lineOptions, [&host](const kxline::LineEvent& e) {
    if (e.kind == kxline::LineEvent::Kind::State &&
        e.state.kind == kxline::LineState::Kind::Reconnecting)
      return;
    std::lock_guard<std::mutex> lock(host.mutex);
    host.events.push_back(e);
  });
  // A line that does not open is tried again while the commands run; each
  // frame it cannot take is reported with its command.
  error = line.start();
  {
    std::lock_guard<std::mutex> lock(host.mutex);
    host.events.clear();  // the report below says it
  }
  if (!error.empty()) {
    err << "kxd drive: line " << line.describe() << " down: " << error << "\n";
    host.lastDownReason = error;
    host.writeFailed = true;
  }
  host.line = &line;
  bool badLine = false;
  bool nothingSent = false;
  int lineNumber = 0;
  for (std::string text; std::getline(in, text);) {
    ++lineNumber;
    const std::size_t hash = text.find('#');
    text = trimmed(hash == std::string::npos ? text : text.substr(0, hash));
    if (text.empty()) continue;
    std::istringstream words(text);
    std::string verb;
    words >> verb;
    host.pendingCommand = text;
    const std::string where = "stdin:" + std::to_string(lineNumber) + ": ";
    host.where = where;
    try {
      Ran ran;
      if (verb == "sleep") {
        double seconds = -1;
        std::string more;
        if (!(words >> seconds) || seconds < 0 || seconds > 3600 || (words >> more))
          throw BadLine{"sleep takes SECONDS (0 to 3600)"};
        out.flush();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
      } else if (verb == "event" || verb == "address") {
        ran = runEvent(*model, host, verb, words, text, out);
      } else {
        ran = runCall(*model, text);
      }
      printLineEvents(host, out, err);
      if (ran.failed) err << where << text << " sends nothing: " << ran.cause << "\n";
      if (!ran.warning.empty()) err << where << "warning: " << ran.warning << "\n";
      nothingSent = nothingSent || ran.failed;
    } catch (const BadLine& bad) {
      out.flush();
      err << where << bad.message << "\n";
      // At a terminal the user sees it and types the line again.
      if (!options.interactive) {
        badLine = true;
        break;
      }
    }
  }
  printLineEvents(host, out, err, true);
  currentHost = nullptr;
  if (host.writeFailed) err << "kxd drive: writing to " << options.line << " failed\n";
  if (badLine) return kxd::kExitUsage;
  return nothingSent || host.writeFailed || host.deviceRefused ? kxd::kExitFailed : kxd::kExitOk;
}

}  // namespace kxsim
