// The model table as kxd models --table prints it: a Markdown page with a
// short heading and one row per model, or the same facts as JSON with
// typed fields. docs/models.md is the page for the shipped samples.
#ifndef KXD_MODELS_MODEL_TABLE_H
#define KXD_MODELS_MODEL_TABLE_H

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "models/model_facts.h"

namespace kxd {

// directory as the command line named it (tidied): the heading says which
// command made the page.
std::string modelTableMarkdown(const std::string& directory, const std::vector<ModelFacts>& models);

// {"directory", "models": [{"model", "file", "interface", "addresses",
// "presets", "moves", "codes"}]}; texts in UTF-8, absent facts null.
nlohmann::json modelTableJson(const std::string& directory, const std::vector<ModelFacts>& models);

}  // namespace kxd

#endif
