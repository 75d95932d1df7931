#include "cells/name_list.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace cells {

ByteFold::ByteFold() {
  for (int c = 0; c < 256; ++c) of[c] = static_cast<unsigned char>(std::tolower(c));
}

// ---------------------------------------------------------------- PageBuffer

PageBuffer::PageBuffer(PageBuffer&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)),
      size_(std::exchange(o.size_, 0)),
      capacity_(std::exchange(o.capacity_, 0)) {}

PageBuffer& PageBuffer::operator=(PageBuffer&& o) noexcept {
  if (this != &o) {
    release();
    data_ = std::exchange(o.data_, nullptr);
    size_ = std::exchange(o.size_, 0);
    capacity_ = std::exchange(o.capacity_, 0);
  }
  return *this;
}

void PageBuffer::resize(std::size_t n) {
  if (n > capacity_) {
    static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::size_t want = std::max(n, capacity_ * 2);
    want = (want + page - 1) / page * page;
    void* p = data_
                  ? mremap(data_, capacity_, want, MREMAP_MAYMOVE)
                  : mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<char*>(p);
    capacity_ = want;
  }
  size_ = n;
}

void PageBuffer::shrink(std::size_t n) {
  static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t keep = (n + page - 1) / page * page;
  if (data_ && keep < capacity_) {
    if (keep == 0) {
      release();
      return;
    }
    void* p = mremap(data_, capacity_, keep, 0);
    if (p != MAP_FAILED) capacity_ = keep;
  }
  size_ = std::min(size_, n);
}

void PageBuffer::release() {
  if (data_) munmap(data_, capacity_);
  data_ = nullptr;
  size_ = capacity_ = 0;
}

// ---------------------------------------------------------------- NameList

NameList::NameList(NameList&& o) noexcept
    : bytes_(std::move(o.bytes_)),
      offsets_(std::move(o.offsets_)),
      order_(std::move(o.order_)),
      count_(std::exchange(o.count_, 0)),
      sorted_(std::exchange(o.sorted_, false)),
      folding_(o.folding_) {}

NameList& NameList::operator=(NameList&& o) noexcept {
  if (this != &o) {
    bytes_ = std::move(o.bytes_);
    offsets_ = std::move(o.offsets_);
    order_ = std::move(o.order_);
    count_ = std::exchange(o.count_, 0);
    sorted_ = std::exchange(o.sorted_, false);
    folding_ = o.folding_;
  }
  return *this;
}

std::string_view NameList::stored(std::size_t slot) const {
  const uint32_t* off = offsets();
  return std::string_view(bytes_.data() + off[slot], off[slot + 1] - off[slot]);
}

std::string_view NameList::operator[](std::size_t i) const {
  return stored(order_.size() ? order()[i] : i);
}

void NameList::push_back(std::string_view name) {
  const std::size_t at = bytes_.size();
  if (name.size() > std::numeric_limits<uint32_t>::max() - at) throw std::bad_alloc();
  if (count_ == 0) {
    offsets_.resize(sizeof(uint32_t));
    reinterpret_cast<uint32_t*>(offsets_.data())[0] = 0;
  }
  bytes_.resize(at + name.size());
  if (!name.empty()) std::memcpy(bytes_.data() + at, name.data(), name.size());
  offsets_.resize((count_ + 2) * sizeof(uint32_t));
  reinterpret_cast<uint32_t*>(offsets_.data())[count_ + 1] =
      static_cast<uint32_t>(at + name.size());
  if (order_.size()) {
    order_.resize((count_ + 1) * sizeof(uint32_t));
    reinterpret_cast<uint32_t*>(order_.data())[count_] = static_cast<uint32_t>(count_);
  }
  ++count_;
  sorted_ = false;
}

void NameList::clear() {
  bytes_.release();
  offsets_.release();
  order_.release();
  count_ = 0;
  sorted_ = false;
}

