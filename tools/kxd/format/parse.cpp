// The document level of the source format: the top mapping, the records
// list, each item's kind key and header form, and the checks that concern
// the order of items or the framing of their payloads.
#include "format/parse.h"

#include "format/encode.h"
#include "format/parse_kinds.h"
#include "format/source_error.h"
#include "format/yaml_document.h"

namespace kxd {

namespace {

const std::initializer_list<const char*> kItemKeys = {
    "name",        "settings", "command",  "template", "value",     "address",
    "ptzTemplate", "panAxis",  "tiltAxis", "zoomAxis", "interface", "presets",
    "aux",         "element",  "raw",      "tail",     "header"};

RecordBody parseBody(const ParseContext& ctx, const std::string& kind, const YAML::Node& v) {
  if (kind == "name") return ModelName{readText(ctx, v, "name")};
  if (kind == "settings") return parseSettings(ctx, v);
  if (kind == "command") return parseCommand(ctx, v);
  if (kind == "template") return parseTemplate(ctx, v);
  if (kind == "value") return parseValueField(ctx, v);
  if (kind == "address") return parseAddressField(ctx, v);
  if (kind == "ptzTemplate") return PtzTemplate{readHex(ctx, v, "ptzTemplate")};
  if (kind == "panAxis") return parseAxisField(ctx, v, 0);
  if (kind == "tiltAxis") return parseAxisField(ctx, v, 1);
  if (kind == "zoomAxis") return parseAxisField(ctx, v, 2);
  if (kind == "interface") return Interface{readText(ctx, v, "interface")};
  if (kind == "presets")
    return PresetCount{static_cast<int>(readNumber(ctx, v, "presets", 0, 65535))};
  if (kind == "aux") return AuxText{readText(ctx, v, "aux")};
  if (kind == "element") return parseElement(ctx, v);
  if (kind == "tail") return Tail{readHex(ctx, v, "tail")};
  MapReader m(ctx, v, "raw", {"tag", "hex"});
  Raw r;
  r.tag = static_cast<int>(readNumber(ctx, m.required("tag"), m.name("tag"), 0, 255));
  r.payload = readHex(ctx, m.required("hex"), m.name("hex"));
  return r;
}

// The kinds, for messages.
std::string kindList() {
  std::string s;
  for (const char* k : kItemKeys)
    if (std::string(k) != "header") s += (s.empty() ? "" : ", ") + std::string(k);
  return s;
}

Record parseItem(const ParseContext& ctx, const YAML::Node& item) {
  if (!item.IsMap())
    ctx.fail(item, "a record is a mapping from its kind to its fields, such as '- presets: 64'");
  for (auto it = item.begin(); it != item.end(); ++it) {
    YAML::Node key = it->first;
    bool known = false;
    for (const char* k : kItemKeys) known = known || (key.IsScalar() && key.Scalar() == k);
    if (!known)
      ctx.fail(key, "'" + (key.IsScalar() ? key.Scalar() : std::string("?")) +
                        "' is not a record kind; the kinds are " + kindList());
  }
  MapReader m(ctx, item, "record", kItemKeys);
  std::string kind;
  for (const char* k : kItemKeys) {
    if (std::string(k) == "header" || !m.has(k)) continue;
    if (!kind.empty())
      ctx.fail(item, "one record per list item: this one has both '" + kind + "' and '" + k + "'");
    kind = k;
  }
  if (kind.empty()) ctx.fail(item, "this item names no record kind");
  Record r;
  r.pos = {item.Mark().line, item.Mark().column};
  YAML::Node value = m.required(kind);
  r.body = parseBody(ctx, kind, value);
  if (value.IsMap()) {
    for (auto it = value.begin(); it != value.end(); ++it)
      r.fields.push_back({it->first.Scalar(), {it->second.Mark().line, it->second.Mark().column}});
  }
  if (m.has("header")) {
    if (kind == "tail")
      ctx.fail(m.required("header"), "a tail is bytes, not a record: it has no header");
    r.header = readWord(ctx, m.required("header"), "header", {{"short", 1}, {"long", 2}}) == 1
                   ? HeaderForm::shortForm
                   : HeaderForm::longForm;
  }
  if (kind != "tail") {
    std::string problem = framingProblem(encodeBody(r.body).payload.size(), r.header);
    if (!problem.empty()) ctx.fail(item, kind + ": " + problem);
  }
  return r;
}

}  // namespace

Records parseSource(const std::string& text, const ParseContext& ctx) {
  YAML::Node doc = loadSingleDocument(text, ctx);
  try {
    MapReader top(ctx, doc, "the source", {"records"});
    YAML::Node list = top.required("records");
    if (!list.IsSequence()) ctx.fail(list, "records must be a list, one item per record");
    Records out;
    for (const YAML::Node& item : list) {
      if (!out.empty() && std::holds_alternative<Tail>(out.back().body))
        ctx.fail(item, "a tail holds the bytes after the last record: it must be the last item");
      out.push_back(parseItem(ctx, item));
    }
    return out;
  } catch (const YAML::Exception& e) {
    ctx.fail(e.mark, e.msg);  // yaml-cpp's own faults, such as bad conversions
  }
}

}  // namespace kxd
