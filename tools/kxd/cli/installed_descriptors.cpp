// Where the installed descriptors are looked for: the places come from the
// build (KXD_DESCRIPTORS_FROM_PROGRAM, relative to kxd's own folder, and
// KXD_DESCRIPTORS_BUILT_FOR, absolute), so that they follow the install
// rules' layout.
#include "cli/installed_descriptors.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "format/files.h"

namespace kxd {

namespace {

// Finds the descriptor directory for a command that was given none, and words the help that states
// the same rule. installedDescriptors tries the environment variable, then the place beside the
// program, then the built-in one; it returns the first that is a directory or throws.
// ModelArgument::resolve first asks namesDirectory whether the first word is a directory, and
// calls installedDescriptors only when it is not. Nothing is kept between calls.
bool isDirectory(const std::string& path) {
  try {
    std::error_code ec;
    return std::filesystem::is_directory(fileSystemPath(path), ec);
  } catch (const FileError&) {
    return false;  // not UTF-8 on Windows: it names nothing there
  }
}

// The place beside the running kxd, without its "..": /usr/bin/kxd gives
// /usr/share/kxdll/descriptors.
std::string besideProgram() {
  const std::string self = ownProgramPath();
  // With an empty folder the join below would give a relative path, looked up from the working
  // directory; "" makes the caller skip this place.
  if (self.empty()) return "";
  const std::filesystem::path folder = fileSystemPath(self).parent_path();
  return tidyPath(pathText((folder / KXD_DESCRIPTORS_FROM_PROGRAM).lexically_normal()));
}

// places must not be empty. Two give "neither A nor B is a directory", three "neither A, B nor C
// is a directory".
std::string listed(const std::vector<std::string>& places) {
  if (places.size() == 1) return places[0] + " is not a directory";
  std::string text = "neither ";
  for (std::size_t i = 0; i < places.size(); ++i)
    text += (i == 0 ? "" : i + 1 == places.size() ? " nor " : ", ") + places[i];
  return text + " is a directory";
}

}  // namespace

std::string installedDescriptors() {
  const char* named = std::getenv(kDescriptorsVariable);
  // Set but empty counts as not set. A name that is no directory ends the search, so a mistyped
  // one never falls through to other descriptors.
  if (named != nullptr && *named != '\0') {
    if (isDirectory(named)) return tidyPath(named);
    throw CLI::ValidationError("DIR", std::string("none given, and ") + kDescriptorsVariable +
                                          " names " + named + ", which is not a directory");
  }
  std::vector<std::string> looked;
  for (const std::string& place : {besideProgram(), std::string(KXD_DESCRIPTORS_BUILT_FOR)}) {
    // Both places are the same text when kxd runs from the prefix it was built for; the message
    // then names it once.
    if (place.empty() || std::find(looked.begin(), looked.end(), place) != looked.end()) continue;
    if (isDirectory(place)) return place;
    looked.push_back(place);
  }
  std::string text = std::string("none given, and no descriptors are installed: ") +
                     kDescriptorsVariable + " is not set";
  if (!looked.empty()) text += ", and " + listed(looked);
  throw CLI::ValidationError(
      "DIR", text + "; name a descriptor directory, or set " + kDescriptorsVariable + " to one");
}

bool namesDirectory(const std::string& word) {
  // A separator is enough, even if nothing exists there: a mistyped ./descs is taken as DIR, not
  // as a model.
  return std::any_of(word.begin(), word.end(), isPathSeparator) || isDirectory(word);
}

std::string installedDescriptorsHelp(bool withModel) {
#ifdef _WIN32
  const char* const separators = "'\\' or '/'";
#else
  const char* const separators = "'/'";
#endif
  std::string text = std::string(
                         "DIR, the descriptor directory, may be left out: then the installed\n"
                         "descriptors are used, the first of\n"
                         "  $") +
                     kDescriptorsVariable +
                     ", when set (it must then be a directory);\n"
                     "  those installed with kxd, " KXD_DESCRIPTORS_FROM_PROGRAM " from its folder";
  if (*KXD_DESCRIPTORS_BUILT_FOR != '\0')
    text += ";\n  " KXD_DESCRIPTORS_BUILT_FOR ", the place kxd was built for";
  text += ".";
  if (withModel)
    text += std::string("\nThe first word is DIR when it names a directory or holds a ") +
            separators + ";\nany other word is the model: kxd exec pelco-d 32.";
  return text;
}

void explainInstalledDescriptors(CLI::App* command, bool withModel) {
  // Captured by value, since CLI11 calls this when it prints the help, after this function has
  // returned.
  command->footer([withModel] { return installedDescriptorsHelp(withModel); });
}

}  // namespace kxd
