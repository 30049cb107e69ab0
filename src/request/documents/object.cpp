/*
 * Object keeps its members in insertion order and matches names without regard to the case of a-z.
 * Up to 16 members are searched by a linear scan; beyond that a MemberIndex is built on the first
 * lookup and extended by Set. The typed getters return a default value for a missing name, but
 * GetArray creates and stores an empty array instead. KeepLastOfRepeatedNames drops earlier
 * duplicates and discards the index, because the member positions shift.
 */
#include "request/documents/object.h"


#include "request/documents/array.h"
#include "request/documents/reader.h"
#include "request/documents/text_writer.h"

namespace kivo::json {

namespace {

// Up to this many members a linear scan beats hashing.
constexpr std::size_t kScanLimit = 16;

// Marks in `keep` the members of a large read object that no later member's name matches.
void MarkLastOfEachName(std::span<const Member> members, std::vector<bool>& keep) {
  const std::size_t n = members.size();
  keep.assign(n, true);
  // A power-of-two table at least twice the member count always keeps an empty slot for the probes
  // to stop at.
  std::size_t size = 16;
  while (size < n * 2) size *= 2;
  const std::size_t mask = size - 1;
  std::vector<std::uint32_t> slots(size, 0);  // position plus one of a member kept
  // Walking backwards places the last member of each name first, so earlier members with that name
  // find it and are dropped; for names a, b, A, the A is kept and the a is dropped.
  for (std::size_t i = n; i-- > 0;) {
    std::size_t slot = FoldedNameHash(members[i].name) & mask;
    for (; slots[slot] != 0; slot = (slot + 1) & mask)
      if (SameName(members[slots[slot] - 1].name, members[i].name)) {
        keep[i] = false;
        break;
      }
    // Only kept members enter the table, so no two slots hold matching names.
    if (keep[i]) slots[slot] = static_cast<std::uint32_t>(i + 1);
  }
}

}  // namespace

ObjectPtr Object::New() { return std::make_shared<Object>(); }

ObjectPtr Object::Parse(std::string_view text) { return ReadObject(text); }

std::size_t Object::Position(std::string_view name) const {
  if (members_.size() <= kScanLimit) {
    for (std::size_t i = 0; i < members_.size(); ++i)
      if (SameName(members_[i].name, name)) return i;
    return MemberIndex::npos;
  }
  // The index is built the first time a lookup passes the scan limit and is reused afterwards.
  if (!index_) {
    index_ = std::make_unique<MemberIndex>();
    index_->Rebuild(members_);
  }
  return index_->Find(members_, name);
}

void Object::Set(std::string_view name, Value value) {
  const std::size_t position = Position(name);
  if (position != MemberIndex::npos) {
    members_[position].value = std::move(value);
    return;
  }
  members_.push_back(Member{CompactString(name), std::move(value)});
  // Without an index the next lookup past the scan limit builds one over all members, including
  // this one.
  if (index_) index_->Add(members_, members_.size() - 1);
}

const Value* Object::Find(std::string_view name) const {
  const std::size_t position = Position(name);
  return position == MemberIndex::npos ? nullptr : &members_[position].value;
}

bool Object::GetBoolean(std::string_view name) const {
  const Value* v = Find(name);
  return v ? v->GetBoolean() : false;
}

std::int64_t Object::GetInteger(std::string_view name) const {
  const Value* v = Find(name);
  return v ? v->GetInteger() : 0;
}

double Object::GetFloat(std::string_view name) const {
  const Value* v = Find(name);
  return v ? v->GetFloat() : 0;
}

std::string Object::GetString(std::string_view name) const {
  const Value* v = Find(name);
  return v ? v->GetString() : std::string();
}

ObjectPtr Object::GetObject(std::string_view name) const {
  const Value* v = Find(name);
  return v ? v->GetObject() : nullptr;
}

ArrayPtr Object::GetArray(std::string_view name) {
  // A missing name gets a new empty array stored under it, so the caller can fill it in place.
  if (const Value* v = Find(name)) return v->AsArray();
  ArrayPtr created = Array::New();
  Set(name, Value::FromArray(created));
  return created;
}

Object::NullStatus Object::GetNullStatus(std::string_view name) const {
  const Value* v = Find(name);
  if (!v) return NullStatus::Missing;
  return v->IsNull() ? NullStatus::Null : NullStatus::Present;
}

std::string Object::ToCompact() const {
  std::string out;
  AppendCompact(out);
  return out;
}

void Object::AppendCompact(std::string& out) const { WriteCompact(out, *this); }

std::string Object::ToIndented() const {
  std::string out;
  WriteIndented(out, *this);
  return out;
}

void Object::KeepLastOfRepeatedNames() {
  const std::size_t n = members_.size();
  std::vector<bool> keep;
  if (n <= kScanLimit) {
    // Names differing in length, first or last letter cannot match; only the rest are compared.
    std::uint32_t signature[kScanLimit];
    for (std::size_t i = 0; i < n; ++i) {
      const std::string_view name = members_[i].name;
      // Matching names always get equal signatures, because OR-ing 0x20 folds A-Z to a-z. Unequal
      // names may share a signature, but that only leads to the full SameName comparison.
      signature[i] = name.empty() ? 0
                                  : static_cast<std::uint32_t>(name.size()) |
                                        static_cast<std::uint32_t>(static_cast<unsigned char>(name.front()) | 0x20) << 16 |
                                        static_cast<std::uint32_t>(static_cast<unsigned char>(name.back()) | 0x20) << 24;
    }
    std::uint32_t dropped = 0;
    for (std::size_t i = 0; i + 1 < n; ++i)
      for (std::size_t j = i + 1; j < n; ++j)
        if (signature[i] == signature[j] && SameName(members_[i].name, members_[j].name)) {
          // With at most 16 members the bits fit in 32; bit i marks a member that some later
          // member's name matches.
          dropped |= std::uint32_t{1} << i;
          break;
        }
    // When nothing repeats, the members and the index are left untouched.
    if (dropped == 0) return;
    keep.resize(n);
    for (std::size_t i = 0; i < n; ++i) keep[i] = !(dropped >> i & 1);
  } else {
    MarkLastOfEachName(members_, keep);
  }
  std::size_t kept = 0;
  // Compacts in place and keeps the order; with keep false, true, true, members 1 and 2 move to 0
  // and 1 and the tail is erased.
  for (std::size_t i = 0; i < n; ++i)
    if (keep[i]) {
      if (kept != i) members_[kept] = std::move(members_[i]);
      ++kept;
    }
  members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(kept), members_.end());
  // The index holds the old positions, so it is dropped and rebuilt on the next lookup that needs
  // it.
  index_.reset();
}

}  // namespace kivo::json