namespace {

// A name's first eight folded bytes as one number, and where the name is:
// twelve bytes, the most a listed name costs while the list is sorted.
struct __attribute__((packed)) SortKey {
  uint64_t prefix;
  uint32_t slot;
};
static_assert(sizeof(SortKey) == 12);

// Most significant byte first: each pass puts the keys in place by one byte
// of the prefix, in place (no second array), until a group is small enough
// for comparisons or the prefixes are used up and only the names can tell.
template <typename Less>
void radix_sort(SortKey* keys, std::size_t n, int shift, const Less& less) {
  if (n < 64 || shift < 0) {
    std::sort(keys, keys + n, less);
    return;
  }
  std::size_t count[256] = {}, next[256], end[256];
  for (std::size_t i = 0; i < n; ++i) ++count[keys[i].prefix >> shift & 0xFF];
  for (std::size_t b = 0, at = 0; b < 256; ++b) next[b] = at, at += count[b], end[b] = at;
  for (std::size_t b = 0; b < 256; ++b) {
    while (next[b] < end[b]) {
      SortKey k = keys[next[b]];
      for (std::size_t d = k.prefix >> shift & 0xFF; d != b; d = k.prefix >> shift & 0xFF)
        std::swap(k, keys[next[d]++]);
      keys[next[b]++] = k;
    }
  }
  for (std::size_t b = 0, at = 0; b < 256; at += count[b++])
    if (count[b] > 1) radix_sort(keys + at, count[b], shift - 8, less);
}

}  // namespace

void NameList::sort_folded() {
  sorted_ = true;
  folding_ = ByteFold();
  if (count_ < 2) return;
  const unsigned char* const fold = folding_.of;
  PageBuffer keys_buffer;
  keys_buffer.resize(count_ * sizeof(SortKey));
  SortKey* keys = reinterpret_cast<SortKey*>(keys_buffer.data());
  for (std::size_t k = 0; k < count_; ++k) {
    const std::string_view s = stored(k);
    uint64_t prefix = 0;
    for (std::size_t i = 0; i < 8; ++i)
      prefix = prefix << 8 | (i < s.size() ? fold[static_cast<unsigned char>(s[i])] : 0);
    keys[k] = SortKey{prefix, static_cast<uint32_t>(k)};
  }
  // Shorter first where one folded name begins the other, as strcasecmp()
  // sees the end of a name; names that fold alike by their bytes.
  auto less = [this, &fold](const SortKey& a, const SortKey& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    const std::string_view x = stored(a.slot), y = stored(b.slot);
    const std::size_t n = std::min(x.size(), y.size());
    for (std::size_t i = std::min<std::size_t>(8, n); i < n; ++i) {
      const unsigned char fx = fold[static_cast<unsigned char>(x[i])];
      const unsigned char fy = fold[static_cast<unsigned char>(y[i])];
      if (fx != fy) return fx < fy;
    }
    if (x.size() != y.size()) return x.size() < y.size();
    return x < y;
  };
  radix_sort(keys, count_, 56, less);
  // The order takes the keys' place, each slot written before the keys it
  // lands on are read: no second array while the keys live.
  char* order = keys_buffer.data();
  for (std::size_t i = 0; i < count_; ++i) {
    const uint32_t slot = keys[i].slot;
    std::memcpy(order + i * sizeof slot, &slot, sizeof slot);
  }
  keys_buffer.shrink(count_ * sizeof(uint32_t));
  order_ = std::move(keys_buffer);
}

std::size_t NameList::folded_bound(std::size_t lo, std::size_t hi, std::size_t at,
                                   std::string_view folded, bool past) const {
  // Below zero: the name's bytes from `at` fold to less than `folded`, a
  // name that ends first among them.
  auto compare = [&](std::size_t i) {
    const std::string_view name = (*this)[i];
    const std::size_t n = std::min(folded.size(), name.size() - at);
    for (std::size_t k = 0; k < n; ++k) {
      const unsigned char a = folding_(name[at + k]), b = static_cast<unsigned char>(folded[k]);
      if (a != b) return a < b ? -1 : 1;
    }
    return n < folded.size() ? -1 : 0;
  };
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (compare(mid) < (past ? 1 : 0))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

std::vector<std::string> NameList::strings() const {
  std::vector<std::string> out;
  out.reserve(count_);
  for (std::size_t i = 0; i < count_; ++i) out.emplace_back((*this)[i]);
  return out;
}

}  // namespace cells
