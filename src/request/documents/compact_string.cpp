/*
 * Fills and frees a CompactString's storage: a short text is copied into the inline bytes, a
 * longer one into an exact-size heap block whose address and 32-bit length are written into those
 * same bytes.
 */
#include "request/documents/compact_string.h"

#include <memory>
#include <stdexcept>

namespace kivo::json {

void CompactString::Assign(std::string_view text) {
  if (text.size() <= kInline) {
    std::memcpy(bytes_, text.data(), text.size());
    SetInlineSize(text.size());
    return;
  }
  // The length must fit in four bytes, so longer texts are refused before anything is allocated.
  if (text.size() > UINT32_MAX) throw std::length_error("text too long for a document");
  char* p = std::allocator<char>().allocate(text.size());
  std::memcpy(p, text.data(), text.size());
  const auto n = static_cast<std::uint32_t>(text.size());
  std::memcpy(bytes_, &p, sizeof p);
  std::memcpy(bytes_ + sizeof p, &n, sizeof n);
  bytes_[kInline] = static_cast<char>(kHeapMark);
}

void CompactString::Free() noexcept { std::allocator<char>().deallocate(HeapData(), HeapSize()); }

}  // namespace kivo::json
