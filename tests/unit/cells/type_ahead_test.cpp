// Type-ahead's search: a sorted list searched by halves against a plain walk
// over the names.
#include "cells/type_ahead.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <random>
#include <string>
#include <vector>

#include "cells/name_list.h"
#include "cells/utf8.h"
#include "tests/unit/utf8_locale.h"

using namespace cells;

namespace {

// The reference: a walk over the names in list order that compares the
// prefix's characters with the name's through towlower.
int walked(const NameList& names, std::size_t from, const std::u32string& prefix) {
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::size_t i = (from + k) % names.size();
    const std::string_view name = names[i];
    std::size_t at = 0, c = 0;
    for (; c < prefix.size() && at < name.size(); ++c) {
      std::size_t len;
      const char32_t n = decode_char(kUtf8, name, at, &len);
      if (std::towlower(static_cast<wint_t>(n)) != std::towlower(static_cast<wint_t>(prefix[c])))
        break;
      at += len;
    }
    if (c == prefix.size()) return static_cast<int>(i);
  }
  return -1;
}

TEST(TypeAhead, ASortedListSearchedByHalvesFindsWhatAWalkFinds) {
  Utf8Locale locale;
  // Letters that fold by bytes in the sort (ASCII) and ones that do not
  // (e acute, n tilde: their cases have other bytes), and marks between.
  const std::u32string alphabet = U"aAbBzZ\u00e9\u00c9\u00f1\u00d1_.~ 0";
  std::mt19937 rng(20);
  auto pick = [&] { return alphabet[rng() % alphabet.size()]; };
  NameList sorted, walked_list;
  for (int i = 0; i < 3000; ++i) {
    std::string name;
    for (std::size_t n = 1 + rng() % 6; n > 0; --n) name += utf8(pick());
    sorted.push_back(name);
  }
  sorted.sort_folded();
  for (std::size_t i = 0; i < sorted.size(); ++i) walked_list.push_back(sorted[i]);
  ASSERT_TRUE(sorted.sorted());
  ASSERT_FALSE(walked_list.sorted());
  int found = 0;
  for (int i = 0; i < 2000; ++i) {
    std::u32string prefix;
    for (std::size_t n = 1 + rng() % 3; n > 0; --n) prefix += pick();
    std::string bytes;
    for (char32_t c : prefix) bytes += utf8(c);
    // From anywhere, and from the edges of the first run that matches: just
    // before it, its start, and the name after.
    const std::size_t n = sorted.size();
    const int run = walked(sorted, 0, prefix);
    found += run >= 0;
    std::vector<std::size_t> starts = {rng() % n};
    if (run >= 0)
      for (std::size_t k = 0; k < 3; ++k)
        starts.push_back((static_cast<std::size_t>(run) + n - 1 + k) % n);
    for (const std::size_t from : starts) {
      const int want = walked(sorted, from, prefix);
      ASSERT_EQ(find_prefixed(kUtf8, sorted, from, bytes), want)
          << "'" << bytes << "' from " << from;
      ASSERT_EQ(find_prefixed(kUtf8, walked_list, from, bytes), want)
          << "'" << bytes << "' from " << from;
    }
  }
  EXPECT_GT(found, 500);  // the prefixes hit as well as miss
}

}  // namespace
