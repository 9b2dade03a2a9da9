// A line to a device, owned by one writer thread: callers hand it frames
// and either go on at once (send: a slow or dead device costs them nothing;
// frames past the queue's bound are dropped, counted and reported) or wait
// until the frame is written, and hear why when it is not (deliver). Frames
// go out whole and one after another, however many callers share the line. TCP lines and
// failed opens are retried with a growing pause; what the device sends back
// and every problem reach the owner as events, none of them fatal.
#ifndef KXD_LINE_LINE_H
#define KXD_LINE_LINE_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "line/line_address.h"
#include "line/serial_settings.h"

namespace kxline {

class Connection;
class ViscaIpSession;

// Frames waiting for the writer: a few seconds of a panel's busiest
// output, so that a device that stalls loses recent frames, not old ones
// replayed late.
constexpr std::size_t kQueueFrames = 64;

struct LineOptions {
  SerialOverride serial;
  // Whether a serial line takes speed and framing from the frames'
  // descriptor settings; a host that knows none leaves the port's own.
  bool applySerialSettings = true;
  std::size_t queueFrames = kQueueFrames;
  // How long one frame may take to go out before the line counts as down.
  std::chrono::milliseconds writeTimeout{1000};
  // The pause before reopening a line doubles from the first to the last.
  std::chrono::milliseconds firstRetry{100};
  std::chrono::milliseconds longestRetry{2000};
  // VISCA over IP: the wait for a message's first reply, and how often a
  // message without one is sent again before it is reported.
  std::chrono::milliseconds replyTimeout{500};
  int retries = 2;
};

struct LineState {
  enum class Kind { None, Up, Down, Reconnecting };
  Kind kind = Kind::None;
  std::string reason;  // why the line is down (kept while it reconnects)

  bool operator==(const LineState& o) const { return kind == o.kind && reason == o.reason; }
  bool operator!=(const LineState& o) const { return !(*this == o); }
};

// "none", "up", "down", "reconnecting".
const char* lineStateName(LineState::Kind kind);

// What the line tells its owner, from the writer thread.
struct LineEvent {
  enum class Kind {
    State,        // state changed
    Reply,        // bytes from the device (a whole VISCA reply on visca-ip)
    DeviceError,  // the device refused a message (VISCA error reply)
    NoReply,      // no reply after the retries (visca-ip)
    Dropped,      // frames dropped since the last report (queue full, line lost)
    WriteFailed,  // a frame could not be written; the line is down
    Note,         // worth showing once: a serial line's new settings
  };
  Kind kind = Kind::State;
  LineState state;
  std::string message;              // for people
  std::vector<std::uint8_t> bytes;  // the reply
  std::vector<std::uint8_t> frame;  // the frame the event concerns, if any
};

struct SendResult {
  bool queued = false;
  std::string status;  // "sent", "logged", or why the frame was not taken
};

// What became of a frame handed to deliver().
struct DeliverResult {
  // Written whole to the line (or only logged, on line "none").
  bool written = false;
  // "written", "logged", or why it did not go out: the line is not open,
  // down or not keeping up, the write failed, or it was not written in time.
  std::string status;
  explicit operator bool() const { return written; }
};

struct LineCounts {
  std::uint64_t written = 0;
  std::uint64_t dropped = 0;
  std::uint64_t retried = 0;         // visca-ip messages sent again
  std::uint64_t unknownReplies = 0;  // visca-ip replies for no message we sent
};

// "81 01 06 01 FF".
std::string hexText(const std::uint8_t* bytes, std::size_t size);
inline std::string hexText(const std::vector<std::uint8_t>& bytes) {
  return hexText(bytes.data(), bytes.size());
}

class Line {
 public:
  using EventHandler = std::function<void(const LineEvent&)>;

  Line(LineAddress target, LineOptions options, EventHandler onEvent);
  ~Line();
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  // Opens the line on the caller's thread, for an early report, and starts
  // the writer; "" or why the line is down (it is tried again). Frames
  // before start() are refused.
  std::string start();

  // Stops the writer; later frames are refused. The destructor stops too.
  void stop();

  // Queues one frame. interfaceSettings is the settings text of the
  // descriptor that made it; serial lines take speed and framing from it
  // unless the command line overrode them.
  SendResult send(const std::uint8_t* data, std::size_t length,
                  const std::string& interfaceSettings = "");

  // Waits until every queued frame went out and, on visca-ip, was
  // answered or given up on (Until::Answered) or also completed
  // (Until::Completed: the camera's completion or error reply came); false
  // at the timeout.
  enum class Until { Answered, Completed };
  bool flush(std::chrono::milliseconds timeout, Until until = Until::Answered);

  // Queues one frame as send() does and waits until the writer wrote it or
  // gave it up. A frame still waiting when `timeout` ends is taken back off
  // the queue, so it never goes out late; one being written is waited for
  // (the write itself ends within LineOptions::writeTimeout). Never call it
  // from the line's own event handler.
  DeliverResult deliver(const std::uint8_t* data, std::size_t length,
                        const std::string& interfaceSettings, std::chrono::milliseconds timeout);

  LineState state() const;
  LineCounts counts() const;
  std::string describe() const { return describeLine(target_); }
  bool isNone() const { return target_.kind == LineAddress::Kind::None; }

 private:
  // What a deliver() waits on; guarded by mutex_.
  struct Outcome {
    enum class Stage { Queued, Writing, Written, Failed } stage = Stage::Queued;
    std::string reason;  // why, when Failed
  };
  struct Frame {
    std::vector<std::uint8_t> bytes;
    std::string interfaceSettings;
    std::shared_ptr<Outcome> outcome;  // null for send()'s frames
  };

  void run();
  std::string openNow();  // with mutex_ not held
  void setState(LineState state);
  void lose(const std::string& reason, bool writeFailed);
  bool writeFrame(const Frame& frame);  // false: the frame did not go out
  SendResult enqueue(Frame frame);
  // With mutex_ held: the outcome of a frame that will not go out.
  void giveUp(Frame& frame, const std::string& reason);
  void dropQueue(const std::string& reason);  // with mutex_ held
  void finish(Frame& frame, bool written, const std::string& reason);
  void readReplies();
  void readViscaReplies();
  void keepViscaTime();
  void reportDrops();
  void emit(const LineEvent& event);

  const LineAddress target_;
  const LineOptions options_;
  const EventHandler onEvent_;

  mutable std::mutex mutex_;  // guards the members below, up to the writer's own
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::condition_variable delivered_;  // an Outcome changed
  std::deque<Frame> queue_;
  LineState state_;
  LineCounts counts_;
  bool busy_ = false;           // the writer holds frames taken off the queue
  std::size_t awaiting_ = 0;    // visca-ip messages without a first reply
  std::size_t unfinished_ = 0;  // visca-ip messages acknowledged, not completed
  bool stopping_ = false;
  bool started_ = false;

  // The writer thread's own.
  std::unique_ptr<Connection> connection_;
  std::unique_ptr<ViscaIpSession> visca_;
  std::optional<SerialSettings> applied_;
  std::chrono::milliseconds retryPause_{0};
  std::chrono::steady_clock::time_point retryAt_{};
  std::uint64_t droppedReported_ = 0;
  int wakeFds_[2] = {-1, -1};  // a pipe: a queued frame wakes the writer's poll
  std::thread writer_;
};

}  // namespace kxline

#endif
