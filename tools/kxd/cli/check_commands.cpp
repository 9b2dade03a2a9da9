// kxd check: findings for files and directories, one line each as
// "file:line:col: severity: message [code]", then one line per model with
// its address range, or all of it as JSON; exit code 1 on an error (with
// --werror also on a warning), 2 when a path cannot be read.
#include <filesystem>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "check/check.h"
#include "cli/commands.h"
#include "cli/registry.h"
#include "format/files.h"
#include "format/text.h"
#include "host/output.h"
#include "platform/names.h"

namespace kxd {

namespace {

struct CheckArgs {
  std::vector<std::string> paths;
  bool werror = false;
  bool json = false;
};

// A directory, or what can only have been meant as one: a path ending in a
// slash, or a missing path without the name of a source or a descriptor.
bool meantAsDirectory(const std::string& path) {
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(fileSystemPath(path), ec);
  if (!ec) return std::filesystem::is_directory(st) || isPathSeparator(path.back());
  return isPathSeparator(path.back()) ||
         !(isSourceName(path) || kx::platform::hasDescriptorExtension(path.c_str()));
}

std::string plural(int n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

nlohmann::json modelJson(const ModelSummary& m) {
  return {{"file", utf8OrLatin1(m.file)},
          {"name", latin1ToUtf8(m.name)},
          {"addressField", m.addressField},
          {"addressRange", m.addressRange ? nlohmann::json(*m.addressRange) : nlohmann::json()}};
}

int runCheck(const CheckArgs& args) {
  Findings findings;
  std::vector<std::string> files;
  std::vector<ModelSummary> models;
  const int read = guarded([&] {
    for (const std::string& given : args.paths) {
      const std::string path = tidyPath(given);
      if (path.empty()) throw InputError("an empty path names no file or directory");
      if (meantAsDirectory(given)) {
        std::vector<std::string> checked = checkDirectory(path, findings, &models);
        files.insert(files.end(), checked.begin(), checked.end());
      } else {
        checkFile(path, findings, &models);
        files.push_back(path);
      }
    }
    return kExitOk;
  });
  if (read != kExitOk) return read;
  const int errors = findings.count(Severity::error);
  const int warnings = findings.count(Severity::warning);
  if (args.json) {
    nlohmann::json list = nlohmann::json::array();
    for (const Finding& f : findings.list()) list.push_back(findingJson(f));
    nlohmann::json names = nlohmann::json::array();
    for (const std::string& f : files) names.push_back(utf8OrLatin1(f));
    nlohmann::json summaries = nlohmann::json::array();
    for (const ModelSummary& m : models) summaries.push_back(modelJson(m));
    nlohmann::json report = {{"files", names},
                             {"findings", list},
                             {"models", summaries},
                             {"errors", errors},
                             {"warnings", warnings}};
    std::cout << report.dump(2) << "\n";
  } else {
    for (const Finding& f : findings.list()) std::cout << formatFinding(f) << "\n";
    for (const ModelSummary& m : models) std::cout << formatModelSummary(m) << "\n";
    std::cout << plural(errors, "error") << ", " << plural(warnings, "warning") << " in "
              << plural(static_cast<int>(files.size()), "file") << "\n";
  }
  std::cout.flush();
  return errors > 0 || (args.werror && warnings > 0) ? kExitFailed : kExitOk;
}

}  // namespace

void addCheckCommands(CLI::App& app, int& exitCode) {
  auto args = std::make_shared<CheckArgs>();
  CLI::App* check = app.add_subcommand(
      "check",
      "Find descriptor faults that the driver would never report: sources (.yaml), "
      "binaries (.kxd) and descriptor directories");
  check->add_option("PATH", args->paths, "descriptor source, binary or directory")->required();
  check->add_flag("--werror", args->werror, "warnings make the check fail too");
  check->add_flag("--json", args->json, "print the findings as JSON");
  check->callback([&exitCode, args] { exitCode = runCheck(*args); });
}

}  // namespace kxd
