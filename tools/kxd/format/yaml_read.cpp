// Checked reads of YAML nodes.
#include "format/yaml_read.h"

#include "format/number.h"
#include "format/source_error.h"
#include "format/text.h"

namespace kxd {

namespace {

// Plain scalars carry the tag "?", quoted ones "!"; anything else was
// written with an explicit YAML tag, which the format does not use.
bool isPlain(const YAML::Node& n) {
  return n.Tag() == "?";
}
bool isQuoted(const YAML::Node& n) {
  return n.Tag() == "!";
}

void requireScalar(const ParseContext& ctx, const YAML::Node& node, const std::string& what,
                   const std::string& expected) {
  if (!node.IsScalar()) ctx.fail(node, what + " must be " + expected);
  if (!isPlain(node) && !isQuoted(node))
    ctx.fail(node, what + ": explicit YAML tags such as '" + node.Tag() + "' are not used");
}

}  // namespace

void ParseContext::fail(const YAML::Mark& at, const std::string& message) const {
  throw SourceError(fileName, at.line, at.column, message);
}

void ParseContext::fail(const YAML::Node& at, const std::string& message) const {
  fail(at.Mark(), message);
}

std::int64_t readNumber(const ParseContext& ctx, const YAML::Node& node, const std::string& what,
                        std::int64_t min, std::int64_t max) {
  const std::string range = std::to_string(min) + " to " + std::to_string(max);
  requireScalar(ctx, node, what, "a number from " + range);
  if (!isPlain(node)) ctx.fail(node, what + " must be a number, not a quoted string");
  std::optional<std::int64_t> v = parseNumber(node.Scalar());
  if (!v)
    ctx.fail(node, what +
                       " must be a number (decimal, or hex after 0x, with an optional sign), "
                       "not '" +
                       node.Scalar() + "'");
  if (*v < min || *v > max)
    ctx.fail(node, what + " must be from " + range + ", not " + node.Scalar());
  return *v;
}

int readWord(const ParseContext& ctx, const YAML::Node& node, const std::string& what,
             std::initializer_list<NamedValue> words, int min, int max) {
  std::string choices;
  for (const NamedValue& w : words) choices += (choices.empty() ? "" : ", ") + std::string(w.name);
  if (min <= max)
    choices += " or a number from " + std::to_string(min) + " to " + std::to_string(max);
  requireScalar(ctx, node, what, "one of " + choices);
  if (isPlain(node)) {
    for (const NamedValue& w : words)
      if (node.Scalar() == w.name) return w.value;
    if (min <= max && parseNumber(node.Scalar()))
      return static_cast<int>(readNumber(ctx, node, what, min, max));
  }
  ctx.fail(node, what + " must be one of " + choices + ", not '" + node.Scalar() + "'");
}

bool readBool(const ParseContext& ctx, const YAML::Node& node, const std::string& what) {
  requireScalar(ctx, node, what, "true or false");
  if (isPlain(node) && node.Scalar() == "true") return true;
  if (isPlain(node) && node.Scalar() == "false") return false;
  ctx.fail(node, what + " must be true or false, not '" + node.Scalar() + "'");
}

Bytes readHex(const ParseContext& ctx, const YAML::Node& node, const std::string& what) {
  requireScalar(ctx, node, what, "a quoted hex string such as \"FF 01\"");
  if (!isQuoted(node))
    ctx.fail(node, what + " must be a quoted hex string such as \"FF 01\", not the bare value '" +
                       node.Scalar() + "'");
  std::string error;
  std::optional<Bytes> bytes = parseHex(node.Scalar(), &error);
  if (!bytes) ctx.fail(node, what + ": " + error);
  return *bytes;
}

Bytes readText(const ParseContext& ctx, const YAML::Node& node, const std::string& what) {
  requireScalar(ctx, node, what, "a text");
  std::string error;
  std::optional<Bytes> bytes = textToBytes(node.Scalar(), &error);
  if (!bytes) ctx.fail(node, what + ": " + error);
  return *bytes;
}

std::string readString(const ParseContext& ctx, const YAML::Node& node, const std::string& what) {
  requireScalar(ctx, node, what, "a text");
  return node.Scalar();
}

std::pair<int, int> readPair(const ParseContext& ctx, const YAML::Node& node,
                             const std::string& what, int min, int max) {
  if (!node.IsSequence() || node.size() != 2)
    ctx.fail(node, what + " must be a pair of numbers, like [0, 100]");
  return {static_cast<int>(readNumber(ctx, node[0], what, min, max)),
          static_cast<int>(readNumber(ctx, node[1], what, min, max))};
}

MapReader::MapReader(const ParseContext& ctx, const YAML::Node& node, const std::string& what,
                     std::initializer_list<const char*> keys)
    : ctx_(ctx), node_(node), what_(what) {
  std::string known;
  for (const char* k : keys) known += (known.empty() ? "" : ", ") + std::string(k);
  if (!node.IsMap()) ctx.fail(node, what + " must be a mapping of " + known);
  for (auto it = node.begin(); it != node.end(); ++it) {
    YAML::Node key = it->first;  // a copy: the iterator hands out a temporary
    if (!key.IsScalar() || !isPlain(key)) ctx.fail(key, what + ": keys are plain words");
    std::string k = key.Scalar();
    bool allowed = false;
    for (const char* a : keys) allowed = allowed || k == a;
    if (!allowed) ctx.fail(key, what + " has no field '" + k + "'; its fields are " + known);
    if (has(k)) ctx.fail(key, what + ": '" + k + "' appears twice");
    entries_.emplace_back(k, it->second);
  }
}

bool MapReader::has(const std::string& key) const {
  for (const auto& e : entries_)
    if (e.first == key) return true;
  return false;
}

YAML::Node MapReader::required(const std::string& key) const {
  for (const auto& e : entries_)
    if (e.first == key) return e.second;
  ctx_.fail(node_, what_ + " needs '" + key + "'");
}

YAML::Node MapReader::optional(const std::string& key) const {
  for (const auto& e : entries_)
    if (e.first == key) return e.second;
  return YAML::Node();
}

}  // namespace kxd
