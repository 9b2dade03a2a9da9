// Running the check table over one subject, over files by their kind, and
// over a descriptor directory with the model names that its catalogue lists.
#include "check/check.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "check/checks.h"
#include "descriptor/catalogue.h"
#include "format/decode.h"
#include "format/directory.h"
#include "format/files.h"
#include "format/source_error.h"
#include "platform/names.h"

namespace kxd {

namespace {

// Runs the check table over a subject built from source text or from a binary, and looks for model
// names that several files of a directory claim. checkDirectory first sends each listed file
// through checkFile, which leads to checkSubject, then reads the files again for their names:
// binaries through the driver's catalogue, sources by compiling them. Both lists go to
// reportDuplicates separately, so a source and the binary made from it do not clash. Findings and
// summaries gather in the caller's out and models.
bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string shownName(const std::string& name) {
  const Bytes bytes(name.begin(), name.end());
  return shown(kx::ByteView(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
}

// The order of files decides which one gets the error, so callers must pass them in the order the
// driver would use. If a.kxd and b.kxd both claim X, the error is placed in b.kxd and names a.kxd;
// a third file claiming X is also measured against a.kxd.
void reportDuplicates(const std::vector<std::pair<std::string, std::vector<NamedModel>>>& files,
                      Findings& out) {
  std::map<std::string, std::string> firstFile;
  for (const auto& [file, names] : files) {
    for (const NamedModel& n : names) {
      auto [it, added] = firstFile.emplace(n.name, file);
      // emplace leaves an existing entry alone, so it->second stays the first file. A name
      // repeated within that same file is passed over here.
      if (added || it->second == file) continue;
      out.error(n.at, "duplicate-name",
                "model name '" + shownName(n.name) + "' is also in " + baseNameOf(it->second) +
                    ", which the model list shows first: the driver never loads this file for it");
    }
  }
}

}  // namespace

void checkSubject(const Subject& s, Findings& out) {
  // Gathered apart from out so that the sort moves only this subject's findings; those already
  // there from earlier files keep their places.
  Findings found;
  for (const CheckEntry& c : checkTable()) c.run(s, found);
  // In file order, as an author reads them; the table's order among equals.
  std::vector<Finding> list = found.list();
  auto place = [](const Finding& f) {
    return std::make_tuple(f.location.line, f.location.column, f.location.offset);
  };
  std::stable_sort(list.begin(), list.end(),
                   [&](const Finding& a, const Finding& b) { return place(a) < place(b); });
  for (Finding& f : list) out.add(std::move(f));
}

void checkSourceText(const std::string& text, const ParseContext& ctx, Findings& out,
                     std::vector<ModelSummary>* models) {
  try {
    const Subject s = Subject::fromSource(text, ctx);
    checkSubject(s, out);
    if (models != nullptr) summariseModels(s, *models);
  } catch (const SourceError& e) {
    // Text that does not compile never reaches summariseModels, so it adds this finding but no
    // summary. Exceptions of other types go on to the caller.
    out.error(Location{ctx.fileName, e.line(), e.column(), -1}, "source", e.message());
  }
}

bool isSourceName(const std::string& path) {
  return endsWith(path, ".yaml") || endsWith(path, ".yml");
}

void checkFile(const std::string& path, Findings& out, std::vector<ModelSummary>* models) {
  Bytes bytes = readWholeFile(path);
  if (isSourceName(path)) {
    checkSourceText(std::string(bytes.begin(), bytes.end()), {path, directoryOf(path)}, out,
                    models);
  } else {
    const Subject s = Subject::fromBinary(path, std::move(bytes));
    checkSubject(s, out);
    if (models != nullptr) summariseModels(s, *models);
  }
}

std::vector<std::string> checkDirectory(const std::string& dir, Findings& out,
                                        std::vector<ModelSummary>* models) {
  namespace fs = std::filesystem;
  if (std::optional<std::string> problem = descriptorDirectoryProblem(dir))
    throw std::runtime_error(*problem);
  std::error_code ec;
  fs::directory_iterator it(fileSystemPath(dir), ec);
  if (ec) throw std::runtime_error(dir + ": " + ec.message());
  std::vector<std::string> names;
  for (const fs::directory_entry& e : it) {
    const std::string name = pathText(e.path().filename());
    // With ec given, a failed type query counts as false instead of throwing, so such an entry is
    // skipped, as is a subdirectory named x.kxd.
    if (e.is_regular_file(ec) &&
        (kx::platform::hasDescriptorExtension(name.c_str()) || isSourceName(name)))
      names.push_back(name);
  }
  // Directory iteration has no specified order; sorting makes the findings come out the same on
  // each run.
  std::sort(names.begin(), names.end());
  std::vector<std::string> files;
  for (const std::string& n : names) {
    files.push_back(joinPath(dir, n));
    checkFile(files.back(), out, models);
  }

  // Binaries: the driver's own catalogue of the directory, in its order.
  std::vector<std::pair<std::string, std::vector<NamedModel>>> binaries;
  kx::scanCatalogue(libraryPath(dir).c_str());
  // The scan's result is fetched separately, so this must follow scanCatalogue. A null catalogue
  // is treated as one without models.
  const kx::ModelCatalogue* catalogue = kx::currentCatalogue();
  std::vector<NamedModel> places;
  for (std::int32_t i = 0; catalogue != nullptr && i < catalogue->count; ++i) {
    // The library joins the directory and the name with a slash of its own;
    // the file is named as the listing above names it.
    const std::string path =
        joinPath(dir, baseNameOf(fromLibraryPath(catalogue->descriptorPaths[i])));
    // Catalogue entries of one file are expected side by side: the file is read once, when the
    // path changes, and places then serves all its entries.
    if (binaries.empty() || binaries.back().first != path) {
      binaries.emplace_back(path, std::vector<NamedModel>());
      places = modelNamesOf(Subject::fromBinary(path, readWholeFile(path)));
    }
    std::vector<NamedModel>& claimed = binaries.back().second;
    // The k-th catalogue name of a file is paired with the k-th name that modelNamesOf found. If
    // the catalogue has more names than that, the rest get a location that gives only the file.
    const std::size_t k = claimed.size();
    claimed.push_back(
        {catalogue->modelNames[i], k < places.size() ? places[k].at : Location{path, 0, 0, -1}});
  }
  reportDuplicates(binaries, out);

  // Sources: in the order of the files they compile to.
  std::vector<std::pair<std::string, std::vector<NamedModel>>> sources;
  for (const std::string& n : names) {
    if (!isSourceName(n)) continue;
    const std::string path = joinPath(dir, n);
    Bytes text = readWholeFile(path);
    try {
      Subject s = Subject::fromSource(std::string(text.begin(), text.end()), {path, dir});
      sources.emplace_back(path, modelNamesOf(s));
    } catch (const SourceError&) {
      // reported by checkFile
    }
  }
  auto compiled = [](const std::string& path) {
    // The suffix can change the order: a.x.yaml sorts before a.yaml, but a.kxd sorts before
    // a.x.kxd. The stable sort keeps a.yaml ahead of a.yml, which both become a.kxd.
    std::string stem = baseNameOf(path);
    return stem.substr(0, stem.rfind('.')) + ".kxd";
  };
  std::stable_sort(sources.begin(), sources.end(), [&](const auto& a, const auto& b) {
    return compiled(a.first) < compiled(b.first);
  });
  reportDuplicates(sources, out);
  return files;
}

}  // namespace kxd
