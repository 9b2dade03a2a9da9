// A child process for the line tests: the kxd executable started with its
// standard output (and optionally its standard input) on pipes, read with
// a deadline on every wait, killed if it is still running when the test
// lets go of it.
#ifndef KXD_SIMULATE_TESTS_CHILD_PROCESS_H
#define KXD_SIMULATE_TESTS_CHILD_PROCESS_H

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace kxsimtest {

class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, bool withInput);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  bool write(const std::string& text);
  void closeInput();
  void signal(int number);
  // The next line of standard output without its line end; nothing when
  // none came within the time or the output ended.
  std::optional<std::string> readLine(double seconds);
  // All further output, up to its end or the time.
  std::string readAll(double seconds);
  // The exit code; nothing when it did not end within the time (it is then
  // killed) or ended by a signal.
  std::optional<int> wait(double seconds);

 private:
  bool fill(double deadline);

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string buffered_;
  bool ended_ = false;
  std::optional<int> status_;
};

}  // namespace kxsimtest

#endif
