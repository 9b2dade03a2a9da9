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
  bool home = false;                     // code 37
  std::vector<int> auxiliaries;          // n of 66/67 n that the model serves
  bool focusMove = false;                // code 19
  bool autoFocus = false;                // codes 33 and 34
  std::string interfaceSettings;         // the descriptor's serial settings
};

// Why an operation did not happen, for the service's fault.
enum class CameraError {
  None,
  NotSupported,   // the model has no such command (ter:ActionNotSupported...)
  NoSuchPreset,   // a token outside the range or not stored (ter:NoToken)
  NoFreePreset,   // every preset number is taken (ter:TooManyPresets)
  BadArgument,    // e.g. an auxiliary command not understood (ter:InvalidArgVal)
  DriverRefused,  // the driver sent nothing (an unrepresentable address)
  StateNotSaved,  // the state file could not be written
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

// ONVIF's velocity space is -1..1 on every axis.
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
};

class Camera {
 public:
  using FrameSink = std::function<void(const std::uint8_t* frame, std::size_t length)>;
  using Clock = std::chrono::steady_clock;

  // Null, and why in *error (an unknown model, an address the model cannot
  // carry, an unreadable state file), when it cannot open.
  static std::unique_ptr<Camera> open(const CameraOptions& options, FrameSink sink,
                                      std::string* error);
  ~Camera();  // stops the timer; sends nothing (stopAll does)
  Camera(const Camera&) = delete;
  Camera& operator=(const Camera&) = delete;

  const CameraTraits& traits() const;

  // Velocities become speeds -100..100 (rounded, clamped). An axis left out
  // keeps what it does. timeout: nothing for the default.
  CameraResult continuousMove(const Velocity& velocity,
                              std::optional<std::chrono::milliseconds> timeout);
  CameraResult stop(bool panTilt, bool zoom);
  // MOVING or IDLE, from what was last sent and its timeout.
  struct Status {
    bool panTiltMoving = false;
    bool zoomMoving = false;
  };
  Status status() const;

  std::vector<Preset> presets() const;
  // token "": the lowest free number. Returns the token in *token.
  CameraResult setPreset(const std::string& token, const std::string& name, std::string* stored);
  CameraResult gotoPreset(const std::string& token);
  CameraResult removePreset(const std::string& token);

  CameraResult gotoHome();
  // "tt:Aux3|on", "tt:Aux3|off" (the ONVIF auxiliary command texts).
  CameraResult auxiliary(const std::string& command);

  // Focus speed -1..1 (code 19), 0 stops; auto or manual focus (33, 34).
  CameraResult focusMove(double speed);
  CameraResult focusStop();
  CameraResult setAutoFocus(bool on);
  std::optional<bool> autoFocus() const;  // nothing until set

  // A stop frame for whatever moves, at shutdown.
  void stopAll();

 private:
  Camera();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kxd::onvif

#endif
