// Every capability document also goes to the process's standard output, as
// ">>" + document + "<<\n", before kxdll_getCapabilities returns.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "kxdll/kxdll.h"
#include "panel_support.h"
#include "support/temp_dir.h"

using namespace kxtest;

namespace {

// Runs call with file descriptor 1 pointed at a file; returns what reached it.
template <typename Call>
std::string captureStandardOutput(const TempDir& dir, Call call) {
  const std::string path = dir.file("stdout.txt");
  std::fflush(stdout);
  const int saved = ::dup(1);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  EXPECT_GE(saved, 0);
  EXPECT_GE(fd, 0);
  ::dup2(fd, 1);
  ::close(fd);
  call();
  // Nothing flushed here: the driver's copy must already be out.
  ::dup2(saved, 1);
  ::close(saved);
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(StandardOutputCopy, EachDocumentIsWrittenWithItsMarkers) {
  TempDir dir;
  InstancePtr instance =
      panelInstance(cat({textRec(13, "RS485:9600"), rec(104, "A0"), element(1, 2, 0, 1, "up")}));
  std::string document;
  const std::string out = captureStandardOutput(dir, [&] {
    document = kxdll_getCapabilities(instance.get());
    kxdll_getCapabilities(nullptr);
  });
  EXPECT_NE(document.find("<type>RS485</type>"), std::string::npos);
#ifdef _WIN32
  // Standard output is a text stream there: the line end comes out as CR LF.
  const std::string end = "<<\r\n";
#else
  const std::string end = "<<\n";
#endif
  EXPECT_EQ(out, ">>" + document + end + ">>" + emptyHeadDocument("") + end);
}

}  // namespace
