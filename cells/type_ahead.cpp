#include "cells/type_ahead.h"

#include <chrono>
#include <cwctype>

#include "cells/utf8.h"

namespace cells {

namespace {

char32_t lowered(char32_t c) {
  return static_cast<char32_t>(std::towlower(static_cast<wint_t>(c)));
}

char32_t raised(char32_t c) {
  return static_cast<char32_t>(std::towupper(static_cast<wint_t>(c)));
}

// A typed character as the locale writes it in a name; empty when it is none
// that a list searches for.
std::string typed_bytes(const TextLocale& locale, char32_t ch) {
  if (ch < 0x20 || ch == 0x7F) return {};
  if (locale.is_utf8()) return ch == kInvalidChar ? std::string() : utf8(ch);
  return ch > 0xFF ? std::string() : std::string(1, static_cast<char>(ch));
}

// The bytes of a character in a name, at most four, held without the heap:
// a search makes a few for every character of the prefix.
struct Spelling {
  char bytes[4];
  std::size_t size = 0;
  std::string_view view() const { return std::string_view(bytes, size); }
  bool operator==(const Spelling& o) const { return view() == o.view(); }
};

// The locale's bytes for a character, folded as the sort folds them; false
// when the locale has no bytes for it.
bool folded_bytes(const TextLocale& locale, char32_t c, const ByteFold& fold, Spelling* out) {
  if (c < 0x80) {
    out->bytes[0] = static_cast<char>(c);
    out->size = 1;
  } else if (!locale.is_utf8()) {
    const int b = locale.byte_of(c);
    if (b < 0) return false;
    out->bytes[0] = static_cast<char>(b);
    out->size = 1;
  } else {
    const std::string u = utf8(c);
    if (u.size() > sizeof out->bytes) return false;
    out->size = u.copy(out->bytes, sizeof out->bytes);
  }
  for (std::size_t k = 0; k < out->size; ++k)
    out->bytes[k] = static_cast<char>(fold(out->bytes[k]));
  return true;
}

// What one character of a prefix matches in a name: its own bytes and those
// of its lower and its upper case, each folded as the sort folds them, so
// that in UTF-8 (where the sort folds ASCII alone) é finds É by its own bytes.
struct Spellings {
  Spelling one[3];
  int count = 0;
};

Spellings spellings_at(const TextLocale& locale, std::string_view prefix, std::size_t pos,
                       std::size_t* len, const ByteFold& fold) {
  Spellings s;
  const char32_t c = decode_char(locale, prefix, pos, len);
  if (c == kInvalidChar) {
    // A byte that is no character, or the stand-in itself, is its own bytes.
    for (std::size_t k = 0; k < *len; ++k)
      s.one[0].bytes[k] = static_cast<char>(fold(prefix[pos + k]));
    s.one[0].size = *len;
    s.count = 1;
    return s;
  }
  Spelling bytes;
  for (const char32_t v : {c, lowered(c), raised(c)}) {
    if (!folded_bytes(locale, v, fold, &bytes)) continue;
    bool known = false;
    for (int i = 0; i < s.count; ++i) known = known || s.one[i] == bytes;
    if (!known) s.one[s.count++] = bytes;
  }
  return s;
}

bool folds_to(std::string_view name, std::size_t at, std::string_view folded,
              const ByteFold& fold) {
  if (name.size() - at < folded.size()) return false;
  for (std::size_t k = 0; k < folded.size(); ++k)
    if (fold(name[at + k]) != static_cast<unsigned char>(folded[k])) return false;
  return true;
}

// Whether the name from byte `at` begins with the prefix from byte `pos`.
bool begins_with(const TextLocale& locale, std::string_view name, std::size_t at,
                 std::string_view prefix, std::size_t pos, const ByteFold& fold) {
  if (pos == prefix.size()) return true;
  std::size_t len;
  const Spellings s = spellings_at(locale, prefix, pos, &len, fold);
  for (int i = 0; i < s.count; ++i)
    if (folds_to(name, at, s.one[i].view(), fold) &&
        begins_with(locale, name, at + s.one[i].size, prefix, pos + len, fold))
      return true;
  return false;
}

// The matches of a sorted list lie in a few runs, one for each way of
// spelling the prefix (one when it has no letters past ASCII). The name at
// `from` is none of them (the caller has looked), so no run holds `from`,
// and the first match from there on is the first run start after it, else
// the first run start of all.
struct Nearest {
  std::size_t from;
  std::size_t after = std::string_view::npos, first = std::string_view::npos;
  void take(std::size_t start) {
    if (start > from) after = std::min(after, start);
    first = std::min(first, start);
  }
};

// Narrows lo .. hi, the names that begin with the prefix's bytes before
// `pos` spelt in one way (`at` bytes), by the character at pos; at the last
// character a run's start is all that is needed.
void search_runs(const TextLocale& locale, const NameList& names, std::string_view prefix,
                 std::size_t pos, std::size_t lo, std::size_t hi, std::size_t at,
                 Nearest& nearest) {
  std::size_t len;
  const Spellings s = spellings_at(locale, prefix, pos, &len, names.folding());
  const bool last = pos + len == prefix.size();
  for (int i = 0; i < s.count; ++i) {
    const std::string_view bytes = s.one[i].view();
    const std::size_t first = names.folded_bound(lo, hi, at, bytes, false);
    if (first == hi || !folds_to(names[first], at, bytes, names.folding())) continue;
    if (last)
      nearest.take(first);
    else
      search_runs(locale, names, prefix, pos + len, first,
                  names.folded_bound(first, hi, at, bytes, true), at + bytes.size(), nearest);
  }
}

}  // namespace

TypeAhead::Search TypeAhead::typed(const TextLocale& locale, char32_t ch, std::int64_t now_ms) {
  const bool goes_on = !prefix_.empty() && now_ms - last_ms_ < kTypeAheadPauseMs;
  last_ms_ = now_ms;
  const std::string bytes = typed_bytes(locale, ch);
  if (bytes.empty() || (!goes_on && ch == U' ')) {
    prefix_.clear();
    return {{}, false};
  }
  if (!goes_on) {
    prefix_ = bytes;
    return {prefix_, true};
  }
  std::size_t len;
  const char32_t first = decode_char(locale, prefix_, 0, &len);
  if (len == prefix_.size() && lowered(first) == lowered(decode_char(locale, bytes, 0, &len)))
    return {prefix_, true};
  prefix_ += bytes;
  return {prefix_, false};
}

int find_prefixed(const TextLocale& locale, const NameList& names, std::size_t from,
                  std::string_view prefix) {
  const std::size_t n = names.size();
  if (n == 0 || prefix.empty()) return -1;
  if (from >= n) from = 0;
  if (names.sorted()) {
    // The entry it starts at is the answer whenever it matches (the next
    // name of a run for a letter typed again, the same one for a longer
    // prefix), which spares the search.
    if (begins_with(locale, names[from], 0, prefix, 0, names.folding()))
      return static_cast<int>(from);
    Nearest nearest{from};
    search_runs(locale, names, prefix, 0, 0, n, 0, nearest);
    const std::size_t at = nearest.after != std::string_view::npos ? nearest.after : nearest.first;
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
  }
  const ByteFold fold;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = (from + k) % n;
    if (begins_with(locale, names[i], 0, prefix, 0, fold)) return static_cast<int>(i);
  }
  return -1;
}

std::int64_t monotonic_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace cells
