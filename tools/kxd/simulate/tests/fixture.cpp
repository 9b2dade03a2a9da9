// Compiling test descriptors with the kxd source compiler.
#include "fixture.h"

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "format/compile.h"
#include "format/files.h"
#include "sources.h"

namespace kxsimtest {

StorePtr storeFromSource(const std::string& source) {
  const kxd::Bytes bytes = kxd::compileSource(source, {"fixture.yaml", ""});
  return StorePtr(kx::buildStore(bytes.data(), static_cast<std::int32_t>(bytes.size())));
}

const std::string& fixtureDirectory() {
  struct Directory {
    std::string path;
    Directory() {
      path = (std::filesystem::temp_directory_path() /
              ("kxd-simulate-fixtures-" + std::to_string(getpid())))
                 .string();
      std::filesystem::create_directories(path);
      for (const FixtureSource& f : kFixtureSources)
        kxd::writeFileAtomically(path + "/" + f.stem + ".kxd",
                                 kxd::compileSource(f.source, {std::string(f.stem) + ".yaml", ""}));
    }
    ~Directory() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Directory directory;
  return directory.path;
}

std::unique_ptr<kxd::ModelInstance> openModel(const std::string& directory,
                                              const std::string& model,
                                              std::optional<std::int32_t> address,
                                              const kxd::InstanceCallbacks& callbacks,
                                              std::string* error) {
  try {
    std::unique_ptr<kxd::ModelInstance> m = kxd::ModelInstance::open(
        kxd::linkedInEntryPoints(), directory, model, kxd::parameterText("", address), callbacks);
    if (address) m->requireAddress(*address);
    return m;
  } catch (const kxd::InputError& e) {
    *error = e.what();
    return nullptr;
  }
}

kxd::Bytes hex(const std::string& text) {
  std::string error;
  std::optional<kxd::Bytes> bytes = kxd::parseHex(text, &error);
  if (!bytes) throw std::invalid_argument(text + ": " + error);
  return *bytes;
}

}  // namespace kxsimtest
