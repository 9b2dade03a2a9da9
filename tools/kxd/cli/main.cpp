// kxd: the descriptor toolkit's command line. Subcommands compile a YAML
// descriptor source into a .kxd file, decompile one back into source, and
// dump its records. Exit codes: 0 ok, 1 check failed, 2 usage or input error.
#include <CLI/CLI.hpp>

#include "cli/commands.h"

int main(int argc, char** argv) {
  CLI::App app{"kxd: build and inspect kxdll device descriptors (.kxd files)"};
  app.require_subcommand(1);

  std::string source, output, input;
  CLI::App* compile =
      app.add_subcommand("compile", "Compile a descriptor source (YAML) into a .kxd file");
  compile->add_option("SOURCE", source, "descriptor source, YAML")->required();
  compile
      ->add_option("-o,--output", output, "the .kxd file to write (replaced whole, or not at all)")
      ->required();

  CLI::App* decompile =
      app.add_subcommand("decompile", "Write the source of a .kxd file to standard output");
  decompile->add_option("INPUT", input, "descriptor file")->required();

  CLI::App* dump = app.add_subcommand("dump", "List the records of a .kxd file, one line each");
  dump->add_option("INPUT", input, "descriptor file")->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? kxd::kExitOk : kxd::kExitUsage;
  }
  if (compile->parsed()) return kxd::runCompile(source, output);
  if (decompile->parsed()) return kxd::runDecompile(input);
  return kxd::runDump(input);
}
