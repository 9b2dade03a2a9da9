// The writer thread: opening and reopening the connection, writing queued
// frames one whole frame at a time, reading what the device sends back.
#include "line/line.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include "line/connection.h"
#include "line/visca_ip.h"
#include "line/visca_ip_session.h"

namespace kxline {

namespace {

// How long the writer sleeps in poll when nothing happens: the bound on
// noticing a stop or a reply deadline.
constexpr int kPollMs = 50;

}  // namespace

std::string hexText(const std::uint8_t* bytes, std::size_t size) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    if (i > 0) text += ' ';
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0x0F];
  }
  return text;
}

const char* lineStateName(LineState::Kind kind) {
  switch (kind) {
    case LineState::Kind::None: return "none";
    case LineState::Kind::Up: return "up";
    case LineState::Kind::Down: return "down";
    case LineState::Kind::Reconnecting: return "reconnecting";
  }
  return "none";
}

Line::Line(LineAddress target, LineOptions options, EventHandler onEvent)
    : target_(std::move(target)), options_(options), onEvent_(std::move(onEvent)) {
  if (target_.kind != LineAddress::Kind::None) state_ = {LineState::Kind::Down, "not opened yet"};
}

Line::~Line() {
  stop();
  for (int fd : wakeFds_)
    if (fd >= 0) ::close(fd);
}

void Line::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (wakeFds_[1] >= 0) (void)!::write(wakeFds_[1], "", 1);
  if (writer_.joinable()) writer_.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    dropQueue(describe() + " was closed");
  }
  delivered_.notify_all();
}

std::string Line::start() {
  if (target_.kind == LineAddress::Kind::None || started_) return "";
  if (::pipe2(wakeFds_, O_NONBLOCK | O_CLOEXEC) != 0) wakeFds_[0] = wakeFds_[1] = -1;
  const std::string error = openNow();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    started_ = true;
  }
  writer_ = std::thread([this] { run(); });
  return error;
}

LineState Line::state() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

LineCounts Line::counts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counts_;
}

void Line::emit(const LineEvent& event) {
  if (onEvent_) onEvent_(event);
}

void Line::setState(LineState now) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ == now) return;
    state_ = now;
  }
  LineEvent e;
  e.kind = LineEvent::Kind::State;
  e.state = now;
  e.message = now.reason;
  emit(e);
}

SendResult Line::send(const std::uint8_t* data, std::size_t length,
                      const std::string& interfaceSettings) {
  return enqueue({std::vector<std::uint8_t>(data, data + length), interfaceSettings, nullptr});
}

SendResult Line::enqueue(Frame frame) {
  const std::uint8_t* data = frame.bytes.data();
  const std::size_t length = frame.bytes.size();
  if (target_.kind == LineAddress::Kind::None) return {false, "logged"};
  if (target_.kind == LineAddress::Kind::ViscaIp && !viscaip::isViscaMessage(data, length))
    return {false, "refused: " + hexText(data, length) +
                       " is not a VISCA message (8x ... FF, 3 to " +
                       std::to_string(viscaip::kLongestPayload) + " bytes), which is all " +
                       describe() + " carries"};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!started_ || stopping_) return {false, describe() + " is not open"};
    // A frame for a device that is away is refused, not kept: a move
    // replayed when it comes back would be a surprise.
    if (state_.kind == LineState::Kind::Down)
      return {false, describe() + " is down: " + state_.reason};
    if (queue_.size() >= options_.queueFrames) {
      ++counts_.dropped;
      return {false, describe() + " is not keeping up; frame dropped (" +
                         std::to_string(counts_.dropped) + " so far)"};
    }
    queue_.push_back(std::move(frame));
  }
  if (wakeFds_[1] >= 0) (void)!::write(wakeFds_[1], "", 1);
  return {true, "sent"};
}

DeliverResult Line::deliver(const std::uint8_t* data, std::size_t length,
                            const std::string& interfaceSettings,
                            std::chrono::milliseconds timeout) {
  auto outcome = std::make_shared<Outcome>();
  const SendResult queued =
      enqueue({std::vector<std::uint8_t>(data, data + length), interfaceSettings, outcome});
  if (!queued.queued) return {queued.status == "logged", queued.status};
  using Stage = Outcome::Stage;
  std::unique_lock<std::mutex> lock(mutex_);
  const auto settled = [&] {
    return outcome->stage == Stage::Written || outcome->stage == Stage::Failed;
  };
  if (!delivered_.wait_for(lock, timeout, settled) && outcome->stage == Stage::Queued) {
    // Taken back: the writer skips it, so it never goes out late.
    outcome->stage = Stage::Failed;
    outcome->reason = describe() + ": not written within " + std::to_string(timeout.count()) +
                      " ms (the line is not keeping up)";
    ++counts_.dropped;
  }
  // A frame being written is waited for: the write ends within its own
  // timeout, and then the line is down if it did not finish.
  delivered_.wait_for(lock, options_.writeTimeout + timeout, settled);
  if (outcome->stage == Stage::Written) return {true, "written"};
  if (outcome->stage == Stage::Failed) return {false, outcome->reason};
  return {false, describe() + ": the write did not finish in time"};
}

