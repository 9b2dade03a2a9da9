// kxd simulate: open the line, split and decode what arrives, carry it out
// on the device state and report it, until a signal, the frame count or
// the timeout.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <map>

#include "instance/exit_codes.h"
#include "instance/model_instance.h"
#include "simulate/camera_replies.h"
#include "simulate/decoder.h"
#include "simulate/device_state.h"
#include "simulate/line.h"
#include "simulate/reporter.h"
#include "simulate/simulator.h"
#include "simulate/splitter.h"
#include "simulate/visca_ip_camera.h"

namespace kxsim {

namespace {

volatile std::sig_atomic_t stopRequested = 0;

extern "C" void onStopSignal(int) {
  stopRequested = 1;
}

// Bytes that sit this long without more following are split as they are:
// the writer has finished its frame.
constexpr double kQuietSeconds = 0.03;
constexpr double kStatusSeconds = 0.25;
// The VISCA over IP hosts whose sequence numbers the device keeps; a
// bench has a few, and a flood of senders must not grow the table.
constexpr std::size_t kMostViscaIpHosts = 64;

void catchStopSignals() {
  struct sigaction sa {};
  sa.sa_handler = onStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: poll returns at once
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

// A unit that arrived whole (the payload of one VISCA over IP datagram):
// one frame, ok or damaged, or else skipped bytes; never split into
// several, as a stream is.
StreamItem wholeUnit(const FrameDecoder& decoder, const kxd::Bytes& unit) {
  StreamItem item;
  Decoding d = decoder.decode(unit);
  if ((d.status == Decoding::Status::ok || d.damaged()) && d.frame.size() == unit.size()) {
    item.decoding = std::move(d);
  } else {
    item.skipped = true;
    item.skippedBytes = unit;
  }
  return item;
}

}  // namespace

int runSimulate(const SimulateOptions& options, std::ostream& out, std::ostream& err) {
  std::string error;
  std::optional<LineName> name = parseListenLine(options.line, &error);
  if (!name) {
    err << "kxd simulate: " << error << "\n";
    return kxd::kExitUsage;
  }
  // The device's own instance sends nothing: it has no callbacks, and its
  // address is the one the decoder takes frames for.
  std::unique_ptr<kxd::ModelInstance> model;
  try {
    model = kxd::ModelInstance::open(kxd::linkedInEntryPoints(), options.directory, options.model,
                                     "", {});
    if (options.address) model->requireAddress(*options.address);
  } catch (const kxd::InputError& e) {
    err << "kxd simulate: " << e.what() << "\n";
    return kxd::kExitUsage;
  }
  const FrameDecoder decoder(model->store(), options.address);
  std::unique_ptr<LineListener> line = LineListener::open(*name, &error);
  if (!line) {
    err << "kxd simulate: " << error << "\n";
    return kxd::kExitUsage;
  }
  stopRequested = 0;
  catchStopSignals();

  Reporter reporter(out, options.json, isatty(STDOUT_FILENO) == 1);
  reporter.listening(line->name(), model->modelName());
  // Each source (a TCP client, the pty, a datagram sender) has its own
  // split: bytes of two clients never make one frame.
  struct Source {
    explicit Source(const FrameDecoder& decoder) : splitter(decoder) {}
    FrameSplitter splitter;
    double lastInput = 0;
  };
  std::map<int, Source> sources;
  DeviceState state;
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  double lastStatus = -kStatusSeconds;
  bool timedOut = false;
  auto done = [&] { return options.frames > 0 && reporter.frames() >= options.frames; };
  std::unique_ptr<CameraReplies> replies = CameraReplies::forModel(decoder, options.address);
  // Reports each item and sends the device's replies back to its source,
  // on VISCA over IP each in a reply message with the command's number.
  // whole: each item came as one message (a VISCA over IP payload).
  auto reportAll = [&](int id, const std::vector<StreamItem>& items,
                       std::optional<std::uint32_t> sequence = std::nullopt, bool whole = false) {
    for (const StreamItem& item : items) {
      if (done()) break;
      reporter.report(elapsed(), item, state);
      if (!replies) continue;
      for (kxd::Bytes r : whole ? replies->answerWhole(item) : replies->answer(item)) {
        if (sequence) r = ViscaIpCamera::wrapReply(r, *sequence);
        line->reply(id, r.data(), r.size());
      }
    }
  };
  const bool viscaIp = name->kind == LineName::Kind::viscaIp;
  std::map<int, ViscaIpCamera> viscaIpHosts;
  // A VISCA over IP datagram: control replies at once; the payload is one
  // VISCA message (VISCA over IP carries one a datagram), decoded whole and
  // answered once, so sixteen terminators in one payload get one syntax
  // error, not sixteen. A datagram that is no such message is shown as
  // skipped bytes.
  auto takeViscaIp = [&](int id, const kxd::Bytes& datagram) {
    if (viscaIpHosts.size() >= kMostViscaIpHosts && viscaIpHosts.count(id) == 0)
      viscaIpHosts.clear();  // each host starts afresh, as after a RESET
    ViscaIpCamera::Taken t = viscaIpHosts[id].take(datagram);
    for (const kxd::Bytes& a : t.answers) line->reply(id, a.data(), a.size());
    if (t.malformed && !done()) {
      StreamItem item;
      item.skipped = true;
      item.skippedBytes = datagram;
      reporter.report(elapsed(), item, state);  // answered already
    }
    if (!t.message) return;
    reportAll(id, {wholeUnit(decoder, *t.message)}, t.sequence, true);
  };
  kxd::Bytes received;
  std::vector<pollfd> polled;
  while (!stopRequested && !done()) {
    double now = elapsed();
    if (options.timeout > 0 && now >= options.timeout) {
      timedOut = true;
      break;
    }
    double wait = kStatusSeconds;
    for (const auto& [id, source] : sources)
      if (source.splitter.pending() > 0)
        wait = std::min(wait, source.lastInput + kQuietSeconds - now);
    if (options.timeout > 0) wait = std::min(wait, options.timeout - now);
    polled.clear();
    for (int fd : line->fds()) polled.push_back(pollfd{fd, POLLIN, 0});
    const int ready =
        ::poll(polled.data(), polled.size(), wait > 0 ? static_cast<int>(wait * 1000) + 1 : 0);
    now = elapsed();
    for (std::size_t i = 0; ready > 0 && i < polled.size() && !done(); ++i) {
      if (polled[i].revents == 0) continue;
      received.clear();
      int id = 0;
      const LineListener::Got got = line->read(polled[i].fd, received, &id);
      if (got == LineListener::Got::nothing && received.empty()) continue;
      if (viscaIp) {
        takeViscaIp(id, received);  // a datagram leaves nothing pending
        continue;
      }
      Source& source = sources.try_emplace(id, decoder).first->second;
      source.splitter.feed(received);
      if (!received.empty()) source.lastInput = now;
      if (got == LineListener::Got::bytes) reportAll(id, source.splitter.take(false));
      // A datagram is a whole unit; a client that left sends no more.
      if (got == LineListener::Got::datagram || got == LineListener::Got::closed)
        reportAll(id, source.splitter.take(true));
      if (got != LineListener::Got::bytes) sources.erase(id);
    }
    for (auto& [id, source] : sources)
      if (source.splitter.pending() > 0 && now - source.lastInput >= kQuietSeconds)
        reportAll(id, source.splitter.take(true));
    if (now - lastStatus >= kStatusSeconds) {
      state.advanceTo(now);
      reporter.status(state);
      lastStatus = now;
    }
  }
  if (!done())
    for (auto& [id, source] : sources) reportAll(id, source.splitter.take(true));
  reporter.finish();
  return timedOut && options.frames > 0 && !done() ? kxd::kExitFailed : kxd::kExitOk;
}

}  // namespace kxsim
