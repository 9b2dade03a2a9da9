// One camera of kxd onvif: a driver instance of one model at one address,
// made through the library's public entry points, whose frames go to a
// sink (the shared device line). It turns what the ONVIF services ask
// (velocities, timeouts, preset tokens, auxiliary commands, focus) into
// the host guide's calls, and stops a move when its timeout ends.
#ifndef KXD_ONVIF_CAMERA_CAMERA_H
#define KXD_ONVIF_CAMERA_CAMERA_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kxd::onvif {

// What the model can do, read once when the camera opens.
struct CameraTraits {
  std::string model;  // the model name as the descriptor holds it
  // Descriptors name no maker: the descriptor file's name without ".kxd"
  // ("pelco-d") stands for it.
  std::string descriptorFile;
  bool panTilt = false;  // moves make frames
  // How zoom goes: "move" (in kxdll_movePtz), "command" (zoom speed code
  // 21), "none".
  std::string zoom = "none";
  int presetFirst = 0, presetLast = -1;  // the preset range; empty when last < first
  // Codes 103 (store) and 102 (go to) both served: only then can a client
  // make presets (Pelco-D (basic) goes to presets but stores none).
  bool presetStore = false;
  bool presetClear = false;       // code 65; RemovePreset forgets the name anyway
  bool home = false;              // code 37
  std::vector<int> auxiliaries;   // n of 66/67 n that the model serves
  bool focusMove = false;         // code 19
  bool autoFocus = false;         // codes 33 and 34
  std::string interfaceSettings;  // the descriptor's serial settings

  // How many presets a client can make: MaximumNumberOfPresets.
  int presetCount() const {
    return presetStore && presetLast >= presetFirst ? presetLast - presetFirst + 1 : 0;
  }
};

// The ONVIF texts of the model's auxiliaries, the ones auxiliary() takes:
// "tt:Aux1|on", "tt:Aux1|off", "tt:Aux2|on", ...
std::vector<std::string> auxiliaryCommands(const CameraTraits& traits);

// Why an operation did not happen, for the service's fault.
enum class CameraError {
  None,
  NotSupported,   // the model has no such command (ter:ActionNotSupported...)
  NoSuchPreset,   // a token outside the range or not stored (ter:NoToken)
  NoFreePreset,   // every preset number is taken (ter:TooManyPresets)
  BadArgument,    // a NaN speed, a preset name too long (ter:InvalidArgVal)
  DriverRefused,  // the driver sent nothing (an unrepresentable address)
  StateNotSaved,  // the state file could not be written
  LineDown,       // the frame did not reach the line (down, failed, too slow)
  Busy,           // the camera moves, and the operation needs it at rest
  NameInUse,      // another preset has that name (ter:PresetExist)
};

// What one operation asked of the driver, for the request log:
// "kxdll_movePtz(50, 0, 0)", "kxdll_execute(102, 3)"; and how it ended.
struct CameraResult {
  CameraError error = CameraError::None;
  std::string driverCalls;  // "; " between calls; "" when none was made
  std::string message;      // why, for the fault's text, when error != None
  explicit operator bool() const { return error == CameraError::None; }
};

struct Preset {
  std::string token;  // the preset number as text: "1", "2", ...
  std::string name;
  int number = 0;
};

// ONVIF's velocity space is -1..1 on every axis: a speed beyond it is held
// at the end, a NaN is refused (BadArgument) and never reaches the driver.
struct Velocity {
  std::optional<double> pan, tilt;  // both or neither (the PanTilt element)
  std::optional<double> zoom;       // the Zoom element
};

struct CameraOptions {
  std::string directory;
  std::string model;
  std::optional<std::int32_t> address;
  // Where the presets' names and tokens are kept; "" keeps them in memory.
  std::string stateFile;
  // The key of this camera in the state file (several cameras may share one).
  std::string stateKey;
  // A move without a Timeout stops after this; a longer Timeout is cut to
  // the longest.
  std::chrono::milliseconds defaultTimeout{10000};
  std::chrono::milliseconds longestTimeout{60000};
  // Told of every stop the camera sends by itself, for the request log:
  // why is "(timeout)" when a move's timeout ended, "(line back)" when the
  // line returned after a move was cut off. May be empty. Runs on the
  // camera's timer thread, outside the camera's lock.
  std::function<void(const std::string& why, const CameraResult&)> onOwnStop;
  // Why the line cannot take frames now ("" when it can), for GetStatus.
  // May be empty: the line is taken to be up.
  std::function<std::string()> lineProblem;
  // Held while opening mutes standard output, so that what other threads
  // print under it (a host's request log) waits instead of going nowhere.
  // May be null.
  std::mutex* outputLock = nullptr;
};

