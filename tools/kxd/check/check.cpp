// Running the check table over one subject, over files by their kind, and
// over a descriptor directory with the model names that its catalogue lists.
#include "check/check.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <tuple>

#include "check/checks.h"
#include "descriptor/catalogue.h"
#include "format/decode.h"
#include "format/files.h"
#include "format/source_error.h"
#include "platform/names.h"

namespace kxd {

namespace {

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string baseName(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A model name as the catalogue reads it, and where it stands.
struct ClaimedName {
  std::string name;
  Location at;
};

// The names of the head run of tag-0 records, as the model list shows them.
std::vector<ClaimedName> headNames(const Subject& s) {
  std::vector<ClaimedName> names;
  for (const SubjectRecord& r : s.records()) {
    if (r.tag() != 0) break;
    const Bytes text = toBytes(textOf(r.payload()));
    names.push_back({std::string(text.begin(), text.end()), s.at(r)});
  }
  return names;
}

std::string shownName(const std::string& name) {
  const Bytes bytes(name.begin(), name.end());
  return shown(kx::ByteView(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
}

void reportDuplicates(const std::vector<std::pair<std::string, std::vector<ClaimedName>>>& files,
                      Findings& out) {
  std::map<std::string, std::string> firstFile;
  for (const auto& [file, names] : files) {
    for (const ClaimedName& n : names) {
      auto [it, added] = firstFile.emplace(n.name, file);
      if (added || it->second == file) continue;
      out.error(n.at, "duplicate-name",
                "model name '" + shownName(n.name) + "' is also in " + baseName(it->second) +
                    ", which the model list shows first: the driver never loads this file for it");
    }
  }
}

}  // namespace

void checkSubject(const Subject& s, Findings& out) {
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

void checkSourceText(const std::string& text, const ParseContext& ctx, Findings& out) {
  try {
    checkSubject(Subject::fromSource(text, ctx), out);
  } catch (const SourceError& e) {
    out.error(Location{ctx.fileName, e.line(), e.column(), -1}, "source", e.message());
  }
}

bool isSourceName(const std::string& path) {
  return endsWith(path, ".yaml") || endsWith(path, ".yml");
}

void checkFile(const std::string& path, Findings& out) {
  Bytes bytes = readWholeFile(path);
  if (isSourceName(path)) {
    checkSourceText(std::string(bytes.begin(), bytes.end()), {path, directoryOf(path)}, out);
  } else {
    checkSubject(Subject::fromBinary(path, std::move(bytes)), out);
  }
}

std::vector<std::string> checkDirectory(const std::string& dir, Findings& out) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) throw std::runtime_error(dir + ": " + ec.message());
  std::vector<std::string> names;
  for (const fs::directory_entry& e : it) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file(ec) &&
        (kx::platform::hasDescriptorExtension(name.c_str()) || isSourceName(name)))
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> files;
  for (const std::string& n : names) {
    files.push_back(dir + "/" + n);
    checkFile(files.back(), out);
  }

  // Binaries: the driver's own catalogue of the directory, in its order.
  std::vector<std::pair<std::string, std::vector<ClaimedName>>> binaries;
  kx::scanCatalogue(dir.c_str());
  const kx::ModelCatalogue* catalogue = kx::currentCatalogue();
  std::vector<ClaimedName> places;
  for (std::int32_t i = 0; catalogue != nullptr && i < catalogue->count; ++i) {
    const std::string path = catalogue->descriptorPaths[i];
    if (binaries.empty() || binaries.back().first != path) {
      binaries.emplace_back(path, std::vector<ClaimedName>());
      places = headNames(Subject::fromBinary(path, readWholeFile(path)));
    }
    std::vector<ClaimedName>& claimed = binaries.back().second;
    const std::size_t k = claimed.size();
    claimed.push_back(
        {catalogue->modelNames[i], k < places.size() ? places[k].at : Location{path, 0, 0, -1}});
  }
  reportDuplicates(binaries, out);

  // Sources: in the order of the files they compile to.
  std::vector<std::pair<std::string, std::vector<ClaimedName>>> sources;
  for (const std::string& n : names) {
    if (!isSourceName(n)) continue;
    const std::string path = dir + "/" + n;
    Bytes text = readWholeFile(path);
    try {
      Subject s = Subject::fromSource(std::string(text.begin(), text.end()), {path, dir});
      sources.emplace_back(path, headNames(s));
    } catch (const SourceError&) {
      // reported by checkFile
    }
  }
  auto compiled = [](const std::string& path) {
    std::string stem = baseName(path);
    return stem.substr(0, stem.rfind('.')) + ".kxd";
  };
  std::stable_sort(sources.begin(), sources.end(), [&](const auto& a, const auto& b) {
    return compiled(a.first) < compiled(b.first);
  });
  reportDuplicates(sources, out);
  return files;
}

}  // namespace kxd
