// Standard output sent to /dev/null for the life of one object: the driver
// copies every capability document to standard output, and the tools keep
// their own output for what they print themselves.
#ifndef KXD_FORMAT_STDOUT_MUTED_H
#define KXD_FORMAT_STDOUT_MUTED_H

namespace kxd {

// The whole process's standard output is muted, every thread's: hold one
// only around the driver call, under the lock that serialises such calls.
class StdoutMuted {
 public:
  StdoutMuted();
  ~StdoutMuted();
  StdoutMuted(const StdoutMuted&) = delete;
  StdoutMuted& operator=(const StdoutMuted&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace kxd

#endif
