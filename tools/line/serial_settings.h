// Serial line settings as descriptors write them in their interface record
// ("9600,8N1", "19200,E,8,1") and as --baud and --framing give them, and
// their termios form (for pseudo-terminals, which the serial library
// does not open).
#ifndef KXD_LINE_SERIAL_SETTINGS_H
#define KXD_LINE_SERIAL_SETTINGS_H

#include <termios.h>

#include <optional>
#include <string>

namespace kxline {

struct SerialSettings {
  int baud = 9600;
  int dataBits = 8;   // 5 to 8
  char parity = 'N';  // N, E or O
  int stopBits = 1;   // 1 or 2
  bool operator==(const SerialSettings& o) const {
    return baud == o.baud && dataBits == o.dataBits && parity == o.parity && stopBits == o.stopBits;
  }
  bool operator!=(const SerialSettings& o) const { return !(*this == o); }
};

// "9600", "9600,8N1", "9600 8n1", "9600,N,8,1" (the order of parity and
// data bits may swap). Nothing else; on failure the error says why.
std::optional<SerialSettings> parseSerialSettings(const std::string& text, std::string* error);

// "8N1", "7E2" and the like, for --framing: data bits, parity, stop bits.
bool parseFraming(const std::string& text, SerialSettings* settings, std::string* error);

// "9600 8N1".
std::string describeSerial(const SerialSettings& settings);

// The termios speed constant of a baud rate, or nothing for a rate that
// termios does not name.
std::optional<speed_t> termiosSpeed(int baud);

// Raw mode with the given speed and framing, no flow control, receiver on,
// modem lines ignored. False when the speed has no termios constant.
bool makeTermios(const SerialSettings& settings, termios* t);

// Settings given on the command line win over the descriptor's.
struct SerialOverride {
  std::optional<int> baud;
  std::optional<std::string> framing;  // "8N1"
};

// The override that --baud and --framing give (an unset baud, an empty
// framing: the descriptor's); nothing, and why in *error ("--baud 1234 is
// not a termios speed"), when either is not understood.
std::optional<SerialOverride> makeSerialOverride(std::optional<int> baud,
                                                 const std::string& framing, std::string* error);

// The serial settings to use: the descriptor's text, then the override.
// warning receives why the descriptor's text was not used (the defaults
// 9600 8N1 are used then).
SerialSettings effectiveSerialSettings(const std::string& interfaceSettings,
                                       const SerialOverride& serial, std::string* warning);

}  // namespace kxline

#endif
