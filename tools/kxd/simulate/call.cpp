// Calls and their one-line text form.
#include "simulate/call.h"

#include <cstdint>
#include <sstream>
#include <vector>

namespace kxsim {

Call Call::command(int code, int argument) {
  Call c;
  c.kind = Kind::command;
  c.code = code;
  c.argument = argument;
  return c;
}

Call Call::move(int pan, int tilt, int zoom, int axes) {
  Call c;
  c.kind = Kind::move;
  c.pan = pan;
  c.tilt = tilt;
  c.zoom = zoom;
  c.axes = axes;
  return c;
}

bool Call::operator==(const Call& other) const {
  if (kind != other.kind) return false;
  if (isMove()) return pan == other.pan && tilt == other.tilt && zoom == other.zoom;
  return code == other.code && argument == other.argument;
}

std::string formatCall(const Call& call) {
  std::ostringstream s;
  if (call.isMove())
    s << "ptz " << call.pan << ' ' << call.tilt << ' ' << call.zoom;
  else
    s << "exec " << call.code << ' ' << call.argument;
  return s.str();
}

namespace {

bool readInt(const std::string& word, int& out) {
  try {
    std::size_t used = 0;
    long v = std::stol(word, &used, 10);
    if (used != word.size() || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int>(v);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

std::optional<Call> parseCall(const std::string& text, std::string* error) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  std::vector<int> numbers(words.empty() ? 0 : words.size() - 1);
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (!readInt(words[i], numbers[i - 1])) {
      *error = "'" + words[i] + "' is not a whole number";
      return std::nullopt;
    }
  }
  if (!words.empty() && words[0] == "exec") {
    if (numbers.size() == 1) return Call::command(numbers[0], 0);
    if (numbers.size() == 2) return Call::command(numbers[0], numbers[1]);
    *error = "exec takes CODE [ARGUMENT]";
    return std::nullopt;
  }
  if (!words.empty() && words[0] == "ptz") {
    if (numbers.size() == 3) return Call::move(numbers[0], numbers[1], numbers[2]);
    *error = "ptz takes PAN TILT ZOOM";
    return std::nullopt;
  }
  *error = "expected 'exec CODE ARGUMENT' or 'ptz PAN TILT ZOOM'";
  return std::nullopt;
}

}  // namespace kxsim
