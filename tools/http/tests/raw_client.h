// A client for the layer's tests that can break every rule: a plain TCP
// socket bound to a chosen loopback address (to stand for another peer),
// bytes written as given, and reads with a timeout.
#ifndef KXD_HTTP_TESTS_RAW_CLIENT_H
#define KXD_HTTP_TESTS_RAW_CLIENT_H

#include <chrono>
#include <string>

namespace kxd::http::testing {

class RawClient {
 public:
  // Connects from `from` (a 127.0.0.x address) to 127.0.0.1:port;
  // receiveBuffer, when not 0, is set before connecting.
  RawClient(int port, const std::string& from = "127.0.0.1", int receiveBuffer = 0);
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  // False when the server closed or reset the connection.
  bool send(const std::string& bytes);
  // What arrives within timeout, until the peer closes or `until` appears
  // in it; closed() tells whether the peer closed.
  std::string receive(std::chrono::milliseconds timeout, const std::string& until = "");
  // One whole response (head and a Content-Length body), or "" in time.
  std::string response(std::chrono::milliseconds timeout = std::chrono::seconds(2));
  // Waits up to timeout for the server to close; true when it did.
  bool waitClosed(std::chrono::milliseconds timeout);
  bool closed() const { return closed_; }
  // Whether the close was a reset rather than an orderly end.
  bool reset() const { return reset_; }

 private:
  int fd_ = -1;
  bool closed_ = false;
  bool reset_ = false;
  std::string pending_;
};

// The status of a response text, or 0.
int statusOf(const std::string& response);

}  // namespace kxd::http::testing

#endif
