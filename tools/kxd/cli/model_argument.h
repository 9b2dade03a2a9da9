// How every command that opens a driver instance names its descriptor
// directory and its model: DIR, then MODEL, the word after it (kxd exec DIR
// MODEL CODE), or --model MODEL, its alias, anywhere on the line; with
// --model every word after DIR is the command's own (kxd exec DIR CODE
// --model MODEL). DIR may be left out (kxd exec MODEL CODE): a first word
// that names no directory is the model, and the installed descriptors are
// used (installed_descriptors.h). The model is named as findModel takes
// it: its name, its UTF-8 spelling or its file's name without .kxd.
#ifndef KXD_CLI_MODEL_ARGUMENT_H
#define KXD_CLI_MODEL_ARGUMENT_H

#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <vector>

namespace kxd {

// One positional word of a command, after its model.
struct Word {
  const char* name;  // "CODE"
  const char* help;
  bool required = true;
};

class ModelArgument {
 public:
  // Declares DIR, MODEL, then words, as positionals of command, and
  // --model; the help says where a left-out DIR leads. modelRequired
  // false: a command that may run without a model (serve, and onvif with
  // --config).
  static std::shared_ptr<ModelArgument> add(CLI::App* command, std::vector<Word> words,
                                            bool modelRequired = true);

  // After parsing, before the command runs: sorts the words out. Throws a
  // CLI::ParseError (exit code 2) for a model named twice or not at all,
  // a required word missing, or a word too many; and, when DIR is left out
  // and directoryNeeded (not for onvif's --config), when no descriptors
  // are installed.
  void resolve(bool directoryNeeded = true);

  // DIR as given, else the installed descriptors; "" when neither was
  // needed.
  const std::string& directory() const { return directory_; }
  bool directoryGiven() const { return directoryGiven_; }
  // "" when no model is named.
  const std::string& model() const { return model_; }
  bool has(std::size_t word) const { return !words_[word].empty(); }
  const std::string& word(std::size_t i) const { return words_[i]; }
  // The word as a whole number that fits an int; CLI::ValidationError
  // naming it otherwise.
  int number(std::size_t word) const;
  // As number, or fallback when the word was not given.
  int number(std::size_t word, int fallback) const;

 private:
  std::vector<Word> names_;
  bool modelRequired_ = true;
  std::vector<std::string> slots_;  // DIR, MODEL, then the words, as CLI11 filled them
  std::vector<CLI::Option*> slotOptions_;
  std::string option_;
  CLI::Option* modelOption_ = nullptr;
  std::string directory_;
  bool directoryGiven_ = false;
  std::string model_;
  std::vector<std::string> words_;  // as the command takes them
};

// kxd's help formatter: MODEL and the required words show as required
// ("[DIR] MODEL CODE [ARG]"), which CLI11 takes as optional, since a
// left-out DIR and --model shift them. Subcommands added after it is set
// inherit it.
std::shared_ptr<CLI::Formatter> helpFormatter();

}  // namespace kxd

#endif
