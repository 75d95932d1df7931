#pragma once
// Type-ahead in a list: characters typed in quick succession make a prefix,
// and the list goes to an entry whose name begins with it, compared
// character by character without regard to case.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cells/name_list.h"
#include "cells/utf8.h"

namespace cells {

// A character typed this long or longer after the one before starts a new prefix.
inline constexpr std::int64_t kTypeAheadPauseMs = 1000;

// The prefix rules. A character typed within the pause of the one before is
// added to the prefix, except that the one character of a prefix typed again
// keeps the prefix and moves on to the next entry, as list boxes do; after a
// pause, or once the prefix is dropped, a character starts a new prefix. A
// blank starts none, so Space keeps meaning nothing in a list, but it can be
// part of one ("my scene").
class TypeAhead {
 public:
  struct Search {
    std::string_view prefix;  // the locale's bytes; empty: the key is no type-ahead
    bool from_next;           // from the entry after the current one, else from it
  };
  // ch as the key gives it (outside UTF-8 the locale's byte), typed at now_ms
  // of a clock that only goes forward.
  Search typed(const TextLocale& locale, char32_t ch, std::int64_t now_ms);
  // No entry matched, or another key came.
  void drop() { prefix_.clear(); }

 private:
  std::string prefix_;
  std::int64_t last_ms_ = 0;
};

// The first entry from `from` on, round past the end to the start, whose name
// begins with `prefix` (bytes of `locale`) without regard to case: é matches
// É in UTF-8 and in a single-byte locale alike. -1 when none does. A sorted
// list is searched by halves in the order it sorts by, so a key costs the
// same at 300,000 names as at 10; any other list is walked.
int find_prefixed(const TextLocale& locale, const NameList& names, std::size_t from,
                  std::string_view prefix);

// Milliseconds of the system's monotonic clock: the time a list asks unless
// it is given another clock.
std::int64_t monotonic_ms();

}  // namespace cells
