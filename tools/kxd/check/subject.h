// One descriptor under check: its bytes, the store the driver would build,
// its whole records in walk order, and where each stands in its file (line
// and column in a source, a byte offset in a binary).
#ifndef KXD_CHECK_SUBJECT_H
#define KXD_CHECK_SUBJECT_H

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "check/finding.h"
#include "descriptor/record.h"
#include "descriptor/store.h"
#include "format/records.h"
#include "format/yaml_read.h"

namespace kxd {

// The most bytes of a file that the driver loads.
constexpr std::size_t kDriverFileLimit = 65536;

struct SubjectRecord {
  kx::DescriptorRecord record;  // inside the subject's store
  int index = 0;                // among the whole records, from 0
  // The source item that wrote exactly this record; null for binaries and
  // for records that a source's tail bytes form.
  const Record* item = nullptr;

  int tag() const { return record.tag(); }
  kx::ByteView payload() const { return record.payload(); }
};

class Subject {
 public:
  // Throws SourceError when the source does not compile.
  static Subject fromSource(const std::string& text, const ParseContext& ctx);
  static Subject fromBinary(const std::string& file, Bytes bytes);

  const std::string& file() const { return file_; }
  bool isSource() const { return fromSource_; }
  // Every byte of the file; a source's compiled bytes.
  const Bytes& bytes() const { return bytes_; }
  // What the driver loads: at most the first 65536 bytes.
  const Bytes& loaded() const { return loaded_; }
  const DescriptorStore* store() const { return store_.get(); }
  const std::vector<SubjectRecord>& records() const { return records_; }

  // The record's place; with a field key, that field's place in a source.
  Location at(const SubjectRecord& r, const char* field = nullptr) const;
  Location at(const kx::DescriptorRecord& r, const char* field = nullptr) const;
  // The place of the first of the fields that the source wrote.
  Location at(const SubjectRecord& r, std::initializer_list<const char*> fields) const;
  // The place of the byte at offset (the item that wrote it in a source).
  Location atOffset(std::size_t offset) const;
  Location whole() const { return Location{file_, 0, 0, -1}; }
  // The subject record for a record the store handed out, or null.
  const SubjectRecord* find(const kx::DescriptorRecord& r) const;

 private:
  struct StoreDeleter {
    void operator()(DescriptorStore* s) const { kx::destroyStore(s); }
  };

  Subject() = default;
  void build();

  std::string file_;
  bool fromSource_ = false;
  Bytes bytes_;
  Bytes loaded_;
  std::unique_ptr<DescriptorStore, StoreDeleter> store_;
  std::vector<SubjectRecord> records_;
  Records items_;                       // a source's items
  std::vector<std::size_t> itemStart_;  // byte offset of each item
};

}  // namespace kxd

#endif
