// Checks of frame lengths against the driver's buffers (128 bytes for
// commands, 64 for moves), of frames that are empty and so never sent, and
// of parametrised commands that lack their template or value field.
#include "check/checks.h"
#include "descriptor/address_field.h"
#include "descriptor/command_classes.h"
#include "encoding/command.h"
#include "encoding/ptz.h"

namespace kxd {

namespace {

bool isNumbered(int tag) {
  return kx::commandClassOf(tag) == kx::CommandClass::kNumbered;
}

bool isFixed(int tag) {
  return kx::commandClassOf(tag) == kx::CommandClass::kFixed;
}

bool isSpeed(int tag) {
  return kx::commandClassOf(tag) == kx::CommandClass::kSpeed;
}

bool isMoveSpeed(int tag) {
  return tag >= kx::kPanSpeedTag && tag <= kx::kZoomSpeedTag;
}

bool isFirstOfTag(const Subject& s, const SubjectRecord& r) {
  return kx::findRecord(s.store(), r.tag(), 0).offset == r.record.offset;
}

}  // namespace

void checkFrameLengths(const Subject& s, Findings& out) {
  const std::uint32_t commandLimit = kx::kCommandFrameCapacity;
  const std::uint32_t moveLimit = kx::kPtzFrameCapacity;
  for (const SubjectRecord& r : s.records()) {
    const int tag = r.tag();
    const std::uint32_t n = r.record.payloadLength;
    if (isNumbered(tag) || isFixed(tag) || kx::isTemplateTag(tag)) {
      if (n > commandLimit)
        out.error(s.at(r, "frame"), "frame-too-long",
                  "frame of " + bytesCount(n) +
                      ": the driver cuts command frames to their first 128 bytes");
    } else if (isSpeed(tag) && n > 0) {
      if (n - 1 > commandLimit)
        out.error(s.at(r, "frame"), "frame-too-long",
                  "frame of " + bytesCount(n - 1) +
                      ": the driver cuts command frames to their first 128 bytes");
      if (isMoveSpeed(tag) && n - 1 > moveLimit)
        out.error(s.at(r, "frame"), "move-frame-too-long",
                  "frame of " + bytesCount(n - 1) +
                      ": the driver cuts move frames to their first 64 bytes");
    } else if (tag == kx::kFrameTemplateTag && n > moveLimit && isFirstOfTag(s, r)) {
      out.error(s.at(r), "move-frame-too-long",
                "frame template of " + bytesCount(n) +
                    ": a move frame holds at most 64 bytes, so the driver refuses every move "
                    "built from the template");
    }
  }
}

void checkEmptyFrames(const Subject& s, Findings& out) {
  for (const SubjectRecord& r : s.records()) {
    const int tag = r.tag();
    const std::uint32_t n = r.record.payloadLength;
    if ((isNumbered(tag) || (isFixed(tag) && isFirstOfTag(s, r))) && n == 0)
      out.warning(s.at(r), "empty-frame",
                  "empty frame: the driver sends nothing for command " + std::to_string(tag) +
                      (isNumbered(tag) ? " with this record's argument" : "") + " (result -1)");
    else if (isSpeed(tag) && n == 1)
      out.warning(s.at(r), "empty-frame",
                  "speed record of speed " +
                      std::to_string(static_cast<std::int8_t>(r.payload().at(0))) +
                      " has no frame after its speed byte: the driver sends nothing for it");
    else if (tag == kx::kFrameTemplateTag && n == 0 && isFirstOfTag(s, r))
      out.warning(s.at(r), "empty-frame",
                  "empty frame template: the driver sends nothing for moves built from it");
    else if (kx::isTemplateTag(tag) && !isNumbered(tag) && n == 0 && isFirstOfTag(s, r))
      out.warning(s.at(r), "empty-frame",
                  "empty template: the driver sends nothing for command " +
                      std::to_string(kx::parametrisedCodeOfTemplate(tag)) + " (result -1)");
  }
}

void checkTemplatePairs(const Subject& s, Findings& out) {
  for (int code = kx::kFirstParametrisedCode; code <= kx::kLastParametrisedCode; ++code) {
    const int templateTag = kx::templateTagOf(code);
    kx::DescriptorRecord field = kx::findRecord(s.store(), code, 0);
    kx::DescriptorRecord tmpl = kx::findRecord(s.store(), templateTag, 0);
    const std::string command = "command " + std::to_string(code);
    // Tag 64 is also the address field, which needs no template.
    if (field && !tmpl && code != kx::kAddressFieldTag)
      out.warning(s.at(field), "no-template",
                  "value field of " + command + " without its template (tag " +
                      std::to_string(templateTag) + "): the driver does not serve " + command);
    // The first records of tags 101 to 104 are numbered commands as well.
    if (tmpl && !field && !isNumbered(templateTag))
      out.warning(s.at(tmpl), "no-value-field",
                  "template of " + command + " without its value field (tag " +
                      std::to_string(code) + "): the driver does not serve " + command);
  }
}

}  // namespace kxd
