// Reading the password from a file or the environment. The file is opened
// first and then examined through its descriptor, so what is checked is
// what is read; O_NONBLOCK keeps a FIFO from hanging the start.
#include "onvif/security/password.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "onvif/security/crypto.h"

namespace kxd::onvif {
namespace {

PasswordRead refused(std::string error) {
  PasswordRead read;
  read.error = std::move(error);
  return read;
}

// Takes one line ending off and checks what is left; `where` names the
// source for the message ("password file F", "KXD_ONVIF_PASSWORD").
PasswordRead fromText(std::string text, const std::string& where) {
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) {
    text.resize(text.size() - 2);
  } else if (!text.empty() && text.back() == '\n') {
    text.pop_back();
  }
  std::string problem;
  if (text.empty()) {
    problem = "is empty; put the password on its first line";
  } else if (text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
    problem = "holds more than one line or a NUL byte; put the password alone on one line";
  }
  if (!problem.empty()) {
    wipe(text);
    return refused(where + " " + problem);
  }
  PasswordRead read;
  read.password = Password(std::move(text));
  return read;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

Password::Password(Password&& other) noexcept : text_(other.text_) {
  wipe(other.text_);
}

Password& Password::operator=(const Password& other) {
  if (this != &other) {
    wipe(text_);
    text_ = other.text_;
  }
  return *this;
}

Password& Password::operator=(Password&& other) noexcept {
  if (this != &other) {
    wipe(text_);
    text_ = other.text_;
    wipe(other.text_);
  }
  return *this;
}

Password::~Password() {
  wipe(text_);
}

PasswordRead readPasswordFile(const std::string& path) {
  const std::string where = "password file " + path;
  Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) return refused(where + ": cannot open it: " + std::strerror(errno));
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) {
    return refused(where + ": cannot examine it: " + std::strerror(errno));
  }
  if (!S_ISREG(info.st_mode)) return refused(where + ": not a regular file");
  if (info.st_mode & (S_IRGRP | S_IROTH)) {
    return refused(where + ": readable by others; chmod 600 " + path);
  }
  if (info.st_mode & (S_IWGRP | S_IWOTH)) {
    return refused(where + ": writable by others; chmod 600 " + path);
  }
  if (static_cast<std::size_t>(info.st_size) > kMaxPasswordBytes) {
    return refused(where + ": larger than " + std::to_string(kMaxPasswordBytes) +
                   " bytes; it should hold the password alone");
  }
  // One byte more than the limit, so a file that grew since fstat is caught.
  std::string text(kMaxPasswordBytes + 1, '\0');
  std::size_t length = 0;
  while (length < text.size()) {
    const ssize_t got = ::read(file.get(), text.data() + length, text.size() - length);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      wipe(text);
      return refused(where + ": cannot read it: " + std::strerror(errno));
    }
    if (got == 0) break;
    length += static_cast<std::size_t>(got);
  }
  if (length > kMaxPasswordBytes) {
    wipe(text);
    return refused(where + ": larger than " + std::to_string(kMaxPasswordBytes) +
                   " bytes; it should hold the password alone");
  }
  std::string content = text.substr(0, length);
  wipe(text);
  return fromText(std::move(content), where);
}

PasswordRead readPasswordVariable() {
  const std::string where = kPasswordVariable;
  const char* value = std::getenv(kPasswordVariable);
  if (value == nullptr) {
    return refused(where + " is not set; set it, or give --password-file FILE");
  }
  std::string text(value);
  if (text.size() > kMaxPasswordBytes) {
    wipe(text);
    return refused(where + " is longer than " + std::to_string(kMaxPasswordBytes) + " bytes");
  }
  return fromText(std::move(text), where);
}

}  // namespace kxd::onvif
