// The file is JSON:
//   {"cameras": {"KEY": {"presets": [{"token": "1", "number": 1, "name": "Door"}]}}}
// A write reads the file again under the lock, changes one key and puts a
// new file in place with rename (written and synced first, in the same
// directory), so a crash leaves the old file or the new one, never half.
#include "onvif/camera/preset_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

namespace kxd::onvif {

namespace {

using nlohmann::json;

// Far above what 16 cameras of 255 named presets need, and small enough
// that a wrong --state (a video, a disk image) is refused, not read in.
constexpr off_t kStateFileLimit = 8 * 1024 * 1024;

std::mutex& stateLock() {
  static std::mutex lock;
  return lock;
}

std::string unusable(const std::string& path, const std::string& problem) {
  return "cannot use state file " + path + ": " + problem +
         "; mend it or move it away (it is never overwritten)";
}

// The file's text; "" with *exists false when there is no file.
std::optional<std::string> readText(const std::string& path, bool* exists, mode_t* mode,
                                    std::string* error) {
  *exists = false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::string();
    *error = unusable(path, std::strerror(errno));
    return std::nullopt;
  }
  *exists = true;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kStateFileLimit) {
    ::close(fd);
    *error = unusable(path, S_ISREG(info.st_mode) ? "larger than 8 MiB" : "not a regular file");
    return std::nullopt;
  }
  *mode = info.st_mode & 07777;
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = unusable(path, std::strerror(errno));
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

// The whole document; an empty object when there is no file.
std::optional<json> readDocument(const std::string& path, bool* exists, mode_t* mode,
                                 std::string* error) {
  std::optional<std::string> text = readText(path, exists, mode, error);
  if (!text) return std::nullopt;
  if (!*exists) return json::object();
  json document;
  try {
    document = json::parse(*text);
  } catch (const json::parse_error& e) {
    std::string what = e.what();
    std::size_t bracket = what.find("] ");
    *error =
        unusable(path, "not JSON (" +
                           (bracket == std::string::npos ? what : what.substr(bracket + 2)) + ")");
    return std::nullopt;
  }
  if (!document.is_object()) {
    *error = unusable(path, "not a JSON object with \"cameras\"");
    return std::nullopt;
  }
  if (document.contains("cameras") && !document.at("cameras").is_object()) {
    *error = unusable(path, "\"cameras\" is not an object of cameras by key");
    return std::nullopt;
  }
  return document;
}

std::optional<std::vector<Preset>> presetsOf(const json& camera, const std::string& key,
                                             std::string* problem) {
  const std::string where = "camera '" + key + "': ";
  if (!camera.is_object() || !camera.contains("presets") || !camera.at("presets").is_array()) {
    *problem = where + "no \"presets\" list";
    return std::nullopt;
  }
  std::vector<Preset> presets;
  std::set<int> numbers;
  for (const json& entry : camera.at("presets")) {
    const bool whole = entry.is_object() && entry.contains("token") &&
                       entry.at("token").is_string() && entry.contains("number") &&
                       entry.at("number").is_number_integer() && entry.contains("name") &&
                       entry.at("name").is_string();
    if (!whole) {
      *problem = where + "a preset without a token, a number or a name: " + entry.dump();
      return std::nullopt;
    }
    Preset p;
    p.token = entry.at("token").get<std::string>();
    p.name = entry.at("name").get<std::string>();
    const std::int64_t number = entry.at("number").get<std::int64_t>();
    if (number < 1 || number > 65535 || p.token != std::to_string(number)) {
      *problem = where + "preset token '" + p.token + "' is not its number " +
                 std::to_string(number) + " (numbers from 1, the token the number as text)";
      return std::nullopt;
    }
    p.number = static_cast<int>(number);
    if (!numbers.insert(p.number).second) {
      *problem = where + "preset " + p.token + " is listed twice";
      return std::nullopt;
    }
    presets.push_back(p);
  }
  return presets;
}

bool fail(std::string* error, const std::string& path, const std::string& what) {
  *error = "cannot write state file " + path + ": " + what + ": " + std::strerror(errno);
  return false;
}

bool writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string directoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::optional<std::vector<Preset>> readPresets(const std::string& path, const std::string& key,
                                               std::string* error) {
  std::lock_guard<std::mutex> lock(stateLock());
  bool exists = false;
  mode_t mode = 0;
  std::optional<json> document = readDocument(path, &exists, &mode, error);
  if (!document) return std::nullopt;
  if (!document->contains("cameras") || !document->at("cameras").contains(key))
    return std::vector<Preset>();
  std::string problem;
  std::optional<std::vector<Preset>> presets =
      presetsOf(document->at("cameras").at(key), key, &problem);
  if (!presets) *error = unusable(path, problem);
  return presets;
}

bool writePresets(const std::string& path, const std::string& key,
                  const std::vector<Preset>& presets, std::string* error) {
  std::lock_guard<std::mutex> lock(stateLock());
  bool exists = false;
  mode_t mode = 0644;
  std::optional<json> document = readDocument(path, &exists, &mode, error);
  if (!document) return false;
  if (!document->contains("cameras")) (*document)["cameras"] = json::object();
  json& cameras = document->at("cameras");
  if (presets.empty()) {
    cameras.erase(key);
  } else {
    json list = json::array();
    for (const Preset& p : presets)
      list.push_back({{"token", p.token}, {"number", p.number}, {"name", p.name}});
    cameras[key] = {{"presets", list}};
  }
  // Names come from clients: bytes that are no UTF-8 are kept as U+FFFD.
  const std::string text = document->dump(2, ' ', false, json::error_handler_t::replace) + "\n";

  static unsigned serial = 0;
  const std::string temporary =
      path + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return fail(error, path, "cannot create " + temporary);
  if (exists) ::fchmod(fd, mode);  // keep the permissions the file had
  if (!writeAll(fd, text) || ::fsync(fd) != 0) {
    fail(error, path, "cannot write " + temporary);
    ::close(fd);
    ::unlink(temporary.c_str());
    return false;
  }
  if (::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
    fail(error, path, "cannot put " + temporary + " in its place");
    ::unlink(temporary.c_str());
    return false;
  }
  // The rename itself lasts once the directory is synced.
  int directory = ::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    ::fsync(directory);
    ::close(directory);
  }
  return true;
}

}  // namespace kxd::onvif
