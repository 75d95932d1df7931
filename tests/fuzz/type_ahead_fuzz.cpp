// Any bytes as the names of a list and a type-ahead prefix: the search of the
// sorted list by halves finds what a walk over the same names finds, invalid
// UTF-8 and bytes of a single-byte locale included.
#include <array>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "cells/type_ahead.h"
#include "cells/utf8.h"

namespace {

// The two locales an input may choose.
const cells::TextLocale& latin1() {
  static const cells::TextLocale locale = [] {
    std::array<char32_t, 128> chars{};
    for (std::size_t b = 0xA0; b <= 0xFF; ++b) chars[b - 0x80] = static_cast<char32_t>(b);
    return cells::TextLocale::single_byte(chars);
  }();
  return locale;
}

bool set_up() {
  std::setlocale(LC_ALL, "C.UTF-8");
  return true;
}

}  // namespace

// The first byte: bit 0 chooses UTF-8 or Latin-1, the rest where the search
// starts. Then the names, one a line, and the prefix after the last line end.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = set_up();
  (void)ready;
  if (size < 2) return 0;
  static const cells::TextLocale utf8;
  const cells::TextLocale& locale = data[0] & 1 ? utf8 : latin1();
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t last = rest.rfind('\n');
  if (last == std::string_view::npos) return 0;
  const std::string_view prefix = rest.substr(last + 1);
  cells::NameList sorted, walked;
  for (std::size_t at = 0; at <= last;) {
    const std::size_t end = rest.find('\n', at);
    sorted.push_back(rest.substr(at, end - at));
    at = end + 1;
  }
  sorted.sort_folded();
  for (std::size_t i = 0; i < sorted.size(); ++i) walked.push_back(sorted[i]);
  const std::size_t from = (data[0] >> 1) % sorted.size();
  const int a = cells::find_prefixed(locale, sorted, from, prefix);
  const int b = cells::find_prefixed(locale, walked, from, prefix);
  if (a != b) {
    std::fprintf(stderr, "type-ahead fuzz: by halves %d, walked %d\n", a, b);
    std::abort();
  }
  return 0;
}
