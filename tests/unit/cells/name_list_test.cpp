// The compact name store of the lists, and its case-folding order.
#include "cells/name_list.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace cells;

namespace {

// The order the list had when it sorted strings: strcasecmp, then the bytes.
std::vector<std::string> reference_order(std::vector<std::string> v) {
  std::sort(v.begin(), v.end(), [](const std::string& a, const std::string& b) {
    const int c = strcasecmp(a.c_str(), b.c_str());
    return c != 0 ? c < 0 : a < b;
  });
  return v;
}

std::vector<std::string> sorted_by_list(const std::vector<std::string>& v) {
  NameList list;
  for (const std::string& s : v) list.push_back(s);
  list.sort_folded();
  return list.strings();
}

TEST(NameList, HoldsItemsInTheOrderAddedUntilSorted) {
  NameList list;
  for (const char* s : {"b", "", "A longer item than sixteen bytes", "a"}) list.push_back(s);
  EXPECT_EQ(list.strings(),
            (std::vector<std::string>{"b", "", "A longer item than sixteen bytes", "a"}));
  list.sort_folded();
  EXPECT_EQ(list.strings(),
            (std::vector<std::string>{"", "a", "A longer item than sixteen bytes", "b"}));
  list.push_back("0");  // added after the sort: at the end
  EXPECT_EQ(list[4], "0");
  list.clear();
  EXPECT_TRUE(list.empty());
  list.push_back("again");
  EXPECT_EQ(list.strings(), std::vector<std::string>{"again"});
}

TEST(NameList, SortsAsStrcasecmpThenBytes) {
  // Cases where a folded prefix alone cannot decide, or where folding to upper
  // and to lower case disagree ('_' lies between the two cases).
  const std::vector<std::string> tricky = {"_a",
                                           "Ab",
                                           "aB",
                                           "AB",
                                           "ab",
                                           "a",
                                           "sample_0001",
                                           "SAMPLE_0001",
                                           "sample_00010",
                                           "sample_0002",
                                           "Sample_0001x",
                                           "samplE_000",
                                           "abcdefgh",
                                           "ABCDEFGH",
                                           "abcdefg",
                                           "abcdefghi",
                                           "\xc3\xa9t\xc3\xa9",
                                           "\xc3\x89t\xc3\xa9",
                                           "~tilde",
                                           "[bracket",
                                           "Zed",
                                           "zed",
                                           "zed!"};
  EXPECT_EQ(sorted_by_list(tricky), reference_order(tricky));

  // Many names over a small alphabet: shared prefixes of every length, and
  // groups big enough for every pass of the sort.
  std::mt19937 rng(11);
  const std::string alphabet = "aAbB_-.0zZ\x80\xff";
  std::vector<std::string> many;
  for (int i = 0; i < 20000; ++i) {
    std::string s;
    const int len = 1 + static_cast<int>(rng() % 14);
    for (int k = 0; k < len; ++k) s += alphabet[rng() % alphabet.size()];
    many.push_back(s);
  }
  EXPECT_EQ(sorted_by_list(many), reference_order(many));
}

}  // namespace
