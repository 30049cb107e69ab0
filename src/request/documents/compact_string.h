// A string of bytes in 16 bytes: texts of up to 15 bytes are held inline, longer ones in one heap
// block of their exact size. Member names and string values of documents use it, which keeps a
// member at 40 bytes and lets a document of many small objects stay small.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kivo::json {

class CompactString {
 public:
  CompactString() noexcept { SetInlineSize(0); }
  explicit CompactString(std::string_view text) { Assign(text); }
  CompactString(const CompactString& other) { Assign(other.view()); }
  CompactString(CompactString&& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.SetInlineSize(0);
  }
  CompactString& operator=(const CompactString& other) {
    if (this != &other) {
      CompactString copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  CompactString& operator=(CompactString&& other) noexcept {
    if (this != &other) {
      Release();
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
      other.SetInlineSize(0);
    }
    return *this;
  }
  ~CompactString() {
    if (IsHeap()) Free();
  }

  std::string_view view() const noexcept {
    if (IsHeap()) return std::string_view(HeapData(), HeapSize());
    return std::string_view(bytes_, kInline - static_cast<unsigned char>(bytes_[kInline]));
  }
  operator std::string_view() const noexcept { return view(); }
  std::size_t size() const noexcept { return view().size(); }
  bool empty() const noexcept { return size() == 0; }
  std::string str() const { return std::string(view()); }

  friend bool operator==(const CompactString& a, std::string_view b) noexcept { return a.view() == b; }

 private:
  static constexpr std::size_t kInline = 15;
  static constexpr unsigned char kHeapMark = 0xFF;

  // Inline: the bytes, then in the last byte 15 minus the length. On the heap: the block's
  // address, its length in the next four bytes, and kHeapMark in the last byte.
  bool IsHeap() const noexcept { return static_cast<unsigned char>(bytes_[kInline]) == kHeapMark; }
  char* HeapData() const noexcept {
    char* p;
    std::memcpy(&p, bytes_, sizeof p);
    return p;
  }
  std::uint32_t HeapSize() const noexcept {
    std::uint32_t n;
    std::memcpy(&n, bytes_ + sizeof(char*), sizeof n);
    return n;
  }
  void SetInlineSize(std::size_t n) noexcept { bytes_[kInline] = static_cast<char>(kInline - n); }

  void Assign(std::string_view text);
  void Release() noexcept {
    if (IsHeap()) Free();
    SetInlineSize(0);
  }
  void Free() noexcept;

  char bytes_[16];
};

}  // namespace kivo::json
