// kxd as a host of the driver: every call goes through a table of the public
// entry points, with the tool's own callbacks recording the frames and
// element values that the driver hands back.
#ifndef KXD_HOST_HOST_H
#define KXD_HOST_HOST_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "check/probe.h"
#include "instance/entry_points.h"
#include "instance/model_instance.h"
#include "kxdll/kxdll.h"

namespace kxd {

// What one call did: the driver's result, the frames and element values it
// handed the host in order, and, when asked for, why.
struct CallResult {
  int result = 0;
  std::vector<Effect> effects;
  std::vector<std::string> explanation;
  // Result -1: the one reason nothing was sent.
  std::string cause;
  // A value its field cannot carry: which number the frame carries instead.
  std::string warning;
};

// What is printed (results, frames, element values, the document, icon
// bytes, the model list) comes from the table's driver. What the tool works
// out from an instance's fields (explanations, value warnings, address
// ranges) comes from a reference instance of the linked-in driver, made
// from the same directory, model and parameter text and given every call
// too, so that its state keeps in step; where the table is the linked-in
// driver, the reference is the instance itself and nothing is called twice.
// Every call throws DriverDisagreement when the two give different things.
class Host {
 public:
  // The instance ModelInstance::open makes for model (named as findModel
  // takes it). Throws HostError when the directory cannot be listed, or
  // naming the models it lists when none is named; DriverDisagreement
  // when the two drivers list or make otherwise.
  Host(const EntryPoints& driver, const std::string& dir, const std::string& model,
       const std::string& parameters);
  // Through hostEntryPoints().
  Host(const std::string& dir, const std::string& model, const std::string& parameters);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // The model names of dir as driver lists them; throws HostError when it
  // cannot be listed.
  static std::vector<std::string> models(const std::string& dir,
                                         const EntryPoints& driver = linkedInEntryPoints());

  CallResult execute(int code, int argument, bool explain = false);
  CallResult move(int pan, int tilt, int zoom, bool explain = false);
  // The document; the driver's copy on standard output is kept quiet.
  std::string capabilities();
  CallResult event(const std::string& id, const std::string& value);
  // The "address" event.
  CallResult address(int address);
  // The element's bytes, or nothing when kxdll_getIcon finds no element.
  std::optional<Bytes> icon(int index);

  // Nothing when the model's address field carries address (or frames carry
  // none); else "address 999 is outside Pelco-D's range 0-255".
  std::optional<std::string> addressProblem(std::int64_t address) const;

  // The linked-in driver's instance, in step with the table's: its fields
  // can be read.
  DriverInstance* reference() const { return reference_->instance(); }
  // The model's name as the descriptor holds it, and its file.
  const std::string& model() const { return opened_->modelName(); }
  const std::string& file() const { return opened_->file(); }

 private:
  // Runs call (const EntryPoints&, DriverInstance*) -> result on the
  // instance, and on the reference when that is another; what names the
  // call in the message of a disagreement.
  template <typename Call>
  CallResult call(const std::string& what, Call call);
  // Throws DriverDisagreement: what gives ours from the table's driver,
  // theirs from the linked-in one.
  [[noreturn]] void disagree(const std::string& what, const std::string& ours,
                             const std::string& theirs) const;
  bool twoDrivers() const { return reference_ != opened_.get(); }

  const EntryPoints& driver_;
  Recorder recorder_;
  Recorder referenceRecorder_;
  std::unique_ptr<ModelInstance> opened_;  // the table's
  std::unique_ptr<ModelInstance> own_;     // the linked-in one, when the table is another
  const ModelInstance* reference_ = nullptr;
  DriverInstance* instance_ = nullptr;
};

}  // namespace kxd

#endif
