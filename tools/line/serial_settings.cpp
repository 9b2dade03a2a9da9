// Reading serial settings texts and turning them into termios flags.
#include "line/serial_settings.h"

#include <cctype>
#include <vector>

namespace kxline {

namespace {

bool allDigits(const std::string& s) {
  if (s.empty() || s.size() > 8) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::vector<std::string> splitFields(const std::string& text) {
  std::vector<std::string> fields;
  std::string field;
  for (char c : text) {
    if (c == ',' || c == ' ' || c == '\t' || c == ':' || c == '/' || c == '-') {
      if (!field.empty()) fields.push_back(field);
      field.clear();
    } else {
      field += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }
  if (!field.empty()) fields.push_back(field);
  return fields;
}

bool setDataBits(const std::string& s, SerialSettings* out) {
  if (s.size() != 1 || s[0] < '5' || s[0] > '8') return false;
  out->dataBits = s[0] - '0';
  return true;
}

bool setParity(const std::string& s, SerialSettings* out) {
  if (s.size() != 1 || (s[0] != 'N' && s[0] != 'E' && s[0] != 'O')) return false;
  out->parity = s[0];
  return true;
}

bool setStopBits(const std::string& s, SerialSettings* out) {
  if (s != "1" && s != "2") return false;
  out->stopBits = s[0] - '0';
  return true;
}

bool fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

}  // namespace

bool parseFraming(const std::string& text, SerialSettings* settings, std::string* error) {
  std::vector<std::string> f = splitFields(text);
  if (f.size() == 1 && f[0].size() == 3) {
    SerialSettings s = *settings;
    if (setDataBits(f[0].substr(0, 1), &s) && setParity(f[0].substr(1, 1), &s) &&
        setStopBits(f[0].substr(2, 1), &s)) {
      *settings = s;
      return true;
    }
  }
  return fail(error, "framing \"" + text +
                         "\" is not data bits 5-8, parity N/E/O, stop bits 1-2 "
                         "(such as 8N1)");
}

std::optional<SerialSettings> parseSerialSettings(const std::string& text, std::string* error) {
  std::vector<std::string> f = splitFields(text);
  SerialSettings s;
  if (f.empty() || !allDigits(f[0])) {
    fail(error, "serial settings \"" + text + "\" do not start with a baud rate");
    return std::nullopt;
  }
  s.baud = std::stoi(f[0]);
  if (!termiosSpeed(s.baud)) {
    fail(error, "baud rate " + f[0] + " has no termios speed");
    return std::nullopt;
  }
  bool ok = true;
  if (f.size() == 2) {
    ok = parseFraming(f[1], &s, nullptr);
  } else if (f.size() == 4) {
    // BAUD,P,D,S or BAUD,D,P,S.
    ok = (setParity(f[1], &s) && setDataBits(f[2], &s)) ||
         (setDataBits(f[1], &s) && setParity(f[2], &s));
    ok = ok && setStopBits(f[3], &s);
  } else if (f.size() != 1) {
    ok = false;
  }
  if (!ok) {
    fail(error, "serial settings \"" + text + "\" are not BAUD,8N1 or BAUD,N,8,1");
    return std::nullopt;
  }
  return s;
}

std::string describeSerial(const SerialSettings& s) {
  return std::to_string(s.baud) + " " + std::to_string(s.dataBits) + s.parity +
         std::to_string(s.stopBits);
}

std::optional<speed_t> termiosSpeed(int baud) {
  struct Entry {
    int baud;
    speed_t speed;
  };
  static const Entry table[] = {
      {50, B50},         {75, B75},         {110, B110},         {134, B134},
      {150, B150},       {200, B200},       {300, B300},         {600, B600},
      {1200, B1200},     {1800, B1800},     {2400, B2400},       {4800, B4800},
      {9600, B9600},     {19200, B19200},   {38400, B38400},     {57600, B57600},
      {115200, B115200}, {230400, B230400}, {460800, B460800},   {500000, B500000},
      {576000, B576000}, {921600, B921600}, {1000000, B1000000},
  };
  for (const Entry& e : table)
    if (e.baud == baud) return e.speed;
  return std::nullopt;
}

bool makeTermios(const SerialSettings& s, termios* t) {
  std::optional<speed_t> speed = termiosSpeed(s.baud);
  if (!speed) return false;
  cfmakeraw(t);
  cfsetispeed(t, *speed);
  cfsetospeed(t, *speed);
  t->c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
  t->c_cflag |= sizes[s.dataBits - 5] | CLOCAL | CREAD;
  if (s.parity != 'N') t->c_cflag |= PARENB;
  if (s.parity == 'O') t->c_cflag |= PARODD;
  if (s.stopBits == 2) t->c_cflag |= CSTOPB;
  t->c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  t->c_cc[VMIN] = 0;
  t->c_cc[VTIME] = 0;
  return true;
}

std::optional<SerialOverride> makeSerialOverride(std::optional<int> baud,
                                                 const std::string& framing, std::string* error) {
  SerialOverride out;
  if (baud) {
    if (!termiosSpeed(*baud)) {
      *error = "--baud " + std::to_string(*baud) + " is not a termios speed";
      return std::nullopt;
    }
    out.baud = baud;
  }
  if (!framing.empty()) {
    SerialSettings probe;
    if (!parseFraming(framing, &probe, error)) {
      *error = "--" + *error;
      return std::nullopt;
    }
    out.framing = framing;
  }
  return out;
}

SerialSettings effectiveSerialSettings(const std::string& interfaceSettings,
                                       const SerialOverride& serial, std::string* warning) {
  SerialSettings settings;
  if (!interfaceSettings.empty()) {
    std::string why;
    std::optional<SerialSettings> parsed = parseSerialSettings(interfaceSettings, &why);
    if (parsed) {
      settings = *parsed;
    } else if (warning && !(serial.baud && serial.framing)) {
      *warning = why + "; using " + describeSerial(settings);
    }
  } else if (warning && !(serial.baud && serial.framing)) {
    *warning = "the descriptor names no serial settings; using " + describeSerial(settings);
  }
  if (serial.baud) settings.baud = *serial.baud;
  if (serial.framing) parseFraming(*serial.framing, &settings, nullptr);
  return settings;
}

}  // namespace kxline