class Camera {
 public:
  // Puts one frame on the line and returns "" once it is written, or why
  // it was not (the line is down, the write failed or took too long).
  using FrameSink = std::function<std::string(const std::uint8_t* frame, std::size_t length)>;
  using Clock = std::chrono::steady_clock;

  // Null, and why in *error (an unknown model, an address the model cannot
  // carry, an unreadable state file), when it cannot open. Opening mutes
  // the process's standard output for a moment (the driver copies its
  // capability document there): open cameras before other threads print,
  // or have them print under options.outputLock.
  static std::unique_ptr<Camera> open(const CameraOptions& options, FrameSink sink,
                                      std::string* error);
  ~Camera();  // stops the timer; sends nothing (stopAll does)
  Camera(const Camera&) = delete;
  Camera& operator=(const Camera&) = delete;

  const CameraTraits& traits() const;

  // Velocities become speeds -100..100 (rounded, clamped). An axis left out
  // keeps what it does, and its own timeout; an axis the model lacks is
  // NotSupported unless its speed is 0. timeout: nothing, 0 or less for the
  // default; cut to the longest. Each axis named gets the new deadline.
  CameraResult continuousMove(const Velocity& velocity,
                              std::optional<std::chrono::milliseconds> timeout);
  // Sends the stop of each axis asked for, moving or not (an axis the model
  // lacks is skipped); NotSupported for a model without moves.
  CameraResult stop(bool panTilt, bool zoom);
  // MOVING or IDLE, from what was last sent and its timeout; unknown while
  // the line is down or a move it cut off has not been stopped yet.
  struct Status {
    bool panTiltMoving = false;
    bool zoomMoving = false;
    bool unknown = false;
    std::string error;  // why it is unknown, "" when not
  };
  Status status() const;

  // The line's news, from the thread that owns the line: neither waits nor
  // takes the camera's lock. After lineDown, whatever moved is owed a stop;
  // after lineUp, the camera sends it before anything else.
  void lineDown();
  void lineUp();

  // Sorted by number. A token is a preset number in the range as plain
  // decimal ("7", not "07"); any other token, one not stored, or any token
  // of a model without presets is NoSuchPreset.
  std::vector<Preset> presets() const;
  // token "": the lowest free number (NoFreePreset when none is left;
  // NotSupported where the model cannot store presets). A stored token
  // stores again, renamed when name is not "". name "" gives "Preset N";
  // a name past 64 bytes or with control characters (C0, DEL or C1), or
  // one another preset already has, is BadArgument; while the camera
  // moves it is Busy (the position to store is not known). Returns the
  // token in *stored (may be null). The state file is written after the
  // camera's lock is let go; when it cannot be, the preset stays stored
  // and the result is StateNotSaved.
  CameraResult setPreset(const std::string& token, const std::string& name, std::string* stored);
  CameraResult gotoPreset(const std::string& token);
  CameraResult removePreset(const std::string& token);

  CameraResult gotoHome();
  // "tt:Aux3|on", "tt:Aux3|off" (the ONVIF auxiliary command texts; "On",
  // "OFF" and the like as well). Any other text, and an output the model
  // does not serve, is NotSupported (the standard ter:ActionNotSupported).
  CameraResult auxiliary(const std::string& command);

  // Focus speed -1..1 (code 19, rounded and held like velocities; NaN is
  // BadArgument), 0 stops; auto or manual focus (33, 34). A focus move ends
  // by itself like a pan/tilt move: after timeout, or the default.
  CameraResult focusMove(double speed,
                         std::optional<std::chrono::milliseconds> timeout = std::nullopt);
  CameraResult focusStop();
  CameraResult setAutoFocus(bool on);
  std::optional<bool> autoFocus() const;  // nothing until set

  // A stop frame for whatever moves (pan/tilt, zoom, focus), at shutdown.
  CameraResult stopAll();

 private:
  Camera();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kxd::onvif

#endif