void Line::giveUp(Frame& frame, const std::string& reason) {
  if (!frame.outcome || frame.outcome->stage == Outcome::Stage::Failed) return;
  frame.outcome->stage = Outcome::Stage::Failed;
  frame.outcome->reason = reason;
}

void Line::dropQueue(const std::string& reason) {
  counts_.dropped += queue_.size();
  for (Frame& f : queue_) giveUp(f, reason);
  queue_.clear();
}

void Line::finish(Frame& frame, bool written, const std::string& reason) {
  if (!frame.outcome) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (written)
      frame.outcome->stage = Outcome::Stage::Written;
    else
      giveUp(frame, reason);
  }
  delivered_.notify_all();
}

bool Line::flush(std::chrono::milliseconds timeout, Until until) {
  std::unique_lock<std::mutex> lock(mutex_);
  return idle_.wait_for(lock, timeout, [this, until] {
    return queue_.empty() && !busy_ && awaiting_ == 0 &&
           (until == Until::Answered || unfinished_ == 0);
  });
}

std::string Line::openNow() {
  std::string error;
  std::unique_ptr<Connection> c = Connection::open(target_, &error);
  if (!c) {
    retryPause_ = retryPause_.count() == 0 ? options_.firstRetry
                                           : std::min(retryPause_ * 2, options_.longestRetry);
    retryAt_ = std::chrono::steady_clock::now() + retryPause_;
    {
      // Frames queued while it reconnected are dropped with it, not kept
      // for a later opening.
      std::lock_guard<std::mutex> lock(mutex_);
      dropQueue(describe() + " is down: " + error);
    }
    delivered_.notify_all();
    setState({LineState::Kind::Down, error});
    return error;
  }
  connection_ = std::move(c);
  applied_.reset();
  if (target_.kind == LineAddress::Kind::ViscaIp) {
    visca_ = std::make_unique<ViscaIpSession>(options_.replyTimeout, options_.retries);
    const std::vector<std::uint8_t> reset = visca_->reset(std::chrono::steady_clock::now());
    error = connection_->write(reset.data(), reset.size(), options_.writeTimeout);
    if (!error.empty()) {
      lose(error, false);
      return error;
    }
  }
  retryPause_ = std::chrono::milliseconds(0);
  setState({LineState::Kind::Up, ""});
  return "";
}

void Line::lose(const std::string& reason, bool writeFailed) {
  connection_.reset();
  visca_.reset();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    awaiting_ = 0;
    unfinished_ = 0;
    dropQueue(describe() + " went down: " + reason);
  }
  delivered_.notify_all();
  retryPause_ = options_.firstRetry;
  retryAt_ = std::chrono::steady_clock::now() + retryPause_;
  setState({LineState::Kind::Down, reason});
  if (writeFailed) {
    LineEvent e;
    e.kind = LineEvent::Kind::WriteFailed;
    e.message = reason;
    emit(e);
  }
}

void Line::reportDrops() {
  std::uint64_t dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    dropped = counts_.dropped;
  }
  if (dropped == droppedReported_) return;
  LineEvent e;
  e.kind = LineEvent::Kind::Dropped;
  e.message = std::to_string(dropped - droppedReported_) + " frame(s) dropped on " + describe() +
              " (" + std::to_string(dropped) +
              " in all): the device is not keeping up or the "
              "line went down";
  droppedReported_ = dropped;
  emit(e);
}

bool Line::writeFrame(const Frame& frame) {
  if (target_.kind == LineAddress::Kind::Serial && options_.applySerialSettings) {
    std::string warning;
    const SerialSettings wanted =
        effectiveSerialSettings(frame.interfaceSettings, options_.serial, &warning);
    if (!applied_ || *applied_ != wanted) {
      const std::string error = connection_->configure(wanted);
      if (!error.empty()) {
        lose(error, true);
        return false;
      }
      applied_ = wanted;
      LineEvent e;
      e.kind = LineEvent::Kind::Note;
      e.message = target_.device + " set to " + describeSerial(wanted) +
                  (warning.empty() ? "" : " (" + warning + ")");
      emit(e);
    }
  }
  const std::vector<std::uint8_t> datagram =
      visca_ ? visca_->wrap(frame.bytes, std::chrono::steady_clock::now()) : frame.bytes;
  const std::string error =
      connection_->write(datagram.data(), datagram.size(), options_.writeTimeout);
  if (!error.empty()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++counts_.dropped;
    }
    lose(error, true);
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  ++counts_.written;
  return true;
}

