// The JSON API over the driver's entry points. Instances are named by the
// server's number, models as the command line names them (matched against
// the catalogue only) and icons by index: nothing in a request names a path.
#include <climits>
#include <nlohmann/json.hpp>

#include "format/text.h"
#include "http/router.h"
#include "instance/host_codes.h"
#include "serve/image_type.h"
#include "serve/json_reply.h"
#include "serve/server.h"

namespace kxd::serve {

namespace {

using nlohmann::json;

constexpr std::size_t kTextLimit = 256;

std::optional<int> parseInt(const std::string& text) {
  if (text.empty() || text.size() > 11) return std::nullopt;
  std::size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  for (std::size_t k = i; k < text.size(); ++k)
    if (text[k] < '0' || text[k] > '9') return std::nullopt;
  long long value = std::stoll(text);
  if (value < INT_MIN || value > INT_MAX) return std::nullopt;
  return static_cast<int>(value);
}

// The request's JSON object, or nothing with the reply already made.
std::optional<json> readBody(const http::Request& req, http::Response& res) {
  if (req.header("Content-Type").rfind("application/json", 0) != 0) {
    sendError(res, 415, "the body must be application/json");
    return std::nullopt;
  }
  json body = json::parse(req.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    sendError(res, 400, "the body must be a JSON object");
    return std::nullopt;
  }
  return body;
}

// An integer member that fits an int; absent gives fallback, or fails when
// there is none.
bool intMember(const json& body, const char* name, std::optional<int> fallback, int* out,
               http::Response& res) {
  auto it = body.find(name);
  if (it == body.end()) {
    if (fallback) {
      *out = *fallback;
      return true;
    }
    sendError(res, 400, std::string(name) + " is required");
    return false;
  }
  if (!it->is_number_integer() ||
      (it->is_number_unsigned() &&
       it->get<unsigned long long>() > static_cast<unsigned>(INT_MAX))) {
    sendError(res, 400, std::string(name) + " must be a 32-bit integer");
    return false;
  }
  long long v = it->get<long long>();
  if (v < INT_MIN || v > INT_MAX) {
    sendError(res, 400, std::string(name) + " must be a 32-bit integer");
    return false;
  }
  *out = static_cast<int>(v);
  return true;
}

// A text member in the driver's single-byte form, without zero bytes.
bool textMember(const json& body, const char* name, std::optional<std::string> fallback,
                std::string* out, http::Response& res) {
  auto it = body.find(name);
  if (it == body.end() && fallback) {
    *out = *fallback;
    return true;
  }
  std::optional<std::string> bytes;
  if (it != body.end() && it->is_string()) bytes = utf8ToLatin1(it->get<std::string>());
  if (!bytes || bytes->size() > kTextLimit || bytes->find('\0') != std::string::npos) {
    sendError(res, 400,
              std::string(name) + " must be a text of at most 256 Latin-1 characters, no NUL");
    return false;
  }
  *out = *bytes;
  return true;
}

// The address field as the page shows it: the range the model carries, the
// address the driver was given and, when the driver refuses it, why.
json addressJson(const InstanceInfo& info) {
  const auto& range = info.traits.addressRange;
  return {{"range", range ? json(std::to_string(range->first) + "-" + std::to_string(range->second))
                          : json(nullptr)},
          {"first", range ? json(range->first) : json(nullptr)},
          {"last", range ? json(range->second) : json(nullptr)},
          {"value", info.address ? json(*info.address) : json(nullptr)},
          {"problem", info.addressProblem.empty() ? json(nullptr) : json(info.addressProblem)}};
}

// What the page needs beside the document: see InstanceTraits.
json instanceJson(const InstanceInfo& info) {
  json radio = json::object();
  for (const auto& [command, group] : info.traits.radioGroups)
    radio[std::to_string(command)] = group;
  return {{"instance", info.id},
          {"model", latin1ToUtf8(info.model)},
          {"interface",
           {{"type", latin1ToUtf8(info.interfaceType)},
            {"settings", latin1ToUtf8(info.interfaceSettings)}}},
          {"address", addressJson(info)},
          {"zoom", info.traits.zoom},
          {"radioGroups", radio}};
}

// The host guide's codes that the page sends, by what they do: the page
// keeps no list of its own.
json hostCodesJson() {
  return {{"focusSpeed", kFocusSpeedCode},
          {"irisSpeed", kIrisSpeedCode},
          {"zoomSpeed", kZoomSpeedCode},
          {"stop", kStopCode},
          {"home", kHomeCode},
          {"goToPreset", kGoToPresetCode},
          {"setPreset", kSetPresetCode},
          {"clearPreset", kClearPresetCode}};
}

json callReply(const CallRecord& r) {
  json frames = json::array();
  for (const CallRecord::Frame& f : r.frames) frames.push_back({{"hex", f.hex}, {"line", f.line}});
  json values = json::array();
  for (const auto& v : r.values)
    values.push_back({{"element", latin1ToUtf8(v.first)}, {"value", latin1ToUtf8(v.second)}});
  return {{"result", r.result}, {"frames", frames}, {"values", values}};
}

// A call's answer: 200 when every frame went out (or was only logged);
// 503 with error naming the first frame that did not and why: the line
// was down or not open, refused the frame, did not keep up or failed the
// write. Such a frame is not kept for later.
void sendCall(http::Response& res, const CallRecord& r, const json& more = json::object()) {
  json reply = callReply(r);
  reply.update(more);
  const CallRecord::Frame* lost = r.unwritten();
  if (lost) reply["error"] = "frame " + lost->hex + " not written: " + lost->line;
  sendJson(res, lost ? 503 : 200, reply);
}

}  // namespace

// GET  /api/models[?rescan=1]           the models of the directory, the line,
//                                        the host guide's codes the page sends
// POST /api/instances                    {model, address?} -> the instance, reused
// GET  /api/instances/N/document         the instance and its capability document
// POST /api/instances/N/execute          {code, argument?, client?}  kxdll_execute
// POST /api/instances/N/move             {pan?, tilt?, zoom?, client?}  kxdll_movePtz
// POST /api/instances/N/event            {element, value?}       kxdll_handleEvent
// POST /api/instances/N/address          {address}   kxdll_handleEvent "address"
// GET  /api/icon/INDEX?instance=N        kxdll_getIcon's bytes
// Calls answer {result, frames: [{hex, line}], values: [{element, value}]}:
// 200 when every frame went out (line "written", or "logged" on line none),
// 503 with error beside them when one did not (line says why, each frame).
// An instance is {instance, model, interface, address: {range, first, last,
// value, problem}, zoom, radioGroups}. An address the model cannot carry is
// refused by /address (400, the instance keeps its address); at creation it
// goes to the driver, which then sends nothing, and address.problem says why.
// A zoom speed command (code 21) that names a client is watched like a move.
void Server::api() {
  // The instance named by the path's first number, or nothing with a 404.
  auto instanceOf = [this](const http::Request& req,
                           http::Response& res) -> std::optional<InstanceInfo> {
    std::optional<int> id = parseInt(req.matches[1]);
    std::optional<InstanceInfo> info = id ? host_.instance(*id) : std::nullopt;
    if (!info) sendError(res, 404, "no such instance");
    return info;
  };

  router_->get("/api/models", [this](const http::Request& req, http::Response& res) {
    json models = json::array();
    for (const std::string& m : host_.models(req.param("rescan") == "1"))
      models.push_back(latin1ToUtf8(m));
    sendJson(res, 200,
             {{"directory", options_.directory},
              {"models", models},
              {"line", line_.describe()},
              {"lineState", lineStateJson(line_.state())},
              {"model", options_.model ? json(latin1ToUtf8(*options_.model)) : json(nullptr)},
              {"address", options_.address ? json(*options_.address) : json(nullptr)},
              {"codes", hostCodesJson()}});
  });

  router_->post("/api/instances", [this](const http::Request& req, http::Response& res) {
    std::optional<json> body = readBody(req, res);
    std::string model;
    if (!body || !textMember(*body, "model", std::nullopt, &model, res)) return;
    std::optional<int> address;
    if (body->contains("address")) {
      int a = 0;
      if (!intMember(*body, "address", std::nullopt, &a, res)) return;
      address = a;
    }
    DriverHost::CreateError why;
    bool reused = false;
    std::optional<InstanceInfo> info = host_.create(model, address, &why, &reused);
    if (!info) {
      if (why == DriverHost::CreateError::UnknownModel)
        return sendError(res, 404, "no such model in the directory");
      if (why == DriverHost::CreateError::Limit)
        return sendError(res, 503, "instance limit reached (driver instances are never freed)");
      return sendError(res, 500, "the driver created no instance");
    }
    json reply = instanceJson(*info);
    reply["reused"] = reused;
    sendJson(res, reused ? 200 : 201, reply);
  });

  router_->get(R"(/api/instances/(\d+)/document)",
               [instanceOf](const http::Request& req, http::Response& res) {
                 std::optional<InstanceInfo> info = instanceOf(req, res);
                 if (!info) return;
                 json reply = instanceJson(*info);
                 reply["document"] = latin1ToUtf8(info->document);
                 sendJson(res, 200, reply);
               });

  router_->post(R"(/api/instances/(\d+)/execute)",
                [this, instanceOf](const http::Request& req, http::Response& res) {
                  std::optional<InstanceInfo> info = instanceOf(req, res);
                  std::optional<json> body = info ? readBody(req, res) : std::nullopt;
                  int code = 0, argument = 0;
                  std::string client;
                  if (!body || !intMember(*body, "code", std::nullopt, &code, res) ||
                      !intMember(*body, "argument", 0, &argument, res) ||
                      !textMember(*body, "client", std::string(), &client, res))
                    return;
                  CallRecord r = host_.execute(info->id, code, argument);
                  if (code == kZoomSpeedCode && body->contains("client"))
                    moves_.note(client, info->id, MoveWatch::Channel::ZoomCommand, argument != 0,
                                MoveWatch::Clock::now());
                  sendCall(res, r);
                });

  router_->post(R"(/api/instances/(\d+)/move)", [this, instanceOf](const http::Request& req,
                                                                   http::Response& res) {
    std::optional<InstanceInfo> info = instanceOf(req, res);
    std::optional<json> body = info ? readBody(req, res) : std::nullopt;
    int pan = 0, tilt = 0, zoom = 0;
    std::string client;
    if (!body || !intMember(*body, "pan", 0, &pan, res) ||
        !intMember(*body, "tilt", 0, &tilt, res) || !intMember(*body, "zoom", 0, &zoom, res) ||
        !textMember(*body, "client", std::string(), &client, res))
      return;
    std::string cause =
        "move " + std::to_string(pan) + " " + std::to_string(tilt) + " " + std::to_string(zoom);
    CallRecord r = host_.move(info->id, pan, tilt, zoom, cause);
    moves_.note(client, info->id, MoveWatch::Channel::Move, pan != 0 || tilt != 0 || zoom != 0,
                MoveWatch::Clock::now());
    sendCall(res, r);
  });

  router_->post(R"(/api/instances/(\d+)/event)",
                [this, instanceOf](const http::Request& req, http::Response& res) {
                  std::optional<InstanceInfo> info = instanceOf(req, res);
                  std::optional<json> body = info ? readBody(req, res) : std::nullopt;
                  std::string element, value;
                  if (!body || !textMember(*body, "element", std::nullopt, &element, res) ||
                      !textMember(*body, "value", std::string(), &value, res))
                    return;
                  sendCall(res, host_.event(info->id, element, value));
                });

  router_->post(R"(/api/instances/(\d+)/address)",
                [this, instanceOf](const http::Request& req, http::Response& res) {
                  std::optional<InstanceInfo> info = instanceOf(req, res);
                  std::optional<json> body = info ? readBody(req, res) : std::nullopt;
                  int address = 0;
                  if (!body || !intMember(*body, "address", std::nullopt, &address, res)) return;
                  std::string refused;
                  CallRecord r = host_.setAddress(info->id, address, &refused);
                  std::optional<InstanceInfo> now = host_.instance(info->id);
                  json state = addressJson(now ? *now : *info);
                  if (!refused.empty())
                    return sendJson(res, 400, {{"error", refused}, {"address", state}});
                  sendCall(res, r, {{"address", state}});
                });

  router_->get(R"(/api/icon/(-?\d+))", [this](const http::Request& req, http::Response& res) {
    std::optional<int> index = parseInt(req.matches[1]);
    std::optional<int> id = parseInt(req.param("instance"));
    if (!index || !id) return sendError(res, 400, "an icon index and ?instance=N are required");
    if (!host_.instance(*id)) return sendError(res, 404, "no such instance");
    std::optional<std::string> bytes = host_.icon(*id, *index);
    if (!bytes) return sendError(res, 404, "no element for that index");
    res.set(*bytes, sniffImageType(*bytes));
  });
}

}  // namespace kxd::serve
