// kxd.exe's text on Windows: UTF-8 to UTF-16 and back as its paths and
// arguments take them, the console's stream buffer (with a sink in place
// of the console, which a test cannot reach), the driver's narrow paths,
// and an argument that is not Unicode text refused with exit code 2.
#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "format/files.h"
#include "format/utf16.h"
#include "format/utf16_output.h"

namespace {

using kxd::kReplacementCharacter;

constexpr char16_t R = kReplacementCharacter;

struct DecodeCase {
  const char* label;
  std::string bytes;
  std::u16string units;
  bool wellFormed;
};

TEST(WindowsText, Utf8ToUtf16) {
  const DecodeCase cases[] = {
      {"ASCII", "kxd -V", u"kxd -V", true},
      {"U+007F, the last single byte", "\x7F", u"\x007F", true},
      {"two bytes: U+0080, e acute, U+07FF", "\xC2\x80\xC3\xA9\xDF\xBF", u"\x0080\x00E9\x07FF",
       true},
      {"three bytes: U+0800, katakana ka, U+FFFF", "\xE0\xA0\x80\xE3\x82\xAB\xEF\xBF\xBF",
       u"\x0800\x30AB\xFFFF", true},
      {"four bytes: U+10000, an emoji, U+10FFFF",
       "\xF0\x90\x80\x80\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", u"\xD800\xDC00\xD83D\xDE00\xDBFF\xDFFF",
       true},
      {"a stray continuation byte", "a\x80z", {u'a', R, u'z'}, false},
      {"bytes that start nothing", "\xC0\xC1\xF5\xFF", {R, R, R, R}, false},
      {"an overlong two-byte form", "\xC0\xAF", {R, R}, false},
      {"an overlong three-byte form", "\xE0\x80\xAF", {R, R, R}, false},
      {"an overlong four-byte form", "\xF0\x80\x80\xAF", {R, R, R, R}, false},
      {"a surrogate", "\xED\xA0\x80", {R, R, R}, false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}, false},
      {"a sequence cut by another",
       "\xE2\x82"
       "a\xF0\x9F\x98"
       "b",
       {R, u'a', R, u'b'},
       false},
      {"a sequence cut by the end", "a\xF0\x9F\x98", {u'a', R}, false},
      {"a lead byte after a lead byte", "\xC3\xC3\xA9", {R, u'\x00E9'}, false},
  };
  for (const DecodeCase& c : cases) {
    kxd::Utf8Decoder decoder;
    std::u16string out;
    decoder.decode(c.bytes.data(), c.bytes.size(), out);
    decoder.finish(out);
    EXPECT_EQ(out, c.units) << c.label;
    EXPECT_EQ(decoder.sawInvalid(), !c.wellFormed) << c.label;
    EXPECT_EQ(kxd::utf8ToUtf16(c.bytes).has_value(), c.wellFormed) << c.label;
    if (c.wellFormed) {
      EXPECT_EQ(kxd::utf16ToUtf8(c.units), c.bytes) << c.label;
    }
  }
}

TEST(WindowsText, Utf16ToUtf8RefusesLoneSurrogates) {
  const struct {
    const char* label;
    std::u16string units;
    std::size_t badAt;
  } cases[] = {
      {"a high surrogate at the end", u"ab\xD83D", 2},
      {"a low surrogate alone", {u'a', 0xDE00, u'b'}, 1},
      {"a high surrogate before a letter", {0xD83D, u'x'}, 0},
      {"a pair the wrong way round", {0xDE00, 0xD83D}, 0},
      {"two high surrogates", {0xD83D, 0xD83D, 0xDE00}, 0},
  };
  for (const auto& c : cases) {
    std::size_t bad = 99;
    EXPECT_FALSE(kxd::utf16ToUtf8(c.units, &bad).has_value()) << c.label;
    EXPECT_EQ(bad, c.badAt) << c.label;
  }
  EXPECT_EQ(kxd::utf16ToUtf8Shown({u'a', 0xDE00, 0xD83D, 0xDE00}), "a\xEF\xBF\xBD\xF0\x9F\x98\x80");
}

// What the console would have been given, one string a write.
struct FakeConsole {
  std::vector<std::u16string> writes;
  bool fails = false;
  kxd::Utf16Output::Sink sink() {
    return [this](const char16_t* text, std::size_t size) {
      writes.emplace_back(text, size);
      return !fails;
    };
  }
};

TEST(WindowsText, ConsoleKeepsACharacterCutBetweenWrites) {
  FakeConsole console;
  kxd::Utf16Output buffer(console.sink());
  std::ostream out(&buffer);
  out << "caf\xC3" << std::flush;
  out << "\xA9 \xF0\x9F" << std::flush;
  out << "\x98" << std::flush;
  out << "\x80!" << std::flush;
  const std::vector<std::u16string> expected = {u"caf", u"\x00E9 ", u"\xD83D\xDE00!"};
  EXPECT_EQ(console.writes, expected);
}

