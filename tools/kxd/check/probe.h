// The tools' host callbacks, and driver instances built in memory from
// descriptor bytes so that a check can ask the driver what it would do, with
// standard output kept quiet where the driver copies its document there.
#ifndef KXD_CHECK_PROBE_H
#define KXD_CHECK_PROBE_H

#include <cstdint>
#include <string>
#include <vector>

#include "format/bytes.h"
#include "format/stdout_muted.h"  // for the callers that mute the driver
#include "kxdll/kxdll.h"

namespace kxd {

// One thing the driver handed the host: a frame, or an element value.
struct Effect {
  enum class Kind { frame, set };
  Kind kind = Kind::frame;
  Bytes frame;
  std::string id, value;
};

// Records the callbacks of every instance made with its context. The
// context (32 bits on every platform) is a key into a process-wide table.
class Recorder {
 public:
  Recorder();
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  std::uint32_t context() const { return context_; }
  // What was recorded since the last take, in the order it happened.
  std::vector<Effect> take();

  static void KXDLL_CALL sendFrame(std::uint32_t context, unsigned char* frame, int length);
  static void KXDLL_CALL setElementValue(std::uint32_t context, const char* id, const char* value);

 private:
  std::uint32_t context_;
  std::vector<Effect> effects_;
};

// A driver instance over a store built from bytes (at most the first
// 65536, as the driver loads them), with a Recorder for its callbacks.
// The constructor throws std::bad_alloc when memory runs out.
class ProbeInstance {
 public:
  explicit ProbeInstance(const Bytes& bytes);
  ~ProbeInstance();
  ProbeInstance(const ProbeInstance&) = delete;
  ProbeInstance& operator=(const ProbeInstance&) = delete;

  DriverInstance* get() const { return instance_; }
  Recorder& recorder() { return recorder_; }
  // kxdll_getCapabilities, its standard output copy kept quiet.
  std::string capabilities();

 private:
  Recorder recorder_;
  DriverInstance* instance_ = nullptr;
};

}  // namespace kxd

#endif
