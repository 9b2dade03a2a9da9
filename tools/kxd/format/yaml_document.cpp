// yaml-cpp 0.7's LoadAll can loop for ever, collecting empty documents, on
// some broken input (a lone ","). So the document is loaded with Load, which
// reads one, and a second pass counts documents, asking for two at most.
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
    ctx.fail(e.mark, e.msg);
  }
}

}  // namespace kxd
