// Descriptor bytes to records: the driver's own framing walk, and each
// payload decoded into its record kind's fields when those fields give back
// exactly the same bytes; any other payload stays a raw record.
#ifndef KXD_FORMAT_DECODE_H
#define KXD_FORMAT_DECODE_H

#include "descriptor/record.h"
#include "format/records.h"

namespace kxd {

Bytes toBytes(kx::ByteView view);

// The record's kind with its payload's fields, or Raw.
RecordBody decodeBody(const kx::DescriptorRecord& record);

// Every whole record in file order, each with the header form that it has
// where the automatic choice would differ; the bytes from the first record
// that the driver cannot read whole (a cut header or payload) to the end
// become a Tail.
Records decodeDescriptor(const Bytes& bytes);

}  // namespace kxd

#endif