void Line::readViscaReplies() {
  for (int i = 0; i < 64 && connection_; ++i) {
    std::vector<std::uint8_t> datagram;
    const std::string error = connection_->read(datagram);
    if (!error.empty()) {
      lose(error, false);
      return;
    }
    if (datagram.empty()) return;
    const ViscaIpSession::Received r = visca_->receive(datagram.data(), datagram.size());
    LineEvent e;
    e.bytes = r.payload;
    e.frame = r.message;
    switch (r.kind) {
      case ViscaIpSession::Received::Kind::Reply:
        e.kind = LineEvent::Kind::Reply;
        e.message = r.meaning;
        emit(e);
        break;
      case ViscaIpSession::Received::Kind::DeviceError:
        e.kind = LineEvent::Kind::DeviceError;
        e.message = describe() + ": " + r.meaning + " (" + hexText(r.payload) + ") in answer to " +
                    hexText(r.message);
        emit(e);
        break;
      case ViscaIpSession::Received::Kind::ControlReply: break;
      case ViscaIpSession::Received::Kind::Unknown:
      case ViscaIpSession::Received::Kind::Malformed: {
        // Ignored: a late answer to a message given up on, or a stranger's.
        std::lock_guard<std::mutex> lock(mutex_);
        ++counts_.unknownReplies;
        break;
      }
    }
  }
}

void Line::keepViscaTime() {
  ViscaIpSession::Due due = visca_->tick(std::chrono::steady_clock::now());
  for (const std::vector<std::uint8_t>& datagram : due.resend) {
    const std::string error =
        connection_->write(datagram.data(), datagram.size(), options_.writeTimeout);
    if (!error.empty()) {
      lose(error, true);
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ++counts_.retried;
  }
  for (const std::vector<std::uint8_t>& message : due.givenUp) {
    LineEvent e;
    e.kind = LineEvent::Kind::NoReply;
    e.frame = message;
    const bool reset = message.size() == 1 && message[0] == viscaip::kControlReset;
    e.message = describe() + ": no reply to " + (reset ? "the control RESET" : hexText(message)) +
                " after " + std::to_string(options_.retries + 1) + " tries";
    emit(e);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  awaiting_ = visca_->awaiting();
  unfinished_ = visca_->unfinished();
}

void Line::readReplies() {
  if (visca_) {
    readViscaReplies();
    return;
  }
  std::vector<std::uint8_t> bytes;
  const std::string error = connection_->read(bytes);
  if (!bytes.empty()) {
    LineEvent e;
    e.kind = LineEvent::Kind::Reply;
    e.bytes = std::move(bytes);
    emit(e);
  }
  if (!error.empty()) lose(error, false);
}

void Line::run() {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (stopping_) return;
      if (!connection_) {
        wake_.wait_until(lock, retryAt_, [this] { return stopping_; });
        if (stopping_) return;
      }
    }
    if (!connection_) {
      LineState reconnecting = state();
      reconnecting.kind = LineState::Kind::Reconnecting;
      setState(reconnecting);
      openNow();
      reportDrops();
      continue;
    }
    pollfd fds[2] = {{wakeFds_[0], POLLIN, 0}, {connection_->fd(), POLLIN, 0}};
    ::poll(fds, 2, kPollMs);
    if (fds[0].revents & POLLIN) {
      char drain[64];
      while (::read(wakeFds_[0], drain, sizeof drain) > 0) {
      }
    }
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) readReplies();
    std::deque<Frame> batch;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      batch.swap(queue_);
      busy_ = !batch.empty();
    }
    for (std::size_t i = 0; i < batch.size(); ++i) {
      Frame& frame = batch[i];
      if (!connection_) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          for (std::size_t j = i; j < batch.size(); ++j) {
            if (batch[j].outcome && batch[j].outcome->stage == Outcome::Stage::Failed) continue;
            ++counts_.dropped;
            giveUp(batch[j], describe() + " went down before it was written");
          }
        }
        delivered_.notify_all();
        break;
      }
      if (frame.outcome) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Taken back by a deliver() whose time ran out: never written late.
        if (frame.outcome->stage == Outcome::Stage::Failed) continue;
        frame.outcome->stage = Outcome::Stage::Writing;
      }
      const bool written = writeFrame(frame);
      finish(frame, written, written ? "" : describe() + ": the write failed: " + state().reason);
    }
    if (visca_) keepViscaTime();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      busy_ = false;
    }
    idle_.notify_all();
    reportDrops();
  }
}

}  // namespace kxline
