// Sorting out DIR, MODEL and --model: positionals are taken as strings,
// shifted by one when the first names no directory (DIR left out) and by
// one when --model named the model, so that every spelling gives the
// command the same words.
#include "cli/model_argument.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "cli/installed_descriptors.h"

namespace kxd {

namespace {

const char* const kDirectoryHelp =
    "descriptor directory (left out: the installed descriptors, below)";

const char* const kModelHelp =
    "the model: its name as kxd models lists it, its UTF-8 spelling, or a descriptor file's "
    "name without .kxd (that file's first model); --model MODEL says the same";

// "CODE ...", for messages and help.
std::string wordsText(const std::vector<Word>& words) {
  if (words.empty()) return "none";
  return std::string(words[0].name) + (words.size() > 1 ? " ..." : "");
}

// What the help says beside a word that must be given, one way or the other.
const char* const kRequiredText = "TEXT REQUIRED";

class Formatter : public CLI::Formatter {
 public:
  std::string make_option_usage(const CLI::Option* opt) const override {
    if (opt->get_option_text() == kRequiredText) return make_option_name(opt, true);
    return CLI::Formatter::make_option_usage(opt);
  }
};

}  // namespace

std::shared_ptr<CLI::Formatter> helpFormatter() {
  return std::make_shared<Formatter>();
}

std::shared_ptr<ModelArgument> ModelArgument::add(CLI::App* command, std::vector<Word> words,
                                                  bool modelRequired) {
  auto a = std::make_shared<ModelArgument>();
  a->names_ = std::move(words);
  a->modelRequired_ = modelRequired;
  // Sized once: CLI11 keeps a pointer to each slot.
  a->slots_.resize(a->names_.size() + 2);
  a->slotOptions_.push_back(command->add_option("DIR", a->slots_[0], kDirectoryHelp));
  a->slotOptions_.push_back(command->add_option("MODEL", a->slots_[1], kModelHelp));
  if (modelRequired) a->slotOptions_.back()->option_text(kRequiredText);
  for (std::size_t i = 0; i < a->names_.size(); ++i) {
    a->slotOptions_.push_back(
        command->add_option(a->names_[i].name, a->slots_[i + 2], a->names_[i].help));
    if (a->names_[i].required) a->slotOptions_.back()->option_text(kRequiredText);
  }
  std::string help = "the model, as MODEL names it (an alias)";
  if (!a->names_.empty()) help += "; then the words after DIR are " + wordsText(a->names_);
  a->modelOption_ = command->add_option("--model", a->option_, help);
  explainInstalledDescriptors(command);
  return a;
}

void ModelArgument::resolve(bool directoryNeeded) {
  std::vector<std::string> given;
  for (std::size_t i = 0; i < slots_.size(); ++i)
    if (slotOptions_[i]->count() > 0) given.push_back(slots_[i]);
  directoryGiven_ = !given.empty() && namesDirectory(given.front());
  if (directoryGiven_) {
    directory_ = given.front();
    given.erase(given.begin());
  }
  const bool byOption = modelOption_->count() > 0;
  if (byOption) {
    if (given.size() > names_.size())
      throw CLI::ValidationError(
          "--model", names_.empty()
                         ? "names the model, and '" + given.back() + "' names it again"
                         : "names the model already: the words after DIR are " + wordsText(names_) +
                               ", and '" + given.back() + "' is one too many");
    model_ = option_;
  } else if (!given.empty()) {
    model_ = given.front();
    given.erase(given.begin());
  }
  if (model_.empty() && modelRequired_) throw CLI::RequiredError("MODEL (or --model)");
  // With DIR left out, CLI11 had a slot more for the words.
  if (given.size() > names_.size())
    throw CLI::ExtrasError(std::vector<std::string>(given.begin() + names_.size(), given.end()));
  words_.assign(names_.size(), "");
  for (std::size_t i = 0; i < given.size(); ++i) words_[i] = given[i];
  for (std::size_t i = 0; i < names_.size(); ++i)
    if (names_[i].required && words_[i].empty()) throw CLI::RequiredError(names_[i].name);
  if (!directoryGiven_ && directoryNeeded) directory_ = installedDescriptors();
}

int ModelArgument::number(std::size_t word) const {
  const std::string& s = words_[word];
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  if (s.empty() || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX)
    throw CLI::ValidationError(names_[word].name, "must be a whole number, not '" + s + "'");
  return static_cast<int>(v);
}

int ModelArgument::number(std::size_t word, int fallback) const {
  return has(word) ? number(word) : fallback;
}

}  // namespace kxd
