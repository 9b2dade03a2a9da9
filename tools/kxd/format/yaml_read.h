// Reading checked values out of yaml-cpp nodes: numbers by the source
// grammar, quoted hex strings, texts, flags, and mappings whose keys are
// checked against the keys that a record kind takes. Every failure is a
// SourceError at the offending node.
#ifndef KXD_FORMAT_YAML_READ_H
#define KXD_FORMAT_YAML_READ_H

#include <yaml-cpp/yaml.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "format/bytes.h"

namespace kxd {

struct ParseContext {
  std::string fileName;  // as errors name it
  std::string baseDir;   // image files are read relative to it

  [[noreturn]] void fail(const YAML::Mark& at, const std::string& message) const;
  [[noreturn]] void fail(const YAML::Node& at, const std::string& message) const;
};

struct NamedValue {
  const char* name;
  int value;
};

// what names the value in messages ("settings: first").
std::int64_t readNumber(const ParseContext& ctx, const YAML::Node& node, const std::string& what,
                        std::int64_t min, std::int64_t max);
// One of the words, or (when min <= max) a number from min to max.
int readWord(const ParseContext& ctx, const YAML::Node& node, const std::string& what,
             std::initializer_list<NamedValue> words, int min = 1, int max = 0);
bool readBool(const ParseContext& ctx, const YAML::Node& node, const std::string& what);
Bytes readHex(const ParseContext& ctx, const YAML::Node& node, const std::string& what);
Bytes readText(const ParseContext& ctx, const YAML::Node& node, const std::string& what);
// A plain or quoted scalar's own characters (file names).
std::string readString(const ParseContext& ctx, const YAML::Node& node, const std::string& what);
std::pair<int, int> readPair(const ParseContext& ctx, const YAML::Node& node,
                             const std::string& what, int min, int max);

// A mapping whose keys must be among keys and appear once each.
class MapReader {
 public:
  MapReader(const ParseContext& ctx, const YAML::Node& node, const std::string& what,
            std::initializer_list<const char*> keys);

  bool has(const std::string& key) const;
  // The value of key; a SourceError at the mapping when it is missing.
  YAML::Node required(const std::string& key) const;
  // The value of key, or a null node when it is missing.
  YAML::Node optional(const std::string& key) const;
  // "what: key" for messages.
  std::string name(const std::string& key) const { return what_ + ": " + key; }
  const YAML::Node& node() const { return node_; }
  const ParseContext& context() const { return ctx_; }

 private:
  const ParseContext& ctx_;
  YAML::Node node_;
  std::string what_;
  std::vector<std::pair<std::string, YAML::Node>> entries_;
};

}  // namespace kxd

#endif
