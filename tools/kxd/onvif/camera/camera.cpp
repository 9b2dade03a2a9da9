// A camera: its driver instance behind one lock, the speeds it last sent
// with the deadline of each running axis, its presets, and the timer that
// sends the stop when a deadline passes.
#include "onvif/camera/camera.h"

#include <kxdll/kxdll.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>

#include "format/stdout_muted.h"
#include "instance/model_instance.h"
#include "onvif/camera/camera_traits.h"
#include "onvif/camera/driver_access.h"
#include "onvif/camera/move_timer.h"
#include "onvif/camera/preset_state.h"

namespace kxd::onvif {

namespace {

using std::chrono::milliseconds;

// Moves and speed commands take -100..100, the host guide's scale.
constexpr int kSpeedScale = 100;
// Preset names are ONVIF's tt:Name, which holds at most 64 characters.
constexpr std::size_t kPresetNameLimit = 64;
// A preset token has at most this many digits; every range fits in it.
constexpr std::size_t kPresetTokenDigits = 5;

// -1..1 to -100..100, held at the ends; the caller has refused NaN.
int speedOf(double velocity) {
  return static_cast<int>(std::lround(std::clamp(velocity, -1.0, 1.0) * kSpeedScale));
}

std::string lowered(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string trimmed(const std::string& text) {
  const char* blanks = " \t\r\n";
  std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Plain decimal without a leading zero, so that one preset has one token.
std::optional<int> tokenNumber(const std::string& token) {
  if (token.empty() || token.size() > kPresetTokenDigits || token[0] == '0') return std::nullopt;
  int n = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// C0 (00 to 1F), DEL, and C1 (U+0080 to U+009F, in UTF-8 C2 80 to C2 9F):
// none shows as text, and some (U+009B, a terminal's CSI) steer what a
// terminal does with the log lines that print the name.
bool hasControlCharacter(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

CameraResult failed(CameraError error, std::string message) {
  CameraResult r;
  r.error = error;
  r.message = std::move(message);
  return r;
}

std::string call(const char* name, std::initializer_list<int> arguments) {
  std::string text = std::string(name) + "(";
  bool first = true;
  for (int a : arguments) {
    if (!first) text += ", ";
    text += std::to_string(a);
    first = false;
  }
  return text + ")";
}

}  // namespace

struct Camera::Impl {
  CameraOptions options;
  FrameSink sink;
  FrameTarget target;  // the driver's frames: into sink, noting a failure
  std::uint32_t context = 0;
  std::unique_ptr<ModelInstance> model;
  CameraTraits traits;
  bool wholeState = false;  // see framesCarryWholeState
  milliseconds defaultTimeout{0}, longestTimeout{0};

  // Guards the driver instance and everything below.
  mutable std::mutex mutex;
  int pan = 0, tilt = 0, zoom = 0;  // as last sent
  bool focusMoving = false;
  std::optional<Clock::time_point> panTiltDeadline, zoomDeadline, focusDeadline;
  // Why the frame of the driver call under way did not reach the line.
  std::string lineError;
  // Motions whose state the line left unknown: a move frame that may or
  // may not have gone out, or a move that ran when the line fell. Each is
  // stopped before anything else once the line takes frames again.
  struct Owed {
    bool panTilt = false, zoom = false, focus = false;
    bool any() const { return panTilt || zoom || focus; }
  } owed;
  // The line's news, set from its thread without the lock.
  std::atomic<bool> lineFell{false};
  std::map<int, Preset> presets;
  std::optional<bool> autoFocus;

  // Last, so that it is joined before the rest goes.
  std::unique_ptr<MoveTimer> timer;

  const std::string& name() const { return traits.model; }

  // Records one driver call; false when its frame did not go out.
  bool noteCall(CameraResult& r, const std::string& text, int result) const {
    if (!r.driverCalls.empty()) r.driverCalls += "; ";
    r.driverCalls += text;
    if (result == 0 && lineError.empty()) return true;
    if (result == 0) {
      if (r.error == CameraError::None || r.error == CameraError::DriverRefused)
        r.error = CameraError::LineDown;
      if (!r.message.empty()) r.message += "; ";
      r.message += "the frame of " + text + " did not reach the camera: " + lineError;
      return false;
    }
    if (r.error == CameraError::None) r.error = CameraError::DriverRefused;
    if (!r.message.empty()) r.message += "; ";
    r.message += "the driver sent nothing for " + text;
    r.message += model->instance()->addressMaskLength < 0
                     ? " (the instance refuses to send to its address)"
                     : " (" + traits.descriptorFile + ".kxd has no frame for it)";
    return false;
  }

  // A frame that the line lost leaves what it carries unknown: no longer
  // taken to move, and owed a stop. Where one frame holds the whole state,
  // that is every motion.
  void lostFrame(bool panTiltToo, bool zoomToo, bool focusToo) {
    if (wholeState && (panTiltToo || zoomToo || focusToo)) {
      panTiltToo = zoomToo = true;
      focusToo = focusToo || focusMoving;
    }
    if (panTiltToo && traits.panTilt) {
      owed.panTilt = true;
      pan = tilt = 0;
      panTiltDeadline.reset();
    }
    if (zoomToo && traits.zoom != "none") {
      owed.zoom = true;
      zoom = 0;
      zoomDeadline.reset();
    }
    if (focusToo && traits.focusMove) {
      owed.focus = true;
      focusMoving = false;
      focusDeadline.reset();
    }
  }

  bool move(CameraResult& r, int p, int t, int z) {
    lineError.clear();
    int result = kxdll_movePtz(model->instance(), p, t, z);
    if (noteCall(r, call("kxdll_movePtz", {p, t, z}), result)) return true;
    if (!lineError.empty()) lostFrame(true, traits.zoom == "move", false);
    return false;
  }

  bool execute(CameraResult& r, int code, int argument) {
    lineError.clear();
    int result = kxdll_execute(model->instance(), code, argument);
    if (noteCall(r, call("kxdll_execute", {code, argument}), result)) return true;
    if (!lineError.empty()) lostFrame(false, code == kZoomSpeedCode, code == kFocusSpeedCode);
    return false;
  }

  // What the line said since the last look: a fall leaves whatever moved
  // owed a stop.
  void takeLineNews() {
    if (!lineFell.exchange(false)) return;
    lostFrame(pan != 0 || tilt != 0, zoom != 0, focusMoving);
  }

  // Sends the stops the line left owing, before any other frame; false
  // (and why in r) when the line still takes none: what did not go out
  // stays owed.
  bool settleOwed(CameraResult& r) {
    takeLineNews();
    if (!owed.any()) return true;
    const Owed was = owed;
    owed = {};
    const bool oneFrame = traits.zoom == "move" || wholeState;
    auto keep = [&](bool sent) {
      if (sent) return true;
      owed = {owed.panTilt || was.panTilt, owed.zoom || was.zoom, owed.focus || was.focus};
      // The caller's own frame was never tried: say so before the reason.
      r.message =
          "nothing was sent: the stop owed since the line cut a move off goes first, "
          "and " +
          r.message;
      return false;
    };
    if ((was.panTilt || (was.zoom && oneFrame) || (was.focus && wholeState)) &&
        !keep(move(r, 0, 0, 0)))
      return false;
    if (was.zoom && !oneFrame && !keep(execute(r, kZoomSpeedCode, 0))) return false;
    if (was.focus && !wholeState && !keep(execute(r, kFocusSpeedCode, 0))) return false;
    return true;
  }

  milliseconds timeoutOf(std::optional<milliseconds> asked) const {
    if (!asked || asked->count() <= 0) return defaultTimeout;
    return std::min(*asked, longestTimeout);
  }

  std::optional<Clock::time_point> nextDeadline() const {
    std::optional<Clock::time_point> next;
    for (const auto& d : {panTiltDeadline, zoomDeadline, focusDeadline})
      if (d && (!next || *d < *next)) next = d;
    return next;
  }

  void schedule() {
    if (std::optional<Clock::time_point> next = nextDeadline()) timer->wakeAt(*next);
  }

  void movesEnded() {
    pan = tilt = zoom = 0;
    panTiltDeadline.reset();
    zoomDeadline.reset();
  }

  bool lineTakesFrames() const { return !options.lineProblem || options.lineProblem().empty(); }

  // The stops of the axes asked for. forced: the state is cleared even when
  // the driver refuses, so that a timeout is not tried again and again.
  void stopAxes(CameraResult& r, bool panTiltToo, bool zoomToo, bool forced) {
    if (!panTiltToo && !zoomToo) return;
    auto endPanTilt = [&] {
      pan = tilt = 0;
      panTiltDeadline.reset();
    };
    auto endZoom = [&] {
      zoom = 0;
      zoomDeadline.reset();
    };
    if (traits.zoom == "move") {
      bool sent = move(r, panTiltToo ? 0 : pan, panTiltToo ? 0 : tilt, zoomToo ? 0 : zoom);
      if (!sent && !forced) return;
      if (panTiltToo) endPanTilt();
      if (zoomToo) endZoom();
      if (wholeState) focusMoving = false;
      return;
    }
    if (panTiltToo && (move(r, 0, 0, 0) || forced)) {
      endPanTilt();
      if (wholeState) focusMoving = false;
    }
    if (zoomToo && (execute(r, kZoomSpeedCode, 0) || forced)) endZoom();
  }

  std::optional<Clock::time_point> due(Clock::time_point now) {
    CameraResult back, timedOut;
    std::optional<Clock::time_point> next;
    {
      std::lock_guard<std::mutex> lock(mutex);
      takeLineNews();
      if (owed.any() && lineTakesFrames()) settleOwed(back);
      stopAxes(timedOut, panTiltDeadline && *panTiltDeadline <= now,
               zoomDeadline && *zoomDeadline <= now, true);
      if (focusDeadline && *focusDeadline <= now) {
        focusDeadline.reset();
        if (focusMoving) execute(timedOut, kFocusSpeedCode, 0);
        focusMoving = false;
      }
      next = nextDeadline();
    }
    if (options.onOwnStop) {
      if (!back.driverCalls.empty()) options.onOwnStop("(line back)", back);
      if (!timedOut.driverCalls.empty()) options.onOwnStop("(timeout)", timedOut);
    }
    return next;
  }

  std::string rangeText() const {
    return std::to_string(traits.presetFirst) + " to " + std::to_string(traits.presetLast);
  }

  // The number of a stored preset, or the NoSuchPreset fault in *r. With
  // any = true, a token in the range names its number whether it is stored
  // or not (SetPreset with a token the client chose).
  std::optional<int> storedPreset(const std::string& token, CameraResult* r,
                                  bool any = false) const {
    if (traits.presetLast < traits.presetFirst) {
      *r = failed(CameraError::NoSuchPreset, name() + " has no presets");
      return std::nullopt;
    }
    std::optional<int> n = tokenNumber(token);
    if (!n || *n < traits.presetFirst || *n > traits.presetLast ||
        (!any && presets.count(*n) == 0)) {
      *r = failed(CameraError::NoSuchPreset,
                  "no preset '" + token + "' on " + name() + " (a token is the number of a " +
                      (any ? "preset, " : "stored preset, ") + rangeText() + ")");
      return std::nullopt;
    }
    return n;
  }

  // The presets as they are, taken under the lock; save writes them after
  // it is let go, so that a slow or bad state file never holds up a move,
  // a stop or a timeout.
  std::optional<PresetSnapshot> snapshot() const {
    if (options.stateFile.empty()) return std::nullopt;
    std::vector<Preset> list;
    for (const auto& [number, preset] : presets) list.push_back(preset);
    return takePresetSnapshot(std::move(list));
  }

  // Keeps a snapshot in the state file; a failure leaves the presets in
  // memory and says so in r. Never called under the lock.
  void save(CameraResult& r, const std::optional<PresetSnapshot>& taken) const {
    if (!taken) return;
    std::string error;
    if (!writePresets(options.stateFile, options.stateKey, *taken, &error)) {
      if (r.error == CameraError::None) r.error = CameraError::StateNotSaved;
      if (!r.message.empty()) r.message += "; ";
      r.message += error;
    }
  }
};

Camera::Camera() : impl_(std::make_unique<Impl>()) {}

Camera::~Camera() {
  impl_->timer.reset();
  if (impl_->context != 0) withdrawFrameTarget(impl_->context);
}

std::unique_ptr<Camera> Camera::open(const CameraOptions& options, FrameSink sink,
                                     std::string* error) {
  std::unique_ptr<Camera> camera(new Camera());
  Impl& m = *camera->impl_;
  m.options = options;
  m.sink = std::move(sink);
  // Runs inside the driver call, on the caller's thread, under the lock.
  m.target = [&m](const std::uint8_t* frame, std::size_t length) {
    std::string why = m.sink ? m.sink(frame, length) : "";
    if (!why.empty() && m.lineError.empty()) m.lineError = std::move(why);
  };
  m.context = addFrameTarget(&m.target);
  std::string document;
  {
    std::lock_guard<std::mutex> lock(catalogueLock());
    try {
      m.model = ModelInstance::open(linkedInEntryPoints(), options.directory, options.model,
                                    parameterText("", options.address),
                                    {m.context, sendToTarget, ignoreElementValue});
      if (options.address) m.model->requireAddress(*options.address);
    } catch (const InputError& e) {
      *error = e.what();
      return nullptr;
    }
    std::unique_lock<std::mutex> quiet;
    if (options.outputLock) quiet = std::unique_lock<std::mutex>(*options.outputLock);
    kxd::StdoutMuted muted;  // the driver copies the document to standard output
    document = kxdll_getCapabilities(m.model->instance());
  }
  m.traits = readCameraTraits(m.model->instance(), m.model->modelName(), document,
                              fileStem(m.model->file()));
  m.wholeState = framesCarryWholeState(m.model->instance());
  m.longestTimeout = std::max(options.longestTimeout, milliseconds(1));
  m.defaultTimeout = options.defaultTimeout.count() > 0
                         ? std::min(options.defaultTimeout, m.longestTimeout)
                         : m.longestTimeout;
  if (!options.stateFile.empty()) {
    std::optional<std::vector<Preset>> kept =
        readPresets(options.stateFile, options.stateKey, error);
    if (!kept) return nullptr;
    for (const Preset& p : *kept) {
      if (p.number < m.traits.presetFirst || p.number > m.traits.presetLast) {
        *error = "cannot use state file " + options.stateFile + ": camera '" + options.stateKey +
                 "': preset " + p.token + " is outside " + m.name() + "'s presets " +
                 (m.traits.presetLast < m.traits.presetFirst ? "(it has none)" : m.rangeText()) +
                 "; mend it or move it away (it is never overwritten)";
        return nullptr;
      }
      m.presets[p.number] = p;
    }
  }
  m.timer = std::make_unique<MoveTimer>([&m](Clock::time_point now) { return m.due(now); });
  return camera;
}

const CameraTraits& Camera::traits() const {
  return impl_->traits;
}

CameraResult Camera::continuousMove(const Velocity& velocity,
                                    std::optional<std::chrono::milliseconds> timeout) {
  Impl& m = *impl_;
  for (const std::optional<double>& v : {velocity.pan, velocity.tilt, velocity.zoom})
    if (v && std::isnan(*v))
      return failed(CameraError::BadArgument, "a velocity of NaN is no speed (give -1 to 1)");
  if (!m.traits.panTilt && m.traits.zoom == "none")
    return failed(CameraError::NotSupported, m.name() + " has no moves");
  std::lock_guard<std::mutex> lock(m.mutex);
  bool panTiltNamed = velocity.pan || velocity.tilt;
  bool zoomNamed = velocity.zoom.has_value();
  int p = velocity.pan ? speedOf(*velocity.pan) : m.pan;
  int t = velocity.tilt ? speedOf(*velocity.tilt) : m.tilt;
  int z = zoomNamed ? speedOf(*velocity.zoom) : m.zoom;
  // Clients often send every axis, the ones at rest as 0.
  if (panTiltNamed && !m.traits.panTilt) {
    if (p != 0 || t != 0)
      return failed(CameraError::NotSupported, m.name() + " cannot pan or tilt");
    panTiltNamed = false;
  }
  if (zoomNamed && m.traits.zoom == "none") {
    if (z != 0) return failed(CameraError::NotSupported, m.name() + " cannot zoom");
    zoomNamed = false;
    z = 0;
  }
  CameraResult r;
  if (!panTiltNamed && !zoomNamed) return r;
  if (!m.settleOwed(r)) return r;
  // The stop just sent ended what moved.
  if (!velocity.pan) p = m.pan;
  if (!velocity.tilt) t = m.tilt;
  if (!zoomNamed) z = m.zoom;
  const Clock::time_point deadline = Clock::now() + m.timeoutOf(timeout);
  auto startPanTilt = [&] {
    m.pan = p;
    m.tilt = t;
    m.panTiltDeadline = p != 0 || t != 0 ? std::optional(deadline) : std::nullopt;
  };
  auto startZoom = [&] {
    m.zoom = z;
    m.zoomDeadline = z != 0 ? std::optional(deadline) : std::nullopt;
  };
  if (m.traits.zoom == "move") {
    // One frame carries every axis; the axes not named keep their speeds
    // (sent again as they were) and their deadlines.
    if (m.move(r, p, t, z)) {
      if (panTiltNamed) startPanTilt();
      if (zoomNamed) startZoom();
      if (m.wholeState) m.focusMoving = false;
    }
  } else {
    if (panTiltNamed && m.move(r, p, t, 0)) {
      startPanTilt();
      if (m.wholeState) m.focusMoving = false;
    }
    if (zoomNamed && m.execute(r, kZoomSpeedCode, z)) startZoom();
  }
  m.schedule();
  return r;
}

CameraResult Camera::stop(bool panTilt, bool zoom) {
  Impl& m = *impl_;
  if (!m.traits.panTilt && m.traits.zoom == "none")
    return failed(CameraError::NotSupported, m.name() + " has no moves");
  std::lock_guard<std::mutex> lock(m.mutex);
  CameraResult r;
  if (!m.settleOwed(r)) return r;
  m.stopAxes(r, panTilt && m.traits.panTilt, zoom && m.traits.zoom != "none", false);
  m.schedule();
  return r;
}

Camera::Status Camera::status() const {
  const Impl& m = *impl_;
  std::lock_guard<std::mutex> lock(m.mutex);
  const Clock::time_point now = Clock::now();
  Status s;
  s.panTiltMoving = (m.pan != 0 || m.tilt != 0) && (!m.panTiltDeadline || *m.panTiltDeadline > now);
  s.zoomMoving = m.zoom != 0 && (!m.zoomDeadline || *m.zoomDeadline > now);
  if (m.options.lineProblem) s.error = m.options.lineProblem();
  if (s.error.empty() && (m.owed.any() || m.lineFell))
    s.error = "the line fell during a move; its stop is sent when the line takes frames again";
  s.unknown = !s.error.empty();
  return s;
}

void Camera::lineDown() {
  impl_->lineFell = true;
}

void Camera::lineUp() {
  // The timer's thread sends what is owed: this one owns the line.
  if (impl_->timer) impl_->timer->wakeAt(Clock::now());
}

std::vector<Preset> Camera::presets() const {
  const Impl& m = *impl_;
  std::lock_guard<std::mutex> lock(m.mutex);
  std::vector<Preset> list;
  for (const auto& [number, preset] : m.presets) list.push_back(preset);
  return list;
}

CameraResult Camera::setPreset(const std::string& token, const std::string& name,
                               std::string* stored) {
  Impl& m = *impl_;
  if (name.size() > kPresetNameLimit)
    return failed(CameraError::BadArgument, "a preset name holds at most 64 bytes");
  if (hasControlCharacter(name))
    return failed(CameraError::BadArgument,
                  "a preset name holds no control characters (U+0000 to U+001F, U+007F to "
                  "U+009F)");
  std::unique_lock<std::mutex> lock(m.mutex);
  CameraResult r;
  m.takeLineNews();
  const Clock::time_point now = Clock::now();
  const bool moving =
      ((m.pan != 0 || m.tilt != 0) && (!m.panTiltDeadline || *m.panTiltDeadline > now)) ||
      (m.zoom != 0 && (!m.zoomDeadline || *m.zoomDeadline > now));
  if (moving)
    return failed(CameraError::Busy, m.name() +
                                         " is moving: stop it first, so that the preset stores "
                                         "where it rests");
  int number = 0;
  if (token.empty()) {
    if (!m.traits.presetStore || m.traits.presetLast < m.traits.presetFirst)
      return failed(CameraError::NotSupported, m.name() + " cannot store presets");
    for (int n = m.traits.presetFirst; n <= m.traits.presetLast && number == 0; ++n)
      if (m.presets.count(n) == 0) number = n;
    if (number == 0)
      return failed(CameraError::NoFreePreset, "every preset of " + m.name() + " (" +
                                                   m.rangeText() + ") is taken; remove one first");
  } else {
    if (!m.traits.presetStore)
      return failed(CameraError::NotSupported, m.name() + " cannot store presets");
    std::optional<int> n = m.storedPreset(token, &r, true);
    if (!n) return r;
    number = *n;
  }
  for (const auto& [other, preset] : m.presets)
    if (other != number && !name.empty() && preset.name == name)
      return failed(CameraError::NameInUse,
                    "preset " + preset.token + " is already named '" + name + "'");
  if (!m.settleOwed(r)) return r;
  if (!m.execute(r, kSetPresetCode, number)) return r;
  Preset& p = m.presets[number];
  p.number = number;
  p.token = std::to_string(number);
  if (!name.empty())
    p.name = name;
  else if (p.name.empty())
    p.name = "Preset " + p.token;
  if (stored) *stored = p.token;
  const std::optional<PresetSnapshot> taken = m.snapshot();
  lock.unlock();
  m.save(r, taken);
  return r;
}

CameraResult Camera::gotoPreset(const std::string& token) {
  Impl& m = *impl_;
  std::lock_guard<std::mutex> lock(m.mutex);
  CameraResult r;
  std::optional<int> n = m.storedPreset(token, &r);
  if (!n) return r;
  if (!m.traits.presetStore)
    return failed(CameraError::NotSupported, m.name() + " cannot go to presets");
  if (!m.settleOwed(r)) return r;
  // Where one frame holds the whole state, the preset's frame ended the
  // move; a stop at its deadline would cut the travel short.
  if (m.execute(r, kGoToPresetCode, *n) && m.wholeState) m.movesEnded();
  return r;
}

CameraResult Camera::removePreset(const std::string& token) {
  Impl& m = *impl_;
  std::unique_lock<std::mutex> lock(m.mutex);
  CameraResult r;
  std::optional<int> n = m.storedPreset(token, &r);
  if (!n) return r;
  if (m.traits.presetClear && (!m.settleOwed(r) || !m.execute(r, kClearPresetCode, *n))) return r;
  m.presets.erase(*n);
  const std::optional<PresetSnapshot> taken = m.snapshot();
  lock.unlock();
  m.save(r, taken);
  return r;
}

CameraResult Camera::gotoHome() {
  Impl& m = *impl_;
  if (!m.traits.home)
    return failed(CameraError::NotSupported, m.name() + " has no home position command");
  std::lock_guard<std::mutex> lock(m.mutex);
  CameraResult r;
  if (!m.settleOwed(r)) return r;
  if (m.execute(r, kHomeCode, 0) && m.wholeState) m.movesEnded();
  return r;
}

CameraResult Camera::auxiliary(const std::string& command) {
  Impl& m = *impl_;
  const std::string text = trimmed(command);
  const std::string prefix = "tt:Aux";
  std::size_t bar = text.find('|');
  std::optional<int> n;
  std::string state;
  if (text.compare(0, prefix.size(), prefix) == 0 && bar != std::string::npos) {
    n = tokenNumber(text.substr(prefix.size(), bar - prefix.size()));
    state = lowered(text.substr(bar + 1));
  }
  const std::vector<int>& served = m.traits.auxiliaries;
  if (!n || (state != "on" && state != "off") ||
      std::find(served.begin(), served.end(), *n) == served.end()) {
    std::string message = m.name() + " has no auxiliary command '" + text + "'";
    if (served.empty())
      message += " (it has no auxiliaries)";
    else
      message += " (it takes tt:AuxN|on and tt:AuxN|off for N = " + std::to_string(served.front()) +
                 " to " + std::to_string(served.back()) + ")";
    return failed(CameraError::NotSupported, message);
  }
  std::lock_guard<std::mutex> lock(m.mutex);
  CameraResult r;
  if (m.settleOwed(r)) m.execute(r, state == "on" ? kAuxiliaryOnCode : kAuxiliaryOffCode, *n);
  return r;
}

CameraResult Camera::focusMove(double speed, std::optional<std::chrono::milliseconds> timeout) {
  Impl& m = *impl_;
  if (std::isnan(speed))
    return failed(CameraError::BadArgument, "a focus speed of NaN is no speed (give -1 to 1)");
  if (!m.traits.focusMove)
    return failed(CameraError::NotSupported, m.name() + " has no focus speed command");
  std::lock_guard<std::mutex> lock(m.mutex);
  CameraResult r;
  if (!m.settleOwed(r)) return r;
  const int s = speedOf(speed);
  if (m.execute(r, kFocusSpeedCode, s)) {
    m.focusMoving = s != 0;
    if (s != 0)
      m.focusDeadline = Clock::now() + m.timeoutOf(timeout);
    else
      m.focusDeadline.reset();
    if (m.wholeState) m.movesEnded();  // the focus frame stopped pan, tilt and zoom
  }
  m.schedule();
  return r;
}

CameraResult Camera::focusStop() {
  return focusMove(0.0, std::nullopt);
}

CameraResult Camera::setAutoFocus(bool on) {
  Impl& m = *impl_;
  if (!m.traits.autoFocus)
    return failed(CameraError::NotSupported, m.name() + " has no automatic focus command");
  std::lock_guard<std::mutex> lock(m.mutex);
  CameraResult r;
  if (m.settleOwed(r) && m.execute(r, on ? kAutoFocusCode : kManualFocusCode, 0)) m.autoFocus = on;
  return r;
}

std::optional<bool> Camera::autoFocus() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->autoFocus;
}

CameraResult Camera::stopAll() {
  Impl& m = *impl_;
  std::lock_guard<std::mutex> lock(m.mutex);
  CameraResult r;
  m.takeLineNews();
  if (m.owed.any() && !m.settleOwed(r)) return r;
  const bool panTiltMoving = m.pan != 0 || m.tilt != 0;
  const bool zoomMoving = m.zoom != 0;
  if (m.wholeState) {
    // One stop frame ends every motion.
    if (panTiltMoving || zoomMoving || m.focusMoving) m.move(r, 0, 0, 0);
    m.movesEnded();
    m.focusMoving = false;
    return r;
  }
  m.stopAxes(r, panTiltMoving, zoomMoving, true);
  if (m.focusMoving) m.execute(r, kFocusSpeedCode, 0);
  m.focusMoving = false;
  m.focusDeadline.reset();
  return r;
}

}  // namespace kxd::onvif
