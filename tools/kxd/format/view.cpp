// The fields of every record kind, in the order the source writes them.
#include "format/view.h"

#include "descriptor/command_classes.h"

namespace kxd {

namespace {

FieldValue number(std::int64_t v) {
  FieldValue f;
  f.a = v;
  return f;
}

FieldValue word(const std::string& w) {
  FieldValue f;
  f.type = FieldValue::Type::word;
  f.word = w;
  return f;
}

FieldValue boolean(bool v) {
  FieldValue f;
  f.type = FieldValue::Type::boolean;
  f.a = v;
  return f;
}

FieldValue bytes(const Bytes& b) {
  FieldValue f;
  f.type = FieldValue::Type::bytes;
  f.bytes = b;
  return f;
}

FieldValue text(const Bytes& b) {
  FieldValue f = bytes(b);
  f.type = FieldValue::Type::text;
  return f;
}

FieldValue pair(std::int64_t a, std::int64_t b) {
  FieldValue f;
  f.type = FieldValue::Type::pair;
  f.a = a;
  f.b = b;
  return f;
}

RecordView single(const std::string& kind, const std::string& key, FieldValue v) {
  return {kind, true, {{key, v, false}}};
}

FieldValue checksumClass(int c) {
  static const char* const names[] = {"none", "xor", "sum"};
  return c < 3 ? word(names[c]) : number(c);
}

FieldValue checksumForm(int f) {
  static const char* const names[] = {"plain", "invert", "negate", "keep"};
  return word(names[f & 3]);
}

RecordView view(const ModelName& r) {
  return single("name", "text", text(r.text));
}

RecordView view(const Settings& r) {
  return {"settings",
          false,
          {{"checksum", checksumClass(r.checksumClass), r.checksumClass == 0},
           {"first", number(r.first), r.first == 0},
           {"leftOut", number(r.leftOut), r.leftOut == 0},
           {"form", checksumForm(r.form), r.form == 0},
           {"clearBit7", boolean(r.clearBit7), !r.clearBit7},
           {"bcd", boolean(r.bcd), !r.bcd}}};
}

RecordView view(const Command& r) {
  RecordView v{"command", false, {{"code", number(r.code), false}}};
  if (kx::commandClassOf(r.code) == kx::CommandClass::kSpeed)
    v.fields.push_back({"speed", number(r.speed), false});
  v.fields.push_back({"frame", bytes(r.frame), false});
  return v;
}

RecordView view(const Template& r) {
  return {"template", false, {{"code", number(r.code), false}, {"frame", bytes(r.frame), false}}};
}

RecordView view(const ValueField& r) {
  return {"value",
          false,
          {{"code", number(r.code), false},
           {"oneBased", boolean(r.oneBased), !r.oneBased},
           {"bit", number(r.bit), false},
           {"mask", bytes(r.mask), false}}};
}

RecordView view(const AddressField& r) {
  return {"address",
          false,
          {{"oneBased", boolean(r.oneBased), !r.oneBased},
           {"span", number(r.span), false},
           {"mask", bytes(r.mask), false}}};
}

RecordView view(const PtzTemplate& r) {
  return single("ptzTemplate", "frame", bytes(r.frame));
}

RecordView view(const AxisField& r) {
  static const char* const kinds[] = {"panAxis", "tiltAxis", "zoomAxis"};
  return {kinds[r.axis],
          false,
          {{"input", pair(r.inputMin, r.inputMax), false},
           {"output", pair(r.outputMin, r.outputMax), false},
           {"bit", number(r.valueBit), false},
           {"mask", bytes(r.mask), false},
           {"directionBit", number(r.directionBit), r.directionBit == 0},
           {"negative", bytes(r.negative), r.negative.empty()},
           {"stop", bytes(r.stop), r.stop.empty()},
           {"positive", bytes(r.positive), r.positive.empty()}}};
}

RecordView view(const Interface& r) {
  return single("interface", "text", text(r.text));
}

RecordView view(const PresetCount& r) {
  return single("presets", "count", number(r.count));
}

RecordView view(const AuxText& r) {
  return single("aux", "text", text(r.text));
}

RecordView view(const Element& r) {
  RecordView v{"element", false, {{"pos", pair(r.x, r.y), false}}};
  bool radio = r.kind >= 24 && r.kind <= 31;
  const char* name = elementKindName(r.kind);
  v.fields.push_back({"kind", name ? word(name) : number(r.kind), false});
  if (radio) v.fields.push_back({"group", number(r.kind - 23), false});
  v.fields.push_back({"tiles", number(tilesCount(r.tilesCode)), r.tilesCode == 0});
  v.fields.push_back({"softkey", boolean(r.softkey), !r.softkey});
  if (r.content == Element::Content::text) v.fields.push_back({"text", text(r.bytes), false});
  if (r.content == Element::Content::image) v.fields.push_back({"image", bytes(r.bytes), false});
  return v;
}

RecordView view(const Raw& r) {
  return {"raw", false, {{"tag", number(r.tag), false}, {"hex", bytes(r.payload), false}}};
}

RecordView view(const Tail& r) {
  return single("tail", "bytes", bytes(r.bytes));
}

}  // namespace

RecordView viewOf(const RecordBody& body) {
  return std::visit([](const auto& r) { return view(r); }, body);
}

const char* elementKindName(int kind) {
  switch (kind) {
    case 0: return "image";
    case 1: return "button";
    case 17: return "indexed";
    case 23: return "check";
    default: return kind >= 24 && kind <= 31 ? "radio" : nullptr;
  }
}

int tilesCount(int code) {
  return code == 0 ? 0 : 1 << (code & 3);
}

}  // namespace kxd
