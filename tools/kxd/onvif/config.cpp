#include "onvif/config.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace kxd::onvif {

namespace {

std::string where(const std::string& path, const YAML::Node& node) {
  const YAML::Mark m = node.Mark();
  if (m.line < 0) return path;
  return path + ":" + std::to_string(m.line + 1) + ":" + std::to_string(m.column + 1);
}

struct Bad {
  std::string message;
};

template <typename T>
T scalar(const std::string& path, const YAML::Node& node, const char* key, const char* what) {
  if (!node.IsScalar()) throw Bad{where(path, node) + ": " + key + " must be " + what};
  try {
    return node.as<T>();
  } catch (const YAML::Exception&) {
    throw Bad{where(path, node) + ": " + key + " must be " + what + ", not '" + node.Scalar() +
              "'"};
  }
}

// A whole number from 1 to most.
std::size_t count(const std::string& path, const YAML::Node& node, const char* key,
                  std::size_t most) {
  const std::string what = "a whole number from 1 to " + std::to_string(most);
  long long n = scalar<long long>(path, node, key, what.c_str());
  if (n < 1 || static_cast<unsigned long long>(n) > most)
    throw Bad{where(path, node) + ": " + key + " must be " + what};
  return static_cast<std::size_t>(n);
}

void checkKeys(const std::string& path, const YAML::Node& map, const std::set<std::string>& known) {
  for (const auto& entry : map) {
    const std::string key = entry.first.Scalar();
    if (known.count(key) == 0) {
      std::string list;
      for (const std::string& k : known) list += (list.empty() ? "" : ", ") + k;
      throw Bad{where(path, entry.first) + ": unknown key '" + key + "' (known: " + list + ")"};
    }
  }
}

CameraConfig readCamera(const std::string& path, const YAML::Node& node) {
  if (!node.IsMap()) throw Bad{where(path, node) + ": each camera is a map of keys"};
  checkKeys(path, node,
            {"name", "directory", "model", "address", "line", "port", "stream", "snapshot"});
  CameraConfig c;
  if (node["name"]) c.name = scalar<std::string>(path, node["name"], "name", "a text");
  if (node["directory"])
    c.directory = scalar<std::string>(path, node["directory"], "directory", "a path");
  if (node["model"]) c.model = scalar<std::string>(path, node["model"], "model", "a model name");
  if (node["address"])
    c.address = scalar<std::int32_t>(path, node["address"], "address", "a whole number");
  if (node["line"]) c.line = scalar<std::string>(path, node["line"], "line", "a line");
  if (node["port"]) {
    c.port = scalar<int>(path, node["port"], "port", "a port number 0 to 65535");
    if (c.port < 0 || c.port > 65535)
      throw Bad{where(path, node["port"]) + ": port must be 0 to 65535"};
  }
  if (node["stream"]) c.stream = scalar<std::string>(path, node["stream"], "stream", "a URI");
  if (node["snapshot"])
    c.snapshot = scalar<std::string>(path, node["snapshot"], "snapshot", "a URI");
  // A relative directory is relative to the configuration file.
  if (!c.directory.empty() && std::filesystem::path(c.directory).is_relative())
    c.directory = (std::filesystem::path(path).parent_path() / c.directory).lexically_normal();
  return c;
}

}  // namespace

std::string cameraName(const CameraConfig& c) {
  if (!c.name.empty()) return c.name;
  return c.model + (c.address ? " " + std::to_string(*c.address) : "");
}

