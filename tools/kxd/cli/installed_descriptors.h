// The descriptor directory a command uses when its DIR is left out: the
// installed descriptors, looked for in one fixed order that kxd --help and
// each such command's help state.
#ifndef KXD_CLI_INSTALLED_DESCRIPTORS_H
#define KXD_CLI_INSTALLED_DESCRIPTORS_H

#include <CLI/CLI.hpp>
#include <string>

namespace kxd {

// Set, it names the directory, and no other place is tried.
constexpr const char* kDescriptorsVariable = "KXD_DESCRIPTORS";

// The first of: $KXD_DESCRIPTORS when set; the descriptors of the prefix
// this kxd runs from (share/kxdll/descriptors beside its bin folder, found
// from its own path, so that an installed tree may be moved); those of the
// prefix it was built for. Throws CLI::ValidationError "DIR: ..." (exit
// code 2) naming every place it looked in when none is a directory.
std::string installedDescriptors();

// Whether a command's first word is DIR: a word that names a directory or
// holds a path separator. Any other word is the model, with DIR left out.
bool namesDirectory(const std::string& word);

// The rule, as the help says it; withModel: with how a left-out DIR is
// told from MODEL.
std::string installedDescriptorsHelp(bool withModel);

// Puts the rule below command's help (before a footer of its own).
void explainInstalledDescriptors(CLI::App* command, bool withModel = true);

}  // namespace kxd

#endif
