// kxd serve's side of the driver: the instances it created, their cached
// capability documents, and every call into the driver's entry points. All
// calls of the process go through one mutex, since the driver takes no
// locks and its catalogue and document buffer are shared by the process;
// the driver's callbacks run inside those calls and reach the host that
// made the call.
#ifndef KXD_SERVE_DRIVER_HOST_H
#define KXD_SERVE_DRIVER_HOST_H

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "instance/instance_traits.h"
#include "instance/model_names.h"

struct DriverInstance;

namespace kxd::serve {

struct InstanceInfo {
  int id = -1;  // the server's number for the instance, 0 and up
  std::string model;
  std::string document;           // the capability document, as built at creation
  std::string interfaceType;      // from the document's interface piece, may be empty
  std::string interfaceSettings;  // likewise
  InstanceTraits traits;
  std::optional<int> address;  // the address last given to the driver
  // Why the driver refuses that address (it then sends nothing), or empty.
  std::string addressProblem;
};

// One frame that the driver handed to the send callback.
struct SentFrame {
  int instance;
  const unsigned char* bytes;
  int length;
  const std::string& cause;              // what the server asked the driver for
  const std::string& interfaceSettings;  // of the instance's descriptor
};

// What the line made of one frame: whether it went out, and the line's
// word for it ("written", "logged") or why not.
struct FrameOutcome {
  bool written = false;
  std::string line;
};

// What one call did: the entry point's result, the frames it sent (hex,
// with what the line made of each) and the element values it set.
struct CallRecord {
  int result = 0;
  struct Frame {
    std::string hex;
    std::string line;
    bool written = false;
  };
  std::vector<Frame> frames;
  std::vector<std::pair<std::string, std::string>> values;

  // The first frame that did not go out, or null.
  const Frame* unwritten() const {
    for (const Frame& f : frames)
      if (!f.written) return &f;
    return nullptr;
  }
};

class DriverHost {
 public:
  using FrameHandler = std::function<FrameOutcome(const SentFrame&)>;
  using ValueHandler = std::function<void(int instance, const std::string& element,
                                          const std::string& value, const std::string& cause)>;

  DriverHost(std::string directory, FrameHandler onFrame, ValueHandler onValue);

  const std::string& directory() const { return directory_; }

  // The models of the directory; rescan reads the directory again, and
  // later creations then load the descriptors afresh.
  std::vector<std::string> models(bool rescan);

  enum class CreateError { None, UnknownModel, InitFailed, Limit };
  // An instance of model (named as the command line names it: findModel)
  // with the device address, if given, made through ModelInstance. An
  // instance of the same model made since the last rescan is reused
  // (instances live until the process ends), with its address set anew.
  // An address the model cannot carry goes to the driver all the same,
  // which then refuses to send; the info's addressProblem says so. When
  // there is no instance, *why (if given) says why.
  std::optional<InstanceInfo> create(const std::string& model, std::optional<int> address,
                                     CreateError* error, bool* reused, std::string* why = nullptr);
  std::optional<InstanceInfo> instance(int id) const;

  CallRecord execute(int id, int code, int argument);
  CallRecord execute(int id, int code, int argument, const std::string& cause);
  CallRecord move(int id, int pan, int tilt, int zoom, const std::string& cause);
  CallRecord event(int id, const std::string& element, const std::string& value);
  // A new address; one the model cannot carry is refused here, *refused
  // says why, and the driver keeps the address it had.
  CallRecord setAddress(int id, int address, std::string* refused);
  // The bytes of an element, or nothing.
  std::optional<std::string> icon(int id, int index) const;

  static constexpr std::size_t kInstanceLimit = 64;

  // The driver's callbacks; public only so that the C callbacks reach them.
  void frameSent(unsigned char* frame, int length);
  void valueSet(const char* element, const char* value);

 private:
  struct Slot {
    DriverInstance* driver;
    InstanceInfo info;
    unsigned generation;
  };
  std::vector<std::string> scanLocked();
  const Slot* slotLocked(int id) const;
  Slot* slotLocked(int id);
  void noteAddressLocked(Slot& slot, std::optional<int> address);
  template <typename Work>
  CallRecord call(int id, const std::string& cause, Work work);

  std::string directory_;
  FrameHandler onFrame_;
  ValueHandler onValue_;
  std::vector<Slot> slots_;
  std::vector<ListedModel> listed_;  // as the last scan found them
  bool scanned_ = false;
  unsigned generation_ = 0;
  // Valid while a call of this host runs.
  CallRecord* record_ = nullptr;
  const Slot* current_ = nullptr;
  const std::string* cause_ = nullptr;
};

}  // namespace kxd::serve

#endif
