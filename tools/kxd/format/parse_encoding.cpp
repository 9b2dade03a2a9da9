// Parsing the records that encode frames: settings, commands, templates,
// value and address fields, and the pan/tilt/zoom axis fields.
#include <tuple>

#include "descriptor/command_classes.h"
#include "format/parse_kinds.h"

namespace kxd {

namespace {

// A frame bit given as "bit: k", or as "byte: b" of a frame of "of: n"
// bytes: the least significant bit of byte b, which is frame bit
// (n - 1 - b) * 8 since frame bits count from the frame's end.
int readBitPosition(const MapReader& m, const char* bitKey, const char* byteKey, int max) {
  const ParseContext& ctx = m.context();
  if (m.has(bitKey) && m.has(byteKey))
    ctx.fail(m.optional(byteKey),
             m.name(byteKey) + ": write either '" + bitKey + "' or '" + byteKey + "', not both");
  if (m.has(bitKey))
    return static_cast<int>(readNumber(ctx, m.required(bitKey), m.name(bitKey), 0, max));
  if (!m.has(byteKey))
    ctx.fail(m.node(),
             m.name(bitKey) + " is missing: give '" + bitKey + "', or '" + byteKey + "' and 'of'");
  if (!m.has("of"))
    ctx.fail(m.optional(byteKey), m.name(byteKey) + " needs 'of', the frame's length in bytes");
  int length = static_cast<int>(readNumber(ctx, m.required("of"), m.name("of"), 1, 8192));
  int byte = static_cast<int>(readNumber(ctx, m.required(byteKey), m.name(byteKey), 0, length - 1));
  int bit = (length - 1 - byte) * 8;
  if (bit > max)
    ctx.fail(m.optional(byteKey),
             m.name(byteKey) + " lies beyond frame bit " + std::to_string(max));
  return bit;
}

// "of" only gives the frame length to byte positions.
void checkOfUsed(const MapReader& m, std::initializer_list<const char*> byteKeys) {
  if (!m.has("of")) return;
  for (const char* k : byteKeys)
    if (m.has(k)) return;
  std::string message = m.name("of") + " is the frame length for a byte position: it goes with '" +
                        *byteKeys.begin() + "'";
  m.context().fail(m.optional("of"), message);
}

bool readFlag(const MapReader& m, const char* key) {
  return m.has(key) && readBool(m.context(), m.required(key), m.name(key));
}

Bytes readBytes(const MapReader& m, const char* key, std::size_t maxSize = 0) {
  if (!m.has(key)) return {};
  Bytes b = readHex(m.context(), m.required(key), m.name(key));
  if (maxSize && b.size() > maxSize)
    m.context().fail(m.required(key), m.name(key) + " holds " + std::to_string(b.size()) +
                                          " bytes; at most " + std::to_string(maxSize) + " fit");
  return b;
}

int readCode(const MapReader& m, int min, int max) {
  return static_cast<int>(readNumber(m.context(), m.required("code"), m.name("code"), min, max));
}

}  // namespace

Settings parseSettings(const ParseContext& ctx, const YAML::Node& value) {
  MapReader m(ctx, value, "settings", {"checksum", "first", "leftOut", "form", "clearBit7", "bcd"});
  Settings s;
  if (m.has("checksum"))
    s.checksumClass = readWord(ctx, m.required("checksum"), m.name("checksum"),
                               {{"none", 0}, {"xor", 1}, {"sum", 2}}, 0, 15);
  if (m.has("first"))
    s.first = static_cast<int>(readNumber(ctx, m.required("first"), m.name("first"), 0, 15));
  if (m.has("leftOut"))
    s.leftOut = static_cast<int>(readNumber(ctx, m.required("leftOut"), m.name("leftOut"), 0, 15));
  if (m.has("form"))
    s.form = readWord(ctx, m.required("form"), m.name("form"),
                      {{"plain", 0}, {"invert", 1}, {"negate", 2}, {"keep", 3}});
  s.clearBit7 = readFlag(m, "clearBit7");
  s.bcd = readFlag(m, "bcd");
  return s;
}

Command parseCommand(const ParseContext& ctx, const YAML::Node& value) {
  MapReader m(ctx, value, "command", {"code", "speed", "frame"});
  Command c;
  c.code = readCode(m, 0, 255);
  if (!kx::sendsRecordFrames(c.code))
    ctx.fail(m.required("code"),
             "command: code must be 3, 16 to 47 or 101 to 104, not " + std::to_string(c.code) +
                 " (parametrised commands 64 to 79 take a template and a value record)");
  if (kx::commandClassOf(c.code) == kx::CommandClass::kSpeed)
    c.speed = static_cast<int>(readNumber(ctx, m.required("speed"), m.name("speed"), -128, 127));
  else if (m.has("speed"))
    ctx.fail(m.required("speed"), "command: only speed commands (codes 16 to 31) have a speed");
  m.required("frame");
  c.frame = readBytes(m, "frame");
  return c;
}

Template parseTemplate(const ParseContext& ctx, const YAML::Node& value) {
  MapReader m(ctx, value, "template", {"code", "frame"});
  Template t;
  t.code = readCode(m, kx::kFirstParametrisedCode, kx::kLastParametrisedCode);
  m.required("frame");
  t.frame = readBytes(m, "frame");
  return t;
}

ValueField parseValueField(const ParseContext& ctx, const YAML::Node& value) {
  MapReader m(ctx, value, "value", {"code", "oneBased", "bit", "byte", "of", "mask"});
  ValueField v;
  v.code = readCode(m, kx::kFirstParametrisedCode, kx::kLastParametrisedCode);
  v.oneBased = readFlag(m, "oneBased");
  v.bit = readBitPosition(m, "bit", "byte", 32767);
  checkOfUsed(m, {"byte"});
  m.required("mask");
  v.mask = readBytes(m, "mask");
  return v;
}

AddressField parseAddressField(const ParseContext& ctx, const YAML::Node& value) {
  MapReader m(ctx, value, "address", {"oneBased", "span", "byte", "mask"});
  AddressField a;
  a.oneBased = readFlag(m, "oneBased");
  if (m.has("span") && m.has("byte"))
    ctx.fail(m.required("byte"), "address: write either 'span' or 'byte', not both");
  if (m.has("byte"))  // the mask covers frame bytes 0 to byte, ending on byte
    a.span =
        -8 * (static_cast<int>(readNumber(ctx, m.required("byte"), m.name("byte"), 0, 255)) + 1);
  else
    a.span = static_cast<int>(readNumber(ctx, m.required("span"), m.name("span"), -2048, 2047));
  m.required("mask");
  a.mask = readBytes(m, "mask");
  return a;
}

AxisField parseAxisField(const ParseContext& ctx, const YAML::Node& value, int axis) {
  static const char* const kinds[] = {"panAxis", "tiltAxis", "zoomAxis"};
  MapReader m(ctx, value, kinds[axis],
              {"input", "output", "bit", "byte", "directionBit", "directionByte", "of", "mask",
               "negative", "stop", "positive"});
  AxisField a;
  a.axis = axis;
  std::tie(a.inputMin, a.inputMax) = readPair(ctx, m.required("input"), m.name("input"), 0, 65535);
  std::tie(a.outputMin, a.outputMax) =
      readPair(ctx, m.required("output"), m.name("output"), 0, 65535);
  a.valueBit = readBitPosition(m, "bit", "byte", 65535);
  a.directionBit = m.has("directionBit") || m.has("directionByte")
                       ? readBitPosition(m, "directionBit", "directionByte", 65535)
                       : 0;
  checkOfUsed(m, {"byte", "directionByte"});
  m.required("mask");
  a.mask = readBytes(m, "mask", 255);
  a.negative = readBytes(m, "negative", 255);
  a.stop = readBytes(m, "stop", 255);
  a.positive = readBytes(m, "positive", 255);
  return a;
}

}  // namespace kxd
