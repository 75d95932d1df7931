// The file list at scale: the pattern match, and the read that waits until
// the list is needed (the name store and its order: cells/name_list_test.cpp).
#include "forms/file_list.h"

#include <fnmatch.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>

#include "forms/controls.h"
#include "forms/error.h"
#include "tests/support/temp_dir.h"

using namespace cells;
using namespace forms;

namespace {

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
  support::TempDir dir;
  mkdir(dir.file("one").c_str(), 0755);
  mkdir(dir.file("two").c_str(), 0755);
  std::ofstream(dir.file("one/a.kmx")) << "x";
  std::ofstream(dir.file("one/b.txt")) << "x";
  std::ofstream(dir.file("two/c.kmx")) << "x";
  support::InFolder in(dir.path());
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

// The path kept is the folder's full name without links or dots, however
// the text named it; realpath() is the reference.
TEST(FileList, ThePathIsTheFoldersOwnFullName) {
  support::TempDir dir;
  mkdir(dir.file("one").c_str(), 0755);
  mkdir(dir.file("two").c_str(), 0755);
  ASSERT_EQ(symlink("one", dir.file("link").c_str()), 0);
  support::InFolder in(dir.path());
  FileListBox list("File1", 0, 0, 19, 7, 0);
  for (const char* text : {"one", "one/", "./one/../two", "link", "link/../two", "two//"}) {
    list.set_path(text);
    char want[PATH_MAX];
    ASSERT_NE(realpath(dir.file(text).c_str(), want), nullptr) << text;
    EXPECT_EQ(list.path(), want) << text;
    list.set_path(dir.file(text));  // the same, given in full
    EXPECT_EQ(list.path(), want) << text;
  }
}

TEST(FileList, AFolderMayDifferWhereItsStampOrTheClockCannotTellItIsTheSame) {
  FolderStamp ns;  // a file system with nanoseconds
  ns.valid = true;
  ns.dev = 8;
  ns.ino = 1234;
  ns.mtime = {1000, 500};
  ns.ctime = {1000, 500};
  ns.read_at = {1005, 0};
  FolderStamp s2 = ns;  // seconds only: taken to tick every two
  s2.mtime = s2.ctime = {1000, 0};
  auto with = [](FolderStamp s, timespec read_at) {
    s.read_at = read_at;
    return s;
  };
  struct Case {
    const char* what;
    FolderStamp last;
    dev_t dev;
    ino_t ino;
    timespec mtime, ctime, clock;
    bool may_differ;
  };
  const timespec later{2000, 0};
  const Case cases[] = {
      {"the same folder, read long after its change",
       ns,
       8,
       1234,
       {1000, 500},
       {1000, 500},
       later,
       false},
      {"never read", FolderStamp{}, 8, 1234, {1000, 500}, {1000, 500}, later, true},
      {"another device", ns, 9, 1234, {1000, 500}, {1000, 500}, later, true},
      {"another folder", ns, 8, 1235, {1000, 500}, {1000, 500}, later, true},
      {"modified a nanosecond later", ns, 8, 1234, {1000, 501}, {1000, 501}, later, true},
      {"changed alone (a rename keeps the mtime)",
       ns,
       8,
       1234,
       {1000, 500},
       {1000, 900},
       later,
       true},
      {"read 10 ms after the change: the same tick",
       with(ns, {1000, 10000500}),
       8,
       1234,
       {1000, 500},
       {1000, 500},
       later,
       true},
      {"read 30 ms after the change",
       with(ns, {1000, 30000500}),
       8,
       1234,
       {1000, 500},
       {1000, 500},
       later,
       false},
      {"the clock gone back since the read",
       ns,
       8,
       1234,
       {1000, 500},
       {1000, 500},
       {1004, 0},
       true},
      {"seconds: read 1.9 s after",
       with(s2, {1001, 900000000}),
       8,
       1234,
       {1000, 0},
       {1000, 0},
       later,
       true},
      {"seconds: read 2 s after", with(s2, {1002, 0}), 8, 1234, {1000, 0}, {1000, 0}, later, false},
      {"seconds: modified in the next second",
       with(s2, {1002, 0}),
       8,
       1234,
       {1001, 0},
       {1001, 0},
       later,
       true},
  };
  for (const Case& c : cases) {
    struct stat now {};
    now.st_dev = c.dev;
    now.st_ino = c.ino;
    now.st_mtim = c.mtime;
    now.st_ctim = c.ctime;
    EXPECT_EQ(folder_may_differ(c.last, now, c.clock), c.may_differ) << c.what;
  }
}

// Waits until a read of the folder now can no longer share a timestamp tick
// with its last change (two seconds where it keeps no nanoseconds).
void wait_past_last_change(const std::string& folder) {
  for (;;) {
    struct stat st {};
    timespec now{};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &now), 0);
    if (!folder_may_differ(folder_stamp(st, now), st, now)) return;
    sched_yield();
  }
}

// A name that is a symbolic link is listed as what it points to now: a
// target made or removed elsewhere changes the list, though not the folder.
TEST(FileList, ALinkIsListedAsItsTargetIsAtEachFocusEntry) {
  support::TempDir dir;
  mkdir(dir.file("samples").c_str(), 0755);
  std::ofstream(dir.file("samples/a.kmx")) << "x";
  ASSERT_EQ(symlink("../target", dir.file("samples/l.kmx").c_str()), 0);
  wait_past_last_change(dir.file("samples"));
  support::InFolder in(dir.path());
  FileListBox list("File1", 0, 0, 19, 7, 0);
  list.set_path("samples");
  list.set_pattern("*.kmx");
  EXPECT_EQ(list.items(), std::vector<std::string>{"a.kmx"});
  std::ofstream(dir.file("target")) << "x";
  list.set_path("samples");
  EXPECT_EQ(list.items(), (std::vector<std::string>{"a.kmx", "l.kmx"}));
  ASSERT_EQ(unlink(dir.file("target").c_str()), 0);
  list.set_path("samples");
  EXPECT_EQ(list.items(), std::vector<std::string>{"a.kmx"});
}

}  // namespace
