// Descriptor directories as kxd.exe hands them to the driver, whose file
// calls take ANSI names: in the ANSI code page where it has every
// character, else by the short name, else refused with the reason.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "instance/entry_points.h"

namespace {

std::string utf8(const std::wstring& text) {
  const int size = static_cast<int>(text.size());
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, &out[0], n, nullptr, nullptr);
  return out;
}

// A folder of the temporary folder named by UTF-16 text, holding x.kxd;
// removed with it.
class WideFolder {
 public:
  explicit WideFolder(const std::wstring& name) {
    wchar_t temp[MAX_PATH + 1];
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
    path_ = std::wstring(temp, n) + name + std::to_wstring(::GetCurrentProcessId());
    EXPECT_TRUE(::CreateDirectoryW(path_.c_str(), nullptr));
    HANDLE file = ::CreateFileW((path_ + L"\\x.kxd").c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    ::CloseHandle(file);
  }
  ~WideFolder() {
    ::DeleteFileW((path_ + L"\\x.kxd").c_str());
    ::RemoveDirectoryW(path_.c_str());
  }
  std::string utf8Path() const { return utf8(path_); }

 private:
  std::wstring path_;
};

TEST(DriverPath, NamesTheCodePageWritesAreConverted) {
  if (::GetACP() != 1252) GTEST_SKIP() << "the cases are code page 1252's, this is " << ::GetACP();
  const struct {
    const char* utf8;
    const char* ansi;
  } cases[] = {
      {"C:\\descriptors", "C:\\descriptors"},
      {"Z:/tmp/caf\xC3\xA9", "Z:/tmp/caf\xE9"},
      // The euro sign: 80 in code page 1252, where Latin-1 has none.
      {"C:\\\xE2\x82\xAC", "C:\\\x80"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(kxd::driverPath(c.utf8), c.ansi) << c.utf8;
}

// Greek and Japanese letters, which code page 1252 lacks (and would write
// as "?" with a best fit or the default character).
TEST(DriverPath, AFolderTheCodePageCannotNameGoesByItsShortName) {
  const WideFolder folder(L"\u03A9\u65E5\u672C-descriptors");
  const std::string path = kxd::driverPath(folder.utf8Path());
  EXPECT_EQ(path.find('?'), std::string::npos) << path;
  HANDLE file = ::CreateFileA((path + "\\x.kxd").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
  ::CloseHandle(file);
  WIN32_FIND_DATAA found;
  HANDLE search = ::FindFirstFileA((path + "\\*.kxd").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE) << path;
  EXPECT_STREQ(found.cFileName, "x.kxd");
  ::FindClose(search);
}

TEST(DriverPath, ANameWithNeitherFormIsRefusedWithTheReason) {
  if (::GetACP() != 1252) GTEST_SKIP() << "code page 1252 has no omega, this is " << ::GetACP();
  const std::string missing = "C:\\\xCE\xA9-no-such-folder";  // an omega, and no folder
  try {
    kxd::driverPath(missing);
    FAIL() << "a path for " << missing;
  } catch (const kxd::HostError& e) {
    EXPECT_EQ(std::string(e.what()),
              missing + ": the driver's file calls take paths in the ANSI code page (" +
                  std::to_string(::GetACP()) +
                  "), and this one has characters outside it and no short name that avoids "
                  "them: a path of characters of that code page is accepted");
  }
  EXPECT_THROW(kxd::driverPath("C:\\\xFF\xFE"), kxd::HostError);  // not UTF-8
}

}  // namespace
