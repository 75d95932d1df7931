#pragma once
// The items of a list box, held compactly: the bytes of all names in one
// buffer, one offset a name into it and, once sorted, one index a name. A
// folder of 300,000 names costs their bytes and 8 more each, where a vector of
// strings costs some 50 more each (its strings and their heap blocks).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cells {

// How the sort compares a byte: through tolower() in the present locale.
struct ByteFold {
  ByteFold();
  unsigned char operator()(char c) const { return of[static_cast<unsigned char>(c)]; }
  unsigned char of[256];
};

// Memory taken from the system in whole pages. It grows in place in the
// address space, so a growing buffer is never copied nor held twice, and it
// goes back to the system as soon as it is released: the peak of reading a
// folder again is the peak of reading it once.
class PageBuffer {
 public:
  PageBuffer() = default;
  ~PageBuffer() { release(); }
  PageBuffer(PageBuffer&& o) noexcept;
  PageBuffer& operator=(PageBuffer&& o) noexcept;
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;

  char* data() { return data_; }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  // Keeps the first bytes. Throws std::bad_alloc.
  void resize(std::size_t n);
  // Keeps the first n bytes at most, and gives the pages past them back.
  void shrink(std::size_t n);
  void release();

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0, capacity_ = 0;
};

class NameList {
 public:
  NameList() = default;
  NameList(NameList&& o) noexcept;
  NameList& operator=(NameList&& o) noexcept;

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::string_view operator[](std::size_t i) const;
  void push_back(std::string_view name);
  void clear();
  // Orders the names as strcasecmp() does in the present locale (each byte
  // through tolower()), names equal but for case by their bytes.
  void sort_folded();
  // Sorted, and nothing added since.
  bool sorted() const { return sorted_; }
  // In a sorted list, where the names at lo .. hi-1 all have `at` bytes or
  // more and fold alike in those: the first of them whose next bytes fold
  // to `folded` (already folded) or more, or with `past`, to more. The names
  // whose next bytes fold to `folded` lie between the two, next to each
  // other, so two searches by halves find them.
  std::size_t folded_bound(std::size_t lo, std::size_t hi, std::size_t at, std::string_view folded,
                           bool past) const;
  // The folding of the last sort, which a search of the sorted list must use.
  const ByteFold& folding() const { return folding_; }
  std::vector<std::string> strings() const;

 private:
  const uint32_t* offsets() const { return reinterpret_cast<const uint32_t*>(offsets_.data()); }
  const uint32_t* order() const { return reinterpret_cast<const uint32_t*>(order_.data()); }
  std::string_view stored(std::size_t slot) const;
  PageBuffer bytes_;
  PageBuffer offsets_;  // count_ + 1 offsets: name k is bytes offsets[k] .. offsets[k+1]
  PageBuffer order_;    // the slot of the i-th name once sorted; empty: as added
  std::size_t count_ = 0;
  bool sorted_ = false;
  ByteFold folding_;
};

}  // namespace cells
