// Which kind of frame each command code is, and the record tags it takes:
// the one table of command classes that the driver and every tool read.
#ifndef KXDLL_DESCRIPTOR_COMMAND_CLASSES_H
#define KXDLL_DESCRIPTOR_COMMAND_CLASSES_H

#include <cstdint>

namespace kx {

enum class CommandClass : std::uint8_t {
  kNone,          // no frame: no record tag serves the code
  kNumbered,      // the record of the code's tag at the argument's position
  kSpeed,         // the speed record nearest the argument; its first byte is the speed
  kFixed,         // the first record of the code's tag, whatever the argument
  kParametrised,  // a template with the argument placed by a value field
};

// Codes by class. Numbered commands 101 to 104 go on past their records as
// parametrised command code - 32 (69 to 72), with their first record's tag
// as that command's template.
constexpr std::int32_t kNumberedCommandTag = 3;
constexpr std::int32_t kFirstNumberedButtonCode = 101;
constexpr std::int32_t kLastNumberedButtonCode = 104;
constexpr std::int32_t kFirstSpeedCode = 16;
constexpr std::int32_t kLastSpeedCode = 31;
constexpr std::int32_t kFirstFixedCode = 32;
constexpr std::int32_t kLastFixedCode = 47;
constexpr std::int32_t kFirstParametrisedCode = 64;
constexpr std::int32_t kLastParametrisedCode = 79;
constexpr std::int32_t kParametrisedCodes = kLastParametrisedCode - kFirstParametrisedCode + 1;
// A parametrised command's template record has the tag code + 32 (96 to
// 111); its value field record has the code's own tag.
constexpr std::int32_t kTemplateTagOffset = 32;
// Past its records a numbered button command is this much lower.
constexpr std::int32_t kNumberedFallbackOffset = 32;

constexpr CommandClass commandClassOf(std::int32_t code) {
  if (code == kNumberedCommandTag ||
      (code >= kFirstNumberedButtonCode && code <= kLastNumberedButtonCode))
    return CommandClass::kNumbered;
  if (code >= kFirstSpeedCode && code <= kLastSpeedCode) return CommandClass::kSpeed;
  if (code >= kFirstFixedCode && code <= kLastFixedCode) return CommandClass::kFixed;
  if (code >= kFirstParametrisedCode && code <= kLastParametrisedCode)
    return CommandClass::kParametrised;
  return CommandClass::kNone;
}

// The parametrised command a numbered command continues as past its
// records, or -1 (command 3 has none).
constexpr std::int32_t parametrisedAfterRecords(std::int32_t code) {
  return code >= kFirstNumberedButtonCode && code <= kLastNumberedButtonCode
             ? code - kNumberedFallbackOffset
             : -1;
}

constexpr std::int32_t templateTagOf(std::int32_t parametrisedCode) {
  return parametrisedCode + kTemplateTagOffset;
}

// Whether tag is a parametrised command's template tag (96 to 111), and
// whose. Tags 101 to 104 are numbered commands' tags as well.
constexpr bool isTemplateTag(std::int32_t tag) {
  return tag >= kTemplateTagOffset &&
         commandClassOf(tag - kTemplateTagOffset) == CommandClass::kParametrised;
}

constexpr std::int32_t parametrisedCodeOfTemplate(std::int32_t templateTag) {
  return templateTag - kTemplateTagOffset;
}

// Whether the code's own records are whole frames, sent as they stand (a
// speed record after its speed byte): the numbered, speed and fixed codes.
constexpr bool sendsRecordFrames(std::int32_t code) {
  const CommandClass c = commandClassOf(code);
  return c == CommandClass::kNumbered || c == CommandClass::kSpeed || c == CommandClass::kFixed;
}

}  // namespace kx

#endif
