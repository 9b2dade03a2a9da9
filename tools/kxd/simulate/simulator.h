// kxd simulate and kxd drive: a simulated device listening on a line, and
// a small host that writes the library's frames to one.
#ifndef KXD_SIMULATE_SIMULATOR_H
#define KXD_SIMULATE_SIMULATOR_H

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

namespace kxsim {

struct SimulateOptions {
  std::string directory;
  std::string model;
  std::string line;  // pty, tcp:PORT, udp:PORT, visca-ip:PORT
  std::optional<std::int32_t> address;
  bool json = false;
  long frames = 0;     // stop after this many frames; 0: no limit
  double timeout = 0;  // stop after this many seconds; 0: no limit
};

// Runs until SIGINT or SIGTERM, the frame count or the timeout. Exit code
// 0; 1 when the timeout came before the frame count; 2 for a usage or
// input error.
int runSimulate(const SimulateOptions& options, std::ostream& out, std::ostream& err);

struct DriveOptions {
  std::string directory;
  std::string model;
  std::string line;  // the line module's grammar
  std::optional<std::int32_t> address;
  // --baud and --framing: serial settings instead of the descriptor's.
  std::optional<int> baud;
  std::string framing;
  bool interactive = false;  // input from a terminal: a bad line does not end the run
};

// The input lines kxd drive reads and what a bad line does, for the help.
extern const char* const kDriveHelp;

// Reads commands from in, one a line, as kDriveHelp lists them, and writes
// each frame the library sends to the line, printing it on out. Exit code
// 0; 1 when a command sent no frame (the reason on err) or a write failed;
// 2 for a usage or input error, a bad line among them (the run stops there
// unless interactive).
int runDrive(const DriveOptions& options, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace kxsim

#endif
