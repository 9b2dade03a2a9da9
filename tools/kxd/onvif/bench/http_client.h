// The benchmark's HTTP/1.1 client: blocking, on a plain socket, one
// request at a time on a kept-alive connection, opened again whenever the
// server closes it. Sending and reading the answer are apart, so that the
// caller can watch the device line in between.
#ifndef KXD_ONVIF_BENCH_HTTP_CLIENT_H
#define KXD_ONVIF_BENCH_HTTP_CLIENT_H

#include <cstddef>
#include <string>

namespace kxd::onvif::bench {

struct HttpReply {
  int status = 0;
  std::string body;
};

class HttpClient {
 public:
  explicit HttpClient(int port);  // on 127.0.0.1
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Writes a whole POST of a SOAP 1.2 body (opening the connection when
  // there is none); false, and why in *error, when it cannot.
  bool send(const std::string& path, const std::string& body, std::string* error);
  // Reads the answer to the request sent; false, and why, when none came.
  bool receive(HttpReply* reply, std::string* error);

  // Connections opened so far: 1 while the server keeps the connection.
  std::size_t connectionsOpened() const { return opened_; }

 private:
  bool connectNow(std::string* error);
  void closeNow();

  int port_;
  int fd_ = -1;
  std::size_t opened_ = 0;
  std::string buffer_;  // bytes read past the last answer
};

}  // namespace kxd::onvif::bench

#endif
