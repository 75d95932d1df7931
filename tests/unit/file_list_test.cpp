// The file list at scale: the compact name store, its case-folding order, the
// pattern match, and the read that waits until the list is needed.
#include "forms/file_list.h"

#include <fnmatch.h>
#include <gtest/gtest.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>

#include "forms/cells/error.h"
#include "forms/controls.h"
#include "panel_fixture.h"

using namespace forms;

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

TEST(FileList, PatternsMatchAsTheCLibraryMatchesWithoutCase) {
  // fnmatch with case folding is the reference for "*" and "?" (no brackets,
  // no backslashes in these patterns).
  const std::vector<std::string> patterns = {
      "*.kmx", "*.KMX", "?.txt", "s?ene*", "*",  "**", "a*a", "*a*b*", "*.*.*",      "x?*?y",
      "*mx",   "scene", "",      "?",      "*?", "a*", "*b",  "*kmx*", "s*e*n*e.kmx"};
  const std::vector<std::string> names = {
      "scene.kmx", "SCENE.KMX", "a",     "aa", "aba",   "ab",  "a.txt",  "ab.txt", "x12y",
      "xy",        "x1y",       "scene", "",   "b.k.m", "kmx", "s.kmxx", "abab",   "Scene.kmx"};
  for (const std::string& p : patterns) {
    if (p == "*.*") continue;
    for (const std::string& n : names)
      EXPECT_EQ(pattern_matches(p, n), fnmatch(p.c_str(), n.c_str(), FNM_CASEFOLD) == 0)
          << "'" << p << "' on '" << n << "'";
  }
  // "*.*" is every name, with or without a dot.
  for (const std::string& n : names) EXPECT_TRUE(pattern_matches("*.*", n)) << n;
}

TEST(FileList, ReadsTheFolderWhenTheListIsNeededAndKeepsErrorsWhereTheyWere) {
  TempFolder dir;
  mkdir(dir.file("one").c_str(), 0755);
  mkdir(dir.file("two").c_str(), 0755);
  std::ofstream(dir.file("one/a.kmx")) << "x";
  std::ofstream(dir.file("one/b.txt")) << "x";
  std::ofstream(dir.file("two/c.kmx")) << "x";
  InFolder in(dir.path());
  FileListBox list("File1", 0, 0, 19, 7, 0);
  list.set_path("one");
  list.set_pattern("*.kmx");
  // A file made after the path and pattern were set, before the list is
  // needed, is listed: the folder is read when it is needed.
  std::ofstream(dir.file("one/z.kmx")) << "x";
  EXPECT_EQ(list.items(), (std::vector<std::string>{"a.kmx", "z.kmx"}));
  EXPECT_EQ(list.list_index(), -1);
  list.set_list_index(1);
  EXPECT_EQ(list.file_name(), "z.kmx");

  // A folder that is not there fails at once, and the list stays as it was.
  try {
    list.set_path("three");
    ADD_FAILURE() << "accepted a missing folder";
  } catch (const RuntimeError& e) {
    EXPECT_STREQ(e.what(), "Path not found");
  }
  EXPECT_EQ(list.path(), dir.file("one"));
  EXPECT_EQ(list.file_name(), "z.kmx");

  // The folder opened when the path was set is the one read, even when its
  // name has moved on before the read.
  list.set_path("two");
  ASSERT_EQ(rename(dir.file("two").c_str(), dir.file("moved").c_str()), 0);
  EXPECT_EQ(list.list_index(), -1);
  EXPECT_EQ(list.items(), std::vector<std::string>{"c.kmx"});
  // A pattern set once the folder has gone lists nothing.
  list.set_pattern("*.*");
  EXPECT_EQ(list.item_count(), 0u);
}

}  // namespace
