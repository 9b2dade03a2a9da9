// The camera's password: where it comes from (a file only its owner can
// read, or the environment) and the type that holds it, which has no way
// to be printed, so that no log line or message can carry it by mistake.
#ifndef KXD_ONVIF_SECURITY_PASSWORD_H
#define KXD_ONVIF_SECURITY_PASSWORD_H

#include <cstddef>
#include <optional>
#include <string>

namespace kxd::onvif {

// The environment variable a password may come from instead of a file.
inline constexpr const char* kPasswordVariable = "KXD_ONVIF_PASSWORD";
// A password, not a document: the file is refused past this, before it is
// read, so a wrong path (a log, a disk image) costs nothing.
inline constexpr std::size_t kMaxPasswordBytes = 1024;

// A password's bytes. No operator<<, no conversion to a string: the digest
// code asks for reveal() where it needs the bytes. Its bytes are
// overwritten when it goes (best effort: std::string may have copied them
// on the way in).
class Password {
 public:
  Password() = default;
  explicit Password(std::string text) : text_(std::move(text)) {}
  Password(const Password& other) = default;
  Password(Password&& other) noexcept;
  Password& operator=(const Password& other);
  Password& operator=(Password&& other) noexcept;
  ~Password();

  const std::string& reveal() const { return text_; }
  bool empty() const { return text_.empty(); }

 private:
  std::string text_;
};

// The user a camera asks clients to log in as.
struct Credentials {
  std::string user;
  Password password;
};

// A password read, or why not; the message names the file or the variable
// and says what would be accepted, and never holds the password.
struct PasswordRead {
  std::optional<Password> password;
  std::string error;
  explicit operator bool() const { return password.has_value(); }
};

// The file must be a regular file that neither group nor others can read
// or write (mode 600 or 400), not empty, at most kMaxPasswordBytes, one
// line: one trailing "\n" or "\r\n" is taken off.
PasswordRead readPasswordFile(const std::string& path);

// The value of kPasswordVariable, with the same rules as the file's text.
PasswordRead readPasswordVariable();

}  // namespace kxd::onvif

#endif