std::optional<OnvifConfig> readConfigFile(const std::string& path, std::string* error) {
  YAML::Node root;
  try {
    root = YAML::LoadFile(path);
  } catch (const YAML::BadFile&) {
    *error = path + ": cannot be read";
    return std::nullopt;
  } catch (const YAML::Exception& e) {
    *error = path + ":" + std::to_string(e.mark.line + 1) + ":" +
             std::to_string(e.mark.column + 1) + ": " + e.msg;
    return std::nullopt;
  }
  try {
    if (!root.IsMap()) throw Bad{path + ": the configuration is a map with a 'cameras' list"};
    checkKeys(path, root,
              {"cameras", "user", "password-file", "state", "listen", "discovery", "baud",
               "framing", "connections", "connections-per-peer", "requests-per-second", "site-id"});
    OnvifConfig config;
    const std::filesystem::path dir = std::filesystem::path(path).parent_path();
    if (root["user"]) config.user = scalar<std::string>(path, root["user"], "user", "a name");
    if (root["password-file"]) {
      config.passwordFile =
          scalar<std::string>(path, root["password-file"], "password-file", "a path");
      if (std::filesystem::path(config.passwordFile).is_relative())
        config.passwordFile = (dir / config.passwordFile).lexically_normal();
    }
    // Presets are kept beside the configuration unless it says otherwise.
    config.stateFile = (dir / "onvif-state.json").lexically_normal();
    if (root["state"]) {
      config.stateFile = scalar<std::string>(path, root["state"], "state", "a path");
      if (std::filesystem::path(config.stateFile).is_relative())
        config.stateFile = (dir / config.stateFile).lexically_normal();
    }
    if (root["listen"])
      config.listen = scalar<std::string>(path, root["listen"], "listen", "an address");
    if (root["discovery"])
      config.discovery = scalar<bool>(path, root["discovery"], "discovery", "true or false");
    if (root["site-id"]) {
      const char* what = "a short text (1 to 64 printable characters)";
      config.siteId = scalar<std::string>(path, root["site-id"], "site-id", what);
      const bool printable = std::all_of(config.siteId.begin(), config.siteId.end(),
                                         [](char ch) { return ch >= 0x20 && ch < 0x7f; });
      if (config.siteId.empty() || config.siteId.size() > kMaxSiteIdBytes || !printable)
        throw Bad{where(path, root["site-id"]) + ": site-id must be " + what};
    }
    if (root["baud"]) config.baud = scalar<int>(path, root["baud"], "baud", "a baud rate");
    if (root["framing"])
      config.framing = scalar<std::string>(path, root["framing"], "framing", "such as 8N1");
    if (root["connections"])
      config.connections = count(path, root["connections"], "connections", kMaxConnections);
    if (root["connections-per-peer"])
      config.connectionsPerPeer =
          count(path, root["connections-per-peer"], "connections-per-peer", kMaxConnections);
    if (root["requests-per-second"]) {
      const char* what = "a number of requests above 0, at most 10000";
      double rate = scalar<double>(path, root["requests-per-second"], "requests-per-second", what);
      if (!(rate > 0 && rate <= kMaxRequestsPerSecond))
        throw Bad{where(path, root["requests-per-second"]) + ": requests-per-second must be " +
                  what};
      config.requestsPerSecond = rate;
    }
    const YAML::Node cameras = root["cameras"];
    if (!cameras || !cameras.IsSequence())
      throw Bad{path + ": 'cameras' must be a list of cameras"};
    for (const YAML::Node& c : cameras) config.cameras.push_back(readCamera(path, c));
    return config;
  } catch (const Bad& bad) {
    *error = bad.message;
    return std::nullopt;
  }
}

std::string configProblem(const OnvifConfig& config) {
  if (config.cameras.empty()) return "no camera to serve";
  if (config.cameras.size() > kMaxCameras)
    return std::to_string(config.cameras.size()) + " cameras; one process serves at most " +
           std::to_string(kMaxCameras);
  std::set<int> ports;
  std::set<std::string> names;
  for (std::size_t i = 0; i < config.cameras.size(); ++i) {
    const CameraConfig& c = config.cameras[i];
    const std::string which = "camera " + std::to_string(i + 1);
    if (c.directory.empty()) return which + " names no directory";
    if (c.model.empty()) return which + " names no model";
    if (c.port != 0 && !ports.insert(c.port).second)
      return which + ": port " + std::to_string(c.port) + " is taken by another camera";
    if (!c.name.empty() && !names.insert(c.name).second)
      return which + ": the name '" + c.name + "' is used twice";
  }
  if (config.connections && config.connectionsPerPeer &&
      *config.connectionsPerPeer > *config.connections)
    return "connections-per-peer (" + std::to_string(*config.connectionsPerPeer) +
           ") is more than connections (" + std::to_string(*config.connections) + ")";
  if (!config.user.empty() && config.user.find_first_of(":\"\r\n") != std::string::npos)
    return "the user name may not hold ':', '\"' or line breaks";
  return "";
}

}  // namespace kxd::onvif
