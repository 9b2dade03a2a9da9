// Checks of the record framing: cut records and trailing bytes, files longer
// than the driver loads, unknown tags, payloads too short for their layout,
// and records that the driver never reads because only a tag's first counts.
#include <cstdio>

#include "check/checks.h"
#include "descriptor/address_field.h"
#include "descriptor/axis_field.h"
#include "descriptor/command_classes.h"
#include "descriptor/settings_record.h"
#include "descriptor/value_field.h"
#include "encoding/ptz.h"
#include "format/tags.h"

namespace kxd {

namespace {

std::string offsetText(std::size_t offset) {
  char s[24];
  std::snprintf(s, sizeof s, "0x%04zX", offset);
  return s;
}

std::string tagText(int tag) {
  return "tag " + std::to_string(tag) + " (" + tagName(tag) + ")";
}

bool isAxisFieldTag(int tag) {
  return tag >= kx::kPanFieldTag && tag <= kx::kZoomFieldTag;
}

// Tags of which the driver reads the first record only: the settings, the
// frame template, the interface, the fixed commands, the axis fields, the
// value fields, the preset count and the templates (those of tags 101 to
// 104 being numbered commands' records too, all of which count).
bool firstOnly(int tag) {
  const kx::CommandClass c = kx::commandClassOf(tag);
  return tag == kx::kSettingsTag || tag == kx::kFrameTemplateTag || tag == 13 ||
         c == kx::CommandClass::kFixed || isAxisFieldTag(tag) ||
         c == kx::CommandClass::kParametrised || tag == 86 ||
         (kx::isTemplateTag(tag) && c != kx::CommandClass::kNumbered);
}

std::string shortPayload(const kx::DescriptorRecord& r) {
  const int tag = r.tag();
  const kx::ByteView p = r.payload();
  const std::size_t n = p.size();
  if (tag == kx::kSettingsTag && n < kx::kSettingsLength)
    return "settings record of " + bytesCount(n) +
           ": the settings take 5 (checksum range, reserved, checksum mode, reserved, value "
           "flags); the driver reads the missing ones as 0";
  if (tag == 10 && n < 4)
    return "element record of " + bytesCount(n) +
           ": an element takes at least 4 (position, flags, kind); the panel shows nothing for "
           "it, but it still counts in the element numbers";
  if (kx::commandClassOf(tag) == kx::CommandClass::kSpeed && n == 0)
    return "speed record without its speed byte: the driver never picks it";
  if (isAxisFieldTag(tag) && kx::axisFieldLength(r) > n) {
    static const char* const axes[] = {"pan", "tilt", "zoom"};
    const char* axis = axes[tag - kx::kPanFieldTag];
    return std::string(axis) + " field of " + bytesCount(n) + ": its layout needs " +
           std::to_string(kx::axisFieldLength(r)) +
           " (16 plus its mask and direction bytes); the "
           "driver leaves the " +
           axis + " axis out of every move";
  }
  if (tag == kx::kAddressFieldTag && !kx::readAddressField(r).hasSpan)
    return "address field of " + bytesCount(n) +
           ": it takes at least 2 (the span); the driver makes no address mask, and command 64 "
           "writes no value";
  if (kx::commandClassOf(tag) == kx::CommandClass::kParametrised && !kx::readValueField(r).hasMask)
    return "value field of " + bytesCount(n) +
           ": a value field takes at least 2 (one-based flag and frame bit); command " +
           std::to_string(tag) + " writes no value";
  if (tag == 86 && n < 2)
    return "preset count of " + bytesCount(n) +
           ": it takes 2; the driver reads the missing byte as 0";
  return "";
}

}  // namespace

void checkFraming(const Subject& s, Findings& out) {
  const Bytes& b = s.bytes();
  const std::uint32_t size = static_cast<std::uint32_t>(b.size());
  std::uint32_t offset = 0;
  while (offset < size) {
    kx::DescriptorRecord r = kx::recordAt(b.data(), size, offset);
    if (r) {
      offset = r.end();
      continue;
    }
    const kx::RecordFraming f = kx::readFraming(b.data(), size, offset);
    const std::uint32_t left = size - offset;
    const std::string after = "; the driver reads nothing from here on";
    if (!f.headerComplete) {
      out.error(s.atOffset(offset), "trailing-bytes",
                bytesCount(left) + " after the last record form no record: " +
                    (left < 2 ? std::string("a record header needs 2 bytes")
                              : std::string("the long header form needs 4 bytes")) +
                    after);
    } else {
      out.error(s.atOffset(offset), "cut-record",
                "record of " + tagText(f.tag) + " is cut: its header announces " +
                    bytesCount(f.payloadLength) + " of payload, " +
                    std::to_string(left - f.headerSize) + " are there" + after);
    }
    return;
  }
}

void checkFileSize(const Subject& s, Findings& out) {
  const Bytes& b = s.bytes();
  if (b.size() <= kDriverFileLimit) return;
  // The first record that does not end inside the loaded bytes, and how
  // many whole records follow it that the driver never sees.
  const std::uint32_t size = static_cast<std::uint32_t>(b.size());
  std::uint32_t offset = 0;
  std::size_t cutAt = kDriverFileLimit;
  int cutTag = -1, lost = 0;
  while (offset < size) {
    kx::DescriptorRecord r = kx::recordAt(b.data(), size, offset);
    if (!r) break;
    if (r.end() > kDriverFileLimit) {
      if (cutTag < 0) {
        cutAt = offset;
        cutTag = r.tag();
      }
      ++lost;
    }
    offset = r.end();
  }
  std::string what = "the driver loads only the first 65536";
  if (cutTag >= 0)
    what += ": the record of " + tagText(cutTag) + " at " + offsetText(cutAt) +
            (lost > 1 ? " and the " + std::to_string(lost - 1) + " after it are" : " is") +
            " lost or cut";
  out.error(s.atOffset(cutAt), "too-large", "file of " + bytesCount(b.size()) + ": " + what);
}

void checkUnknownTags(const Subject& s, Findings& out) {
  for (const SubjectRecord& r : s.records()) {
    if (std::string(tagName(r.tag())) != "unknown") continue;
    out.warning(s.at(r), "unknown-tag",
                "tag " + std::to_string(r.tag()) +
                    " is not one the driver reads: it steps over this record");
  }
}

void checkShortPayloads(const Subject& s, Findings& out) {
  for (const SubjectRecord& r : s.records()) {
    std::string problem = shortPayload(r.record);
    if (!problem.empty()) out.error(s.at(r), "short-payload", problem);
  }
}

void checkIgnoredRecords(const Subject& s, Findings& out) {
  int seen[256] = {};
  for (const SubjectRecord& r : s.records()) {
    const int tag = r.tag();
    if (!firstOnly(tag) || seen[tag]++ == 0) continue;
    out.warning(s.at(r), "ignored-record",
                "another record of " + tagText(tag) +
                    ": the driver reads only the first one, never this one");
  }
}

}  // namespace kxd
