// JSON texts and replies of the API. Texts are dumped with invalid UTF-8
// replaced, so a descriptor's odd byte never fails a reply.
#ifndef KXD_SERVE_JSON_REPLY_H
#define KXD_SERVE_JSON_REPLY_H

#include <nlohmann/json.hpp>
#include <string>

#include "http/message.h"
#include "serve/line.h"

namespace kxd::serve {

inline std::string jsonText(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

inline void sendJson(http::Response& res, int status, const nlohmann::json& value) {
  res.status = status;
  res.set(jsonText(value), "application/json");
}

inline void sendError(http::Response& res, int status, const std::string& message) {
  sendJson(res, status, nlohmann::json{{"error", message}});
}

// {state: "none"|"up"|"down"|"reconnecting", reason}: the reason is empty
// unless the line is down or reconnecting after a failure.
inline nlohmann::json lineStateJson(const LineState& state) {
  return {{"state", lineStateName(state.kind)}, {"reason", state.reason}};
}

}  // namespace kxd::serve

#endif
