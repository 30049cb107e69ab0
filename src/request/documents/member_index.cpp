/*
 * Keeps an open-addressing table with linear probing over positions in a member span the caller
 * owns. Each slot holds a position plus one, so zero means empty. The table size is a power of two
 * at least twice the member count, so every probe chain ends at an empty slot. Hashing folds a-z
 * the same way SameName does, so names that match land in the same chain.
 */
#include "request/documents/member_index.h"

#include "common/text.h"

namespace kivo::json {

std::size_t FoldedNameHash(std::string_view name) {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (const char c : name) {
    h ^= static_cast<unsigned char>(ToLowerAscii(c));
    h *= 1099511628211ull;
  }
  // Mixing the high bits into the low ones matters because only the low bits survive the mask.
  return static_cast<std::size_t>(h ^ (h >> 29));
}

void MemberIndex::Rebuild(std::span<const Member> members) {
  std::size_t size = 16;
  while (size < members.size() * 2 + 2) size *= 2;
  slots_.assign(size, 0);
  count_ = 0;
  for (std::size_t i = 0; i < members.size(); ++i) Place(members, i);
}

void MemberIndex::Add(std::span<const Member> members, std::size_t position) {
  // Past half full, Rebuild over the members up to and including the new one re-places them all in
  // a table twice as large.
  if ((count_ + 1) * 2 > slots_.size()) {
    Rebuild(members.first(position + 1));
    return;
  }
  Place(members, position);
}

void MemberIndex::Place(std::span<const Member> members, std::size_t position) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = FoldedNameHash(members[position].name) & mask;
  while (slots_[slot] != 0) slot = (slot + 1) & mask;
  slots_[slot] = static_cast<std::uint32_t>(position + 1);
  ++count_;
}

std::size_t MemberIndex::Find(std::span<const Member> members, std::string_view name) const {
  if (slots_.empty()) return npos;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = FoldedNameHash(name) & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
    const std::size_t position = slots_[slot] - 1;
    if (SameName(members[position].name, name)) return position;
  }
  return npos;
}

}  // namespace kivo::json
