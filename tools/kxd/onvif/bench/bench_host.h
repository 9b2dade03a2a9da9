// The host under measurement: an OnvifHost in this process with N cameras
// of one model on N ports, all on one line into a DevicePeer, discovery
// off, with or without a user. Its request log is formatted and dropped.
#ifndef KXD_ONVIF_BENCH_BENCH_HOST_H
#define KXD_ONVIF_BENCH_BENCH_HOST_H

#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "device_peer.h"
#include "onvif/host.h"
#include "soap_requests.h"

namespace kxd::onvif::bench {

// The shipped model every figure is of.
inline constexpr const char* kModel = "Pelco-D";

struct BenchHostOptions {
  std::string directory;  // the compiled samples
  std::size_t cameras = 1;
  std::optional<Login> login;  // a user and password every request must give
};

class BenchHost {
 public:
  BenchHost() : log_(&discard_) {}
  ~BenchHost();  // stops the host before the device end goes
  BenchHost(const BenchHost&) = delete;
  BenchHost& operator=(const BenchHost&) = delete;

  // Starts the host and takes its line's connection; false, and why.
  bool open(const BenchHostOptions& options, std::string* error);

  // The HTTP port of camera i (address i + 1), in configuration order.
  int port(std::size_t i) const { return ports_.at(i); }
  DevicePeer& device() { return device_; }

 private:
  // Accepts and drops every byte, so that the log lines are still written.
  struct DiscardBuffer : std::streambuf {
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
  };

  DiscardBuffer discard_;
  std::ostream log_;
  DevicePeer device_;
  std::unique_ptr<OnvifHost> host_;
  std::vector<int> ports_;
};

}  // namespace kxd::onvif::bench

#endif
