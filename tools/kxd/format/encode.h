// Records to descriptor bytes: each record body's tag and payload, the
// record header in the short or the long form, and whole files.
#ifndef KXD_FORMAT_ENCODE_H
#define KXD_FORMAT_ENCODE_H

#include <cstddef>
#include <string>

#include "format/records.h"

namespace kxd {

// The largest payload that the long header form can state.
constexpr std::size_t kMaxPayload = 0x7FFFFF;
// The largest payload that the short header form can state.
constexpr std::size_t kMaxShortPayload = 0x7F;

struct EncodedRecord {
  int tag = 0;
  Bytes payload;
};

// The tag and payload of any body but a tail. Fields are taken as the
// parser checked them; out-of-range values are cut to their field's width.
EncodedRecord encodeBody(const RecordBody& body);

// Why a payload of this size cannot take this header, or empty when it can.
std::string framingProblem(std::size_t payloadSize, HeaderForm header);

// Appends one record; automatic headers are short below 128 payload bytes.
void appendRecord(Bytes& out, const EncodedRecord& record, HeaderForm header);

// The whole descriptor: every record in order, tails as their bytes.
// Records must pass framingProblem.
Bytes encodeRecords(const Records& records);

}  // namespace kxd

#endif
