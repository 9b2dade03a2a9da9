// What kxd's exit codes mean, the same in every command, and guarded(),
// the one place that turns what a command throws into its message on
// standard error and its exit code.
#ifndef KXD_INSTANCE_EXIT_CODES_H
#define KXD_INSTANCE_EXIT_CODES_H

#include <exception>
#include <iostream>
#include <new>
#include <stdexcept>

namespace kxd {

constexpr int kExitOk = 0;
// Findings (kxd check), or a call that failed: the driver sent nothing or
// found no icon, a frame was not written, the device refused it, kxdll.dll
// did otherwise than the linked-in driver, a simulation timed out.
constexpr int kExitFailed = 1;
// A bad command line or an input that cannot be used: an unreadable file,
// a directory that cannot be listed, an unknown model, an address outside
// the model's range, a bad script line.
constexpr int kExitUsage = 2;

// An input the command cannot use; printed after "kxd: ", exit code 2.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A call that failed; printed after "kxd: ", exit code 1.
class FailedCall : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// work's exit code, or the code of what it threw. Other exceptions carry a
// message that names its input already ("cam.yaml:3:14: ..."): printed as
// it is, exit code 2.
template <typename Work>
int guarded(Work work) {
  try {
    return work();
  } catch (const FailedCall& e) {
    std::cerr << "kxd: " << e.what() << "\n";
    return kExitFailed;
  } catch (const InputError& e) {
    std::cerr << "kxd: " << e.what() << "\n";
  } catch (const std::bad_alloc&) {
    std::cerr << "kxd: out of memory\n";
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
  }
  return kExitUsage;
}

}  // namespace kxd

#endif
