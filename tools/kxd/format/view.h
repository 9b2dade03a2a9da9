// A record body as a list of named fields: the one description of each
// record kind's source keys, shared by the source writer and the dump.
#ifndef KXD_FORMAT_VIEW_H
#define KXD_FORMAT_VIEW_H

#include <cstdint>
#include <string>
#include <vector>

#include "format/records.h"

namespace kxd {

struct FieldValue {
  enum class Type { number, word, boolean, bytes, text, pair };
  Type type = Type::number;
  std::int64_t a = 0;  // number, boolean, first of a pair
  std::int64_t b = 0;  // second of a pair
  std::string word;
  Bytes bytes;  // bytes and text
};

struct Field {
  std::string key;
  FieldValue value;
  bool isDefault = false;  // the source may leave it out
};

struct RecordView {
  std::string kind;  // the source key that names the record kind
  // True for kinds written as "kind: value"; their one field's key names
  // the value in dumps.
  bool single = false;
  std::vector<Field> fields;
};

RecordView viewOf(const RecordBody& body);

// Element kinds with names; other kinds are written as numbers.
const char* elementKindName(int kind);  // null for unnamed kinds
// Tiles code 0..3 to the tile count that the source writes (0, 2, 4, 8).
int tilesCount(int code);

}  // namespace kxd

#endif
