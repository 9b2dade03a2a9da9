// The host commands (models, exec, ptz, caps, event, icon, session), each a
// real host of the driver's entry points (kxdll.dll's in kxd.exe), each
// instance opened through kxd_instance; exit code 1 when the driver's call
// failed (result -1, no icon) or kxdll.dll does otherwise than the
// linked-in driver, 2 for usage and input errors (a directory that cannot
// be listed or, for the model table, names no model, a model not in it, an
// address outside the model's range, no kxdll.dll).
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/installed_descriptors.h"
#include "cli/model_argument.h"
#include "cli/registry.h"
#include "driver/leading_number.h"
#include "format/bytes.h"
#include "format/files.h"
#include "host/host.h"
#include "host/output.h"
#include "host/session.h"
#include "models/directory_facts.h"
#include "models/model_table.h"

namespace kxd {

namespace {

// What every command that creates an instance takes.
struct InstanceArgs {
  std::string dir, params;
  std::shared_ptr<ModelArgument> model;
  int address = 0;
  CLI::Option* addressOption = nullptr;
  bool json = false;

  std::optional<int> givenAddress() const {
    return addressOption->count() > 0 ? std::optional<int>(address) : std::nullopt;
  }
  std::string parameters() const {
    const std::optional<int> a = givenAddress();
    return parameterText(params, a ? std::optional<std::int64_t>(*a) : std::nullopt);
  }
};

struct HostArgs : InstanceArgs {
  int code = 0, argument = 0;
  int pan = 0, tilt = 0, zoom = 0;
  std::string id, value;
  int index = 0;
  std::string output, script;
  bool explain = false;
  bool table = false;
};

// DIR, then the model and the command's words (model_argument.h).
CLI::App* instanceCommand(CLI::App& app, const char* name, const char* help, HostArgs& a,
                          std::vector<Word> words) {
  CLI::App* c = app.add_subcommand(name, help);
  a.model = ModelArgument::add(c, std::move(words));
  return c;
}

void instanceOptions(CLI::App* c, HostArgs& a) {
  a.addressOption = c->add_option("--address", a.address,
                                  "device address (a parameter text "
                                  "element, after --params)");
  c->add_option("--params", a.params, "parameter text for kxdll_init");
  c->add_flag("--json", a.json, "print JSON");
}

// The command's callback: its words sorted out (a usage error stops here,
// exit code 2), then take reads them into a, then run runs guarded.
template <typename Take, typename Run>
void onRun(CLI::App* c, int& exitCode, std::shared_ptr<HostArgs> a, Take take, Run run) {
  c->callback([&exitCode, a, take, run] {
    a->model->resolve();
    a->dir = a->model->directory();
    take(*a);
    exitCode = guarded([&] { return run(*a); });
  });
}

// The instance for a, with its --address checked against the model's
// range: an address the field cannot carry would make every call fail.
std::unique_ptr<Host> openHost(const HostArgs& a) {
  auto host = std::make_unique<Host>(a.dir, a.model->model(), a.parameters());
  if (std::optional<int> address = a.givenAddress())
    if (std::optional<std::string> problem = host->addressProblem(*address))
      throw HostError(*problem);
  return host;
}

// The call's output; on standard error why it sent nothing, or which value
// its frame carries instead of the one asked for. call names it: "exec 50 0".
int printCall(const CallResult& r, nlohmann::json head, bool json, const std::string& call) {
  if (json) {
    head.update(callJson(r));
    std::cout << head.dump(2) << "\n";
  } else {
    std::cout << callText(r);
  }
  std::cout.flush();
  if (r.result != 0) std::cerr << "kxd: " << call << " sends nothing: " << r.cause << "\n";
  if (!r.warning.empty()) std::cerr << "kxd: warning: " << r.warning << "\n";
  return r.result == 0 ? kExitOk : kExitFailed;
}

std::string words(std::initializer_list<std::string> w) {
  std::string s;
  for (const std::string& word : w) s += (s.empty() ? "" : " ") + word;
  return s;
}

nlohmann::json head(const char* call, const Host& host) {
  return {{"call", call}, {"model", latin1ToUtf8(host.model())}};
}

// The table needs a model: a directory that names none is a wrong path
// far more often than a real answer.
int runModelTable(const HostArgs& a) {
  const std::string dir = tidyPath(a.dir);
  const std::vector<ModelFacts> facts = readDirectoryFacts(dir);
  if (facts.empty())
    throw HostError(
        utf8OrLatin1(dir) +
        ": no model to list: no file NAME.kxd in it names one (kxd compile makes them)");
  if (a.json)
    std::cout << modelTableJson(dir, facts).dump(2) << "\n";
  else
    std::cout << modelTableMarkdown(dir, facts);
  return kExitOk;
}

// The list comes from the linked-in driver: kxd.exe lists models without
// kxdll.dll.
int runModels(const HostArgs& a) {
  if (a.table) return runModelTable(a);
  std::vector<std::string> names = Host::models(a.dir, linkedInEntryPoints());
  if (a.json) {
    nlohmann::json list = nlohmann::json::array();
    for (const std::string& n : names) list.push_back(latin1ToUtf8(n));
    std::cout
        << nlohmann::json{{"directory", utf8OrLatin1(tidyPath(a.dir))}, {"models", list}}.dump(2)
        << "\n";
  } else {
    for (const std::string& n : names) std::cout << terminalText(n) << "\n";
  }
  return kExitOk;
}

int runExec(const HostArgs& a) {
  std::unique_ptr<Host> host = openHost(a);
  nlohmann::json h = head("exec", *host);
  h["code"] = a.code;
  h["argument"] = a.argument;
  return printCall(host->execute(a.code, a.argument, a.explain), h, a.json,
                   words({"exec", std::to_string(a.code), std::to_string(a.argument)}));
}

int runPtz(const HostArgs& a) {
  std::unique_ptr<Host> host = openHost(a);
  nlohmann::json h = head("ptz", *host);
  h["pan"] = a.pan;
  h["tilt"] = a.tilt;
  h["zoom"] = a.zoom;
  return printCall(
      host->move(a.pan, a.tilt, a.zoom, a.explain), h, a.json,
      words({"ptz", std::to_string(a.pan), std::to_string(a.tilt), std::to_string(a.zoom)}));
}

int runCaps(const HostArgs& a) {
  std::unique_ptr<Host> host = openHost(a);
  const std::string doc = host->capabilities();
  if (a.json) {
    nlohmann::json h = head("caps", *host);
    h["document"] = latin1ToUtf8(doc);
    std::cout << h.dump(2) << "\n";
  } else {
    std::cout << terminalText(doc) << "\n";
  }
  return kExitOk;
}

int runEvent(const HostArgs& a) {
  std::unique_ptr<Host> host = openHost(a);
  if (a.id == "address")
    if (std::optional<std::string> problem =
            host->addressProblem(kx::readLeadingNumber(a.value.c_str())))
      throw HostError(*problem);
  // As a host does: the panel (and with it the radio groups) comes first.
  host->capabilities();
  nlohmann::json h = head("event", *host);
  h["id"] = utf8OrLatin1(a.id);
  h["value"] = utf8OrLatin1(a.value);
  return printCall(host->event(a.id, a.value), h, a.json,
                   words({"event", utf8OrLatin1(a.id), utf8OrLatin1(a.value)}));
}

int runIcon(const HostArgs& a) {
  std::unique_ptr<Host> host = openHost(a);
  std::optional<Bytes> bytes = host->icon(a.index);
  if (!bytes) throw FailedCall("no element for icon index " + std::to_string(a.index));
  if (!a.output.empty()) writeFileAtomically(a.output, *bytes);
  if (a.json) {
    nlohmann::json h = head("icon", *host);
    h["index"] = a.index;
    h["size"] = bytes->size();
    h["bytes"] = formatHex(*bytes);
    if (!a.output.empty()) h["file"] = utf8OrLatin1(a.output);
    std::cout << h.dump(2) << "\n";
  } else if (a.output.empty()) {
    std::cout << formatHex(*bytes) << "\n";
  }
  return kExitOk;
}

int runSessionCommand(const HostArgs& a) {
  std::unique_ptr<Host> host = openHost(a);
  SessionOptions options;
  options.json = a.json;
  options.explain = a.explain;
  if (!a.script.empty() && a.script != "-") {
    std::ifstream in(fileSystemPath(a.script));
    if (!in) {
      std::cerr << a.script << ": cannot read the script\n";
      return kExitUsage;
    }
    options.name = a.script;
    return runSession(*host, in, std::cout, std::cerr, options);
  }
  options.name = "stdin";
  options.interactive = ::isatty(0) != 0;
  return runSession(*host, std::cin, std::cout, std::cerr, options);
}

}  // namespace

void addHostCommands(CLI::App& app, int& exitCode) {
  // Each subcommand has its own arguments: its --address option is its own.
  auto a = std::make_shared<HostArgs>();
  CLI::App* models = app.add_subcommand("models", "List the models of a descriptor directory");
  models->add_option("DIR", a->dir,
                     "descriptor directory (left out: the installed descriptors, below)");
  explainInstalledDescriptors(models, false);
  models->add_flag("--table", a->table,
                   "print each model's interface, address and preset ranges, moves and host "
                   "guide codes as a Markdown table (with --json: as JSON)");
  models->add_flag("--json", a->json, "print JSON");
  models->callback([&exitCode, a, models] {
    if (models->count("DIR") == 0) a->dir = installedDescriptors();
    exitCode = guarded([&] { return runModels(*a); });
  });

  a = std::make_shared<HostArgs>();
  CLI::App* exec =
      instanceCommand(app, "exec", "Run one command through kxdll_execute", *a,
                      {{"CODE", "command code"},
                       {"ARG", "argument (default 0: a fixed command ignores it)", false}});
  exec->add_flag("--explain", a->explain, "say which records were used, or why none was sent");
  instanceOptions(exec, *a);
  onRun(
      exec, exitCode, a,
      [](HostArgs& h) {
        h.code = h.model->number(0);
        h.argument = h.model->number(1, 0);
      },
      runExec);

  a = std::make_shared<HostArgs>();
  CLI::App* ptz =
      instanceCommand(app, "ptz", "Send one move through kxdll_movePtz", *a,
                      {{"PAN", "pan speed"}, {"TILT", "tilt speed"}, {"ZOOM", "zoom speed"}});
  ptz->add_flag("--explain", a->explain, "say which records were used, or why none was sent");
  instanceOptions(ptz, *a);
  onRun(
      ptz, exitCode, a,
      [](HostArgs& h) {
        h.pan = h.model->number(0);
        h.tilt = h.model->number(1);
        h.zoom = h.model->number(2);
      },
      runPtz);

  a = std::make_shared<HostArgs>();
  CLI::App* caps = instanceCommand(app, "caps", "Print the capability document", *a, {});
  instanceOptions(caps, *a);
  onRun(
      caps, exitCode, a, [](HostArgs&) {}, runCaps);

  a = std::make_shared<HostArgs>();
  CLI::App* event = instanceCommand(
      app, "event", "Report a panel event through kxdll_handleEvent, after building the panel", *a,
      {{"ID", "element id from the capability document, or address"},
       {"VALUE", "the element's value (empty: a press)", false}});
  instanceOptions(event, *a);
  onRun(
      event, exitCode, a,
      [](HostArgs& h) {
        h.id = h.model->word(0);
        h.value = h.model->word(1);
      },
      runEvent);

  a = std::make_shared<HostArgs>();
  CLI::App* icon =
      instanceCommand(app, "icon", "Fetch an element's bytes through kxdll_getIcon", *a,
                      {{"INDEX", "element number (1000 and up) or button command number"}});
  icon->add_option("-o,--output", a->output, "file to write the bytes to (else hex is printed)");
  instanceOptions(icon, *a);
  onRun(
      icon, exitCode, a, [](HostArgs& h) { h.index = h.model->number(0); }, runIcon);

  a = std::make_shared<HostArgs>();
  CLI::App* session =
      instanceCommand(app, "session", "Run calls on one instance from a script or standard input",
                      *a, {{"SCRIPT", "script file (default: standard input)", false}});
  session->footer(std::string("Script lines:\n") + kSessionHelp);
  session->add_flag("--explain", a->explain, "explain every exec and ptz");
  instanceOptions(session, *a);
  onRun(
      session, exitCode, a, [](HostArgs& h) { h.script = h.model->word(0); }, runSessionCommand);
}

}  // namespace kxd
