// The source model: one descriptor as the ordered list of its records, each
// decoded into the fields that the driver reads. Source text, binary files
// and dumps all convert to and from this model.
#ifndef KXD_FORMAT_RECORDS_H
#define KXD_FORMAT_RECORDS_H

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "format/bytes.h"

namespace kxd {

// Tag 0. Texts hold the payload bytes exactly, zero bytes included.
struct ModelName {
  Bytes text;
};

// Tag 1, the five-byte settings payload with both reserved bytes zero.
struct Settings {
  int checksumClass = 0;  // 0 none, 1 xor, 2 sum, 3..15 kept as numbers
  int first = 0;          // first covered frame byte, 0..15
  int leftOut = 0;        // bytes left out before the checksum byte, 0..15
  int form = 0;           // 0 plain, 1 invert, 2 negate, 3 keep
  bool clearBit7 = false;
  bool bcd = false;
};

// Tags 3, 16..47 and 101..104: a complete frame; speed records (16..31)
// carry their signed speed byte first.
struct Command {
  int code = 0;
  int speed = 0;
  Bytes frame;
};

// Tags 96..111: the template of parametrised command code (64..79).
struct Template {
  int code = 0;
  Bytes frame;
};

// Tags 64..79 read with the value field layout.
struct ValueField {
  int code = 0;
  bool oneBased = false;
  int bit = 0;  // frame bit of mask bit 0, 0..32767
  Bytes mask;
};

// Tag 64 read with the address field layout (bits 4..6 of byte 0 zero).
struct AddressField {
  bool oneBased = false;
  int span = 0;  // 12-bit two's complement, -2048..2047
  Bytes mask;
};

// Tag 4.
struct PtzTemplate {
  Bytes frame;
};

// Tags 48 (pan), 49 (tilt), 50 (zoom).
struct AxisField {
  int axis = 0;  // 0 pan, 1 tilt, 2 zoom
  int inputMin = 0, inputMax = 0, outputMin = 0, outputMax = 0;
  int valueBit = 0, directionBit = 0;
  Bytes mask, negative, stop, positive;
};

// Tag 13.
struct Interface {
  Bytes text;
};

// Tag 86, exactly two payload bytes.
struct PresetCount {
  int count = 0;
};

// Tag 9.
struct AuxText {
  Bytes text;
};

// Tag 10. Flags other than the tiles code and the soft key bit are zero.
struct Element {
  enum class Content { none, text, image };
  int x = 0, y = 0;
  int kind = 0;
  int tilesCode = 0;  // 0 none, 1..3 for 2, 4, 8 tiles
  bool softkey = false;
  Content content = Content::none;
  Bytes bytes;  // the payload from offset 4
};

// Any tag with its payload as it stands.
struct Raw {
  int tag = 0;
  Bytes payload;
};

// Bytes after the last whole record that form no record.
struct Tail {
  Bytes bytes;
};

using RecordBody =
    std::variant<ModelName, Settings, Command, Template, ValueField, AddressField, PtzTemplate,
                 AxisField, Interface, PresetCount, AuxText, Element, Raw, Tail>;

enum class HeaderForm { automatic, shortForm, longForm };

// Where an item stands in its source file, 0-based; -1 when not from one.
struct SourcePos {
  int line = -1;
  int column = -1;
};

// Where one field of a record kind stands: the key the source wrote and
// the place of its value, so that findings can point at the field itself.
struct FieldPos {
  std::string key;
  SourcePos pos;
};

struct Record {
  RecordBody body;
  HeaderForm header = HeaderForm::automatic;
  SourcePos pos;
  std::vector<FieldPos> fields;  // from a source only, in source order
};

using Records = std::vector<Record>;

}  // namespace kxd

#endif
