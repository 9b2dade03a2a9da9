// yaml-cpp 0.7's LoadAll can loop for ever, collecting empty documents, on
// some broken input (a lone ","). So the document is loaded with Load, which
// reads one, and a second pass counts documents, asking for two at most.
// A tab that indents a line is named as such, whatever yaml-cpp calls it.
#include "format/yaml_document.h"

#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/eventhandler.h>

#include <sstream>
#include <vector>

#include "format/source_error.h"

namespace kxd {

namespace {

// Notes where documents start and ignores everything else.
class DocumentStarts : public YAML::EventHandler {
 public:
  std::vector<YAML::Mark> starts;

  void OnDocumentStart(const YAML::Mark& mark) override { starts.push_back(mark); }
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
  void OnAlias(const YAML::Mark&, YAML::anchor_t) override {}
  void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t,
                const std::string&) override {}
  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                       YAML::EmitterStyle::value) override {}
  void OnSequenceEnd() override {}
  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                  YAML::EmitterStyle::value) override {}
  void OnMapEnd() override {}
};

// The first tab among the blanks that open line (0-based), or -1. Beyond
// them tabs are fine (between a key and its value, before a comment).
int indentingTab(const std::string& text, int line) {
  std::size_t start = 0;
  for (int n = 0; n < line; ++n) {
    start = text.find('\n', start);
    if (start == std::string::npos) return -1;
    ++start;
  }
  for (std::size_t i = start; i < text.size() && (text[i] == ' ' || text[i] == '\t'); ++i)
    if (text[i] == '\t') return static_cast<int>(i - start);
  return -1;
}

// yaml-cpp's words for a tab in the indentation name the token it expected
// ("illegal block entry", "end of map not found"), and its mark is that of
// the token, on the tab's line or the next: the tab is named instead.
[[noreturn]] void failAt(const ParseContext& ctx, const std::string& text, const YAML::Mark& mark,
                         const std::string& message) {
  for (int line : {mark.line, mark.line - 1}) {
    if (line < 0) continue;
    const int column = indentingTab(text, line);
    if (column >= 0)
      throw SourceError(ctx.fileName, line, column,
                        "tabs are not allowed for indentation: indent with spaces");
  }
  ctx.fail(mark, message);
}

}  // namespace

YAML::Node loadSingleDocument(const std::string& text, const ParseContext& ctx) {
  try {
    YAML::Node doc = YAML::Load(text);
    if (doc.IsNull()) throw SourceError(ctx.fileName, -1, -1, "the source holds no 'records:'");
    std::istringstream in(text);
    YAML::Parser parser(in);
    DocumentStarts documents;
    if (parser.HandleNextDocument(documents) && parser.HandleNextDocument(documents))
      ctx.fail(documents.starts.back(), "a source holds one YAML document, not more");
    return doc;
  } catch (const YAML::DeepRecursion& e) {
    ctx.fail(e.mark, "the YAML nests too deeply");  // yaml-cpp says only "bad file"
  } catch (const YAML::Exception& e) {
    failAt(ctx, text, e.mark, e.msg);
  }
}

}  // namespace kxd
