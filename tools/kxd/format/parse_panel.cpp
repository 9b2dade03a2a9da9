// Parsing element records: position, kind, flags, and the text or image
// bytes after them; image files are read from beside the source.
#include <stdexcept>
#include <tuple>

#include "format/element_file.h"
#include "format/parse_kinds.h"

namespace kxd {

namespace {

Bytes readImageFile(const ParseContext& ctx, const YAML::Node& node) {
  const std::string name = readString(ctx, node, "element: file");
  try {
    return readElementFile(ctx.baseDir, name);
  } catch (const std::runtime_error& e) {
    ctx.fail(node, "element: file '" + name + "': " + e.what());
  }
}

}  // namespace

Element parseElement(const ParseContext& ctx, const YAML::Node& value) {
  MapReader m(ctx, value, "element",
              {"pos", "kind", "group", "tiles", "softkey", "text", "image", "file"});
  Element e;
  std::tie(e.x, e.y) = readPair(ctx, m.required("pos"), m.name("pos"), 0, 255);
  constexpr int kRadio = -1;
  e.kind = readWord(
      ctx, m.required("kind"), m.name("kind"),
      {{"image", 0}, {"button", 1}, {"indexed", 17}, {"check", 23}, {"radio", kRadio}}, 0, 255);
  if (e.kind == kRadio && !m.has("group"))
    ctx.fail(m.required("kind"), "element: kind radio needs 'group', 1 to 8");
  if (e.kind == kRadio)
    e.kind = 23 + static_cast<int>(readNumber(ctx, m.required("group"), m.name("group"), 1, 8));
  else if (m.has("group"))
    ctx.fail(m.required("group"), "element: only kind radio takes a group");
  if (m.has("tiles"))
    e.tilesCode = readWord(ctx, m.required("tiles"), m.name("tiles"),
                           {{"0", 0}, {"2", 1}, {"4", 2}, {"8", 3}});
  if (m.has("softkey")) e.softkey = readBool(ctx, m.required("softkey"), m.name("softkey"));
  int contents = m.has("text") + m.has("image") + m.has("file");
  if (contents > 1) ctx.fail(m.node(), "element: give at most one of text, image and file");
  if (m.has("text")) {
    e.content = Element::Content::text;
    e.bytes = readText(ctx, m.required("text"), m.name("text"));
  } else if (m.has("image")) {
    e.content = Element::Content::image;
    e.bytes = readHex(ctx, m.required("image"), m.name("image"));
  } else if (m.has("file")) {
    e.content = Element::Content::image;
    e.bytes = readImageFile(ctx, m.required("file"));
  }
  return e;
}

}  // namespace kxd
