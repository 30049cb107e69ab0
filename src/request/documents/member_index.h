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

}  // namespace kivo::json
