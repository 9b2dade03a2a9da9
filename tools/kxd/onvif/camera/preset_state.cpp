// The file is JSON:
//   {"cameras": {"KEY": {"presets": [{"token": "1", "number": 1, "name": "Door"}]}}}
// A write reads the file again under the lock, changes one key and puts a
// new file in place with rename (written and synced first, in the same
// directory), so a crash leaves the old file or the new one, never half.
#include "onvif/camera/preset_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

namespace kxd::onvif {

namespace {

using nlohmann::json;

// Far above what 16 cameras of 255 named presets need, and small enough
// that a wrong --state (a video, a disk image) is refused, not read in.
constexpr off_t kStateFileLimit = 8 * 1024 * 1024;

// O_NONBLOCK: a FIFO put where the file should be opens at once (and is
// then refused) instead of waiting for a writer. O_NOFOLLOW: a write puts
// a new file in the link's place, so a link is refused rather than
// silently replaced.
constexpr int kOpenFlags = O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;

std::mutex& stateLock() {
  static std::mutex lock;
  return lock;
}

// Under stateLock: the newest snapshot written for each file and key, and
// how its write ended ("" when it was written).
struct Written {
  std::uint64_t number = 0;
  std::string error;
};
std::map<std::pair<std::string, std::string>, Written>& writtenSnapshots() {
  static std::map<std::pair<std::string, std::string>, Written> written;
  return written;
}

// What a file that is not a regular one is, for the message.
const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link (a write would replace the link)";
  return "a special file";
}

std::string unusable(const std::string& path, const std::string& problem) {
  return "cannot use state file " + path + ": " + problem +
         "; mend it or move it away (it is never overwritten)";
}

// The file's text; "" with *exists false when there is no file.
std::optional<std::string> readText(const std::string& path, bool* exists, mode_t* mode,
                                    std::string* error) {
  *exists = false;
  int fd = ::open(path.c_str(), O_RDONLY | kOpenFlags);
  if (fd < 0) {
    if (errno == ENOENT) return std::string();
    // A link (ELOOP) or a socket (ENXIO) does not open: say what it is.
    std::string problem = std::strerror(errno);
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) == 0 && !S_ISREG(entry.st_mode))
      problem = std::string(kindOf(entry.st_mode)) + ", not a regular file";
    *error = unusable(path, problem);
    return std::nullopt;
  }
  *exists = true;
  // Judged on the open descriptor, so a file swapped after the open is
  // judged as what was opened.
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    *error = unusable(path, std::strerror(errno));
    ::close(fd);
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode) || info.st_size > kStateFileLimit) {
    ::close(fd);
    *error = unusable(path, S_ISREG(info.st_mode)
                                ? std::string("larger than 8 MiB")
                                : std::string(kindOf(info.st_mode)) + ", not a regular file");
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
    // A file that grows while it is read is held to the same limit.
    if (text.size() + static_cast<std::size_t>(n) > static_cast<std::size_t>(kStateFileLimit)) {
      *error = unusable(path, "larger than 8 MiB");
      ::close(fd);
      return std::nullopt;
    }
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

PresetSnapshot takePresetSnapshot(std::vector<Preset> presets) {
  static std::atomic<std::uint64_t> taken{0};
  PresetSnapshot s;
  s.presets = std::move(presets);
  s.number = ++taken;
  return s;
}

namespace {

bool writeDocument(const std::string& path, const std::string& key,
                   const std::vector<Preset>& presets, std::string* error) {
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
  // O_EXCL: a new regular file, never one (or a link) that was there.
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | kOpenFlags, 0644);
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

}  // namespace

bool writePresets(const std::string& path, const std::string& key, const PresetSnapshot& snapshot,
                  std::string* error) {
  std::lock_guard<std::mutex> lock(stateLock());
  Written& last = writtenSnapshots()[{path, key}];
  if (snapshot.number <= last.number) {
    // A later snapshot of this camera was written first: it holds what is
    // true now, and its outcome is this one's.
    if (last.error.empty()) return true;
    *error = last.error;
    return false;
  }
  std::string why;
  const bool written = writeDocument(path, key, snapshot.presets, &why);
  last.number = snapshot.number;
  last.error = written ? "" : why;
  if (!written) *error = why;
  return written;
}

}  // namespace kxd::onvif
