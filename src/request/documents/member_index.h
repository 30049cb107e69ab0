// A hash index over the member names of a large object, so that looking a member up stays cheap
// however many members the object has. Names match without regard to the case of a-z.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "request/documents/value.h"

namespace kivo::json {

class MemberIndex {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // Indexes every member of `members`, whose names must differ.
  void Rebuild(std::span<const Member> members);
  // Adds members[position], whose name is not indexed yet.
  void Add(std::span<const Member> members, std::size_t position);
  // The position of the member named `name`, or npos.
  std::size_t Find(std::span<const Member> members, std::string_view name) const;

 private:
  void Place(std::span<const Member> members, std::size_t position);

  std::vector<std::uint32_t> slots_;  // 0 when empty, otherwise the position plus one
  std::size_t count_ = 0;
};

// A hash of the name with a-z folded to lower case.
std::size_t FoldedNameHash(std::string_view name);

// Whether two member names match: a-z without regard to case, every other byte exactly.
inline bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x == y) continue;
    x = (x >= 'A' && x <= 'Z') ? static_cast<char>(x + 32) : x;
    y = (y >= 'A' && y <= 'Z') ? static_cast<char>(y + 32) : y;
    if (x != y) return false;
  }
  return true;
}

}  // namespace kivo::json
