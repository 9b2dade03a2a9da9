// Building a subject from a source or a binary, and mapping its records and
// byte offsets back to their places.
#include "check/subject.h"

#include <algorithm>
#include <map>

#include "format/encode.h"
#include "format/parse.h"

namespace kxd {

Subject Subject::fromSource(const std::string& text, const ParseContext& ctx) {
  Subject s;
  s.file_ = ctx.fileName;
  s.fromSource_ = true;
  s.items_ = parseSource(text, ctx);
  for (const Record& r : s.items_) {
    s.itemStart_.push_back(s.bytes_.size());
    if (const Tail* tail = std::get_if<Tail>(&r.body))
      s.bytes_.insert(s.bytes_.end(), tail->bytes.begin(), tail->bytes.end());
    else
      appendRecord(s.bytes_, encodeBody(r.body), r.header);
  }
  s.build();
  return s;
}

Subject Subject::fromBinary(const std::string& file, Bytes bytes) {
  Subject s;
  s.file_ = file;
  s.bytes_ = std::move(bytes);
  s.build();
  return s;
}

void Subject::build() {
  loaded_.assign(bytes_.begin(), bytes_.begin() + std::min(bytes_.size(), kDriverFileLimit));
  store_.reset(kx::buildStore(loaded_.data(), static_cast<std::int32_t>(loaded_.size())));
  if (!store_) throw std::bad_alloc();
  std::map<std::size_t, const Record*> itemAt;
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (!std::holds_alternative<Tail>(items_[i].body)) itemAt[itemStart_[i]] = &items_[i];
  int index = 0;
  for (kx::DescriptorRecord r = kx::firstRecord(store()); r; r = kx::nextRecord(store(), r)) {
    SubjectRecord sr;
    sr.record = r;
    sr.index = index++;
    auto it = itemAt.find(r.offset);
    if (it != itemAt.end()) sr.item = it->second;
    records_.push_back(sr);
  }
}

Location Subject::at(const SubjectRecord& r, const char* field) const {
  if (r.item == nullptr) return atOffset(r.record.offset);
  SourcePos pos = r.item->pos;
  if (field != nullptr) {
    for (const FieldPos& f : r.item->fields)
      if (f.key == field) pos = f.pos;
  }
  return Location{file_, pos.line + 1, pos.column + 1, -1};
}

Location Subject::at(const SubjectRecord& r, std::initializer_list<const char*> fields) const {
  if (r.item != nullptr) {
    for (const char* field : fields)
      for (const FieldPos& f : r.item->fields)
        if (f.key == field) return at(r, field);
  }
  return at(r);
}

Location Subject::at(const kx::DescriptorRecord& r, const char* field) const {
  if (const SubjectRecord* sr = find(r)) return at(*sr, field);
  return atOffset(r.offset);
}

Location Subject::atOffset(std::size_t offset) const {
  if (!fromSource_) return Location{file_, 0, 0, static_cast<long>(offset)};
  // The last item that starts at or before offset wrote the byte.
  auto it = std::upper_bound(itemStart_.begin(), itemStart_.end(), offset);
  if (it == itemStart_.begin()) return whole();
  const SourcePos& pos = items_[static_cast<std::size_t>(it - itemStart_.begin()) - 1].pos;
  return Location{file_, pos.line + 1, pos.column + 1, -1};
}

const SubjectRecord* Subject::find(const kx::DescriptorRecord& r) const {
  if (!r) return nullptr;
  auto it = std::lower_bound(
      records_.begin(), records_.end(), r.offset,
      [](const SubjectRecord& sr, std::uint32_t offset) { return sr.record.offset < offset; });
  return it != records_.end() && it->record.offset == r.offset ? &*it : nullptr;
}

}  // namespace kxd
