// The descriptor format subcommands: compile, decompile, dump.
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/registry.h"
#include "format/files.h"

namespace kxd {

void addFormatCommands(CLI::App& app, int& exitCode) {
  // The option values live as long as the command line, which outlives parsing.
  auto source = std::make_shared<std::string>();
  auto output = std::make_shared<std::string>();
  auto input = std::make_shared<std::string>();

  CLI::App* compile =
      app.add_subcommand("compile", "Compile a descriptor source (YAML) into a .kxd file");
  compile->add_option("SOURCE", *source, "descriptor source, YAML")->required();
  compile
      ->add_option("-o,--output", *output, "the .kxd file to write (replaced whole, or not at all)")
      ->required();
  // Paths print as the tools print every path: one slash between parts.
  compile->callback(
      [&exitCode, source, output] { exitCode = runCompile(tidyPath(*source), tidyPath(*output)); });

  CLI::App* decompile =
      app.add_subcommand("decompile", "Write the source of a .kxd file to standard output");
  decompile->add_option("INPUT", *input, "descriptor file")->required();
  decompile->callback([&exitCode, input] { exitCode = runDecompile(tidyPath(*input)); });

  CLI::App* dump = app.add_subcommand("dump", "List the records of a .kxd file, one line each");
  dump->add_option("INPUT", *input, "descriptor file")->required();
  dump->callback([&exitCode, input] { exitCode = runDump(tidyPath(*input)); });
}

}  // namespace kxd