TEST(WindowsText, ConsoleWritesWholeLines) {
  FakeConsole console;
  kxd::Utf16Output buffer(console.sink());
  std::ostream out(&buffer);
  out << "model 'Kam\xC3";
  out << "\xA9ra'";
  EXPECT_TRUE(console.writes.empty());
  out << " in c.kxd\n";
  const std::vector<std::u16string> line = {u"model 'Kam\x00E9ra' in c.kxd\n"};
  EXPECT_EQ(console.writes, line);
  out << "next";
  EXPECT_EQ(console.writes.size(), 1u);
  out << '\n';
  EXPECT_EQ(console.writes.back(), u"next\n");
}

TEST(WindowsText, ConsoleEndsACutCharacterAsOneMark) {
  FakeConsole console;
  {
    kxd::Utf16Output buffer(console.sink());
    std::ostream out(&buffer);
    out << "a\xE2\x82" << std::flush;
  }
  const std::vector<std::u16string> expected = {u"a", {R}};
  EXPECT_EQ(console.writes, expected);
}

TEST(WindowsText, AFailedConsoleWriteFailsTheStream) {
  FakeConsole console;
  console.fails = true;
  kxd::Utf16Output buffer(console.sink());
  std::ostream out(&buffer);
  out << "lost\n";
  EXPECT_TRUE(out.bad());
}

// A folder of the temporary folder, made for the test and removed after.
class TempFolder {
 public:
  explicit TempFolder(const std::wstring& name) {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    path_ = std::wstring(base) + name;
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~TempFolder() { RemoveDirectoryW(path_.c_str()); }
  std::string utf8() const { return *kxd::utf16ToUtf8(std::u16string(path_.begin(), path_.end())); }

 private:
  std::wstring path_;
};

TEST(WindowsText, LibraryPathsReachFoldersOutsideTheCodePage) {
  // Cyrillic and Greek are outside the code page of Western Europe, and
  // katakana outside every single-byte one.
  const TempFolder folder(L"kxd-\x043A\x0430\x043C\x0435\x0440\x044B-\x30AB\x30E1\x30E9-\x03A9");
  const std::string narrow = kxd::libraryPath(folder.utf8());
  const DWORD attributes = GetFileAttributesA(narrow.c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << narrow;
  EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u) << narrow;
}

TEST(WindowsText, LibraryPathsOfTheCodePageGoBothWays) {
  const std::string path = "Z:\\kxd\\caf\xC3\xA9.kxd";
  EXPECT_EQ(kxd::fromLibraryPath(kxd::libraryPath(path)), path);
}

TEST(WindowsText, ALibraryPathWithNoNarrowFormIsRefused) {
  // Missing, so it has no short name either.
  EXPECT_THROW(kxd::libraryPath("Z:\\kxd-missing-\xCE\xA9\\\xE3\x82\xAB.kxd"), kxd::FileError);
}

// kxd.exe run with the arguments: its exit code, and its standard output
// and standard error together.
struct KxdRun {
  DWORD exitCode = 0;
  std::string output;
};

KxdRun runKxd(const std::wstring& arguments) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  EXPECT_TRUE(CreatePipe(&read, &write, &inherit, 0));
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = write;
  startup.hStdError = write;
  const std::string exe = KXD_EXE;
  std::wstring line = L"kxd.exe " + arguments;
  PROCESS_INFORMATION process{};
  KxdRun run;
  const BOOL started =
      CreateProcessW(std::wstring(exe.begin(), exe.end()).c_str(), line.data(), nullptr, nullptr,
                     TRUE, 0, nullptr, nullptr, &startup, &process);
  CloseHandle(write);
  EXPECT_TRUE(started) << exe;
  if (!started) {
    CloseHandle(read);
    return run;
  }
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(read, chunk, sizeof chunk, &got, nullptr) && got > 0)
    run.output.append(chunk, got);
  CloseHandle(read);
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &run.exitCode);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return run;
}

TEST(WindowsText, AnArgumentWithALoneSurrogateIsRefused) {
  const KxdRun run = runKxd(std::wstring(L"check cams\\") + wchar_t(0xD83D) + L".yaml");
  EXPECT_EQ(run.exitCode, 2u);
  EXPECT_NE(run.output.find("argument 2 (\"cams\\\xEF\xBF\xBD.yaml\") is not Unicode text"),
            std::string::npos)
      << run.output;
}

TEST(WindowsText, ArgumentsReachTheCommandAsUtf8) {
  // A file that is not there: the message names it as given.
  const KxdRun run = runKxd(L"decompile Z:\\kxd-missing\\\x03A9mega-\x30AB.kxd");
  EXPECT_EQ(run.exitCode, 2u);
  EXPECT_NE(run.output.find("Z:\\kxd-missing\\\xCE\xA9mega-\xE3\x82\xAB.kxd: cannot open"),
            std::string::npos)
      << run.output;
}

}  // namespace
