#include "panel/files.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>

#include "forms/controls.h"
#include "forms/error.h"
#include "forms/file_list.h"
#include "panel/settings.h"
#include "tests/support/other_user.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"

namespace {

using support::in_child;

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

mode_t mode_of(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 ? st.st_mode & 07777 : 0;
}

std::string error_of_write(const char* name, const std::string& bytes) {
  try {
    panel::write_file_whole(name, bytes);
  } catch (const forms::RuntimeError& e) {
    return e.what();
  }
  return "";
}

class FilesInFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = folder_.path();
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);  // an unprivileged child must reach it
    in_.emplace(root_);
    old_umask_ = umask(022);
  }
  void TearDown() override {
    umask(old_umask_);
    in_.reset();
  }

  std::set<std::string> names(const std::string& folder = ".") const {
    std::set<std::string> found;
    DIR* d = opendir(folder.c_str());
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") found.insert(e->d_name);
    closedir(d);
    return found;
  }

  support::TempDir folder_{"/tmp"};  // in a folder that an unprivileged child passes through
  std::optional<support::InFolder> in_;
  std::string root_;
  mode_t old_umask_ = 0;
};

TEST_F(FilesInFolder, ExistenceIsARegularFileOfThatName) {
  put("plain", "x");
  ASSERT_EQ(symlink("plain", "link"), 0);
  ASSERT_EQ(mkdir("folder", 0755), 0);
  ASSERT_EQ(symlink("folder", "folderlink"), 0);
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  ASSERT_EQ(symlink("nowhere", "dangling"), 0);
  put("ro", "x");
  ASSERT_EQ(chmod("ro", 0444), 0);
  struct Case {
    const char* name;
    bool exists;
  } cases[] = {
      {"plain", true},       {"link", true},    {"ro", true},        {"folder", false},
      {"folderlink", false}, {"fifo", false},   {"dangling", false}, {"missing", false},
      {"PLAIN", false},      {"plain ", false},
  };
  for (const Case& c : cases) EXPECT_EQ(panel::file_exists(c.name), c.exists) << c.name;
}

TEST_F(FilesInFolder, NewFileGetsTheBytesAndAnOrdinaryMode) {
  const std::string bytes = "one\r\ntwo\0three\r\n";
  panel::write_file_whole("MERIDOCK.CFG", bytes);
  EXPECT_EQ(contents("MERIDOCK.CFG"), bytes);
  EXPECT_EQ(mode_of("MERIDOCK.CFG"), 0644u);
  EXPECT_EQ(names(), std::set<std::string>{"MERIDOCK.CFG"});

  umask(027);
  panel::write_file_whole("KORMAX.DEF", "");
  EXPECT_EQ(contents("KORMAX.DEF"), "");
  EXPECT_EQ(mode_of("KORMAX.DEF"), 0640u);
}

TEST_F(FilesInFolder, ReplacingKeepsTheModeAndFollowsLinks) {
  put("MERIDOCK.CFG", std::string(5000, 'o'));
  ASSERT_EQ(chmod("MERIDOCK.CFG", 0600), 0);
  panel::write_file_whole("MERIDOCK.CFG", "new\r\n");
  EXPECT_EQ(contents("MERIDOCK.CFG"), "new\r\n");
  EXPECT_EQ(mode_of("MERIDOCK.CFG"), 0600u);

  ASSERT_EQ(mkdir("real", 0755), 0);
  put("real/target", "old");
  ASSERT_EQ(symlink("real/target", "KORMAX.DEF"), 0);
  panel::write_file_whole("KORMAX.DEF", "new");
  struct stat st;
  ASSERT_EQ(lstat("KORMAX.DEF", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(contents("real/target"), "new");
  EXPECT_EQ(names("real"), std::set<std::string>{"target"});
  EXPECT_EQ(names(), (std::set<std::string>{"KORMAX.DEF", "MERIDOCK.CFG", "real"}));
}

TEST_F(FilesInFolder, ReadOnlyFileIsRefusedAndKept) {
  // Mode 0444 is read-only for root too: no write bit at all.
  put("MERIDOCK.CFG", "old");
  ASSERT_EQ(chmod("MERIDOCK.CFG", 0444), 0);
  EXPECT_EQ(error_of_write("MERIDOCK.CFG", "new"), "Path/File access error");
  EXPECT_EQ(contents("MERIDOCK.CFG"), "old");
  EXPECT_EQ(mode_of("MERIDOCK.CFG"), 0444u);
  EXPECT_EQ(names(), std::set<std::string>{"MERIDOCK.CFG"});
}

TEST_F(FilesInFolder, FileNotWritableByThisUserIsRefused) {
  SKIP_UNLESS_ROOT("to make a file owned by someone else");
  // The folder lets nobody create files, so only the file's own mode stops a rename.
  ASSERT_EQ(mkdir("open", 0777), 0);
  ASSERT_EQ(chmod("open", 0777), 0);
  put("open/MERIDOCK.CFG", "root's");
  ASSERT_EQ(chmod("open/MERIDOCK.CFG", 0644), 0);
  std::string message = in_child(
      [] {
        if (chdir("open") != 0) return std::string("chdir failed");
        return error_of_write("MERIDOCK.CFG", "nobody's");
      },
      true);
  EXPECT_EQ(message, "Path/File access error");
  EXPECT_EQ(contents("open/MERIDOCK.CFG"), "root's");
  EXPECT_EQ(names("open"), std::set<std::string>{"MERIDOCK.CFG"});
}

TEST_F(FilesInFolder, FolderThatTakesNoFileRefusesNewOnesAndRewritesWritableOnesInPlace) {
  // chmod does not stop root, so the writes run as an unprivileged user.
  ASSERT_EQ(mkdir("locked", 0755), 0);
  put("locked/KORMAX.DEF", "old and longer");
  ASSERT_EQ(chmod("locked/KORMAX.DEF", 0666), 0);
  put("locked/ro", "kept");
  ASSERT_EQ(chmod("locked/ro", 0444), 0);
  ASSERT_EQ(chmod("locked", 0555), 0);
  struct stat before;
  ASSERT_EQ(stat("locked/KORMAX.DEF", &before), 0);
  std::string message = in_child(
      [] {
        if (chdir("locked") != 0) return std::string("chdir failed");
        std::string replace = error_of_write("KORMAX.DEF", "new");
        std::string create = error_of_write("MERIDOCK.CFG", "new");
        std::string read_only = error_of_write("ro", "new");
        return replace + "|" + create + "|" + read_only;
      },
      true);
  EXPECT_EQ(message, "|Path/File access error|Path/File access error");
  EXPECT_EQ(contents("locked/KORMAX.DEF"), "new");
  struct stat after;
  ASSERT_EQ(stat("locked/KORMAX.DEF", &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // the same file, written over
  EXPECT_EQ(after.st_mode & 07777, 0666u);
  EXPECT_EQ(contents("locked/ro"), "kept");
  EXPECT_EQ(names("locked"), (std::set<std::string>{"KORMAX.DEF", "ro"}));
}

TEST_F(FilesInFolder, DanglingLinkCreatesItsTargetAndALoopIsRefused) {
  ASSERT_EQ(mkdir("real", 0755), 0);
  ASSERT_EQ(symlink("real/new.cfg", "MERIDOCK.CFG"), 0);
  ASSERT_EQ(symlink("MERIDOCK.CFG", "chain"), 0);  // a link to the dangling link
  panel::write_file_whole("chain", "bytes");
  EXPECT_EQ(contents("real/new.cfg"), "bytes");
  struct stat st;
  ASSERT_EQ(lstat("MERIDOCK.CFG", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(lstat("chain", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(mode_of("real/new.cfg"), 0644u);

  ASSERT_EQ(symlink((root_ + "/real/abs.cfg").c_str(), "absolute"), 0);
  panel::write_file_whole("absolute", "abs");
  EXPECT_EQ(contents("real/abs.cfg"), "abs");

  ASSERT_EQ(symlink("loop-b", "loop-a"), 0);
  ASSERT_EQ(symlink("loop-a", "loop-b"), 0);
  ASSERT_EQ(symlink("self", "self"), 0);
  ASSERT_EQ(symlink("gone/x.cfg", "no-folder"), 0);
  for (const char* name : {"loop-a", "self", "no-folder"})
    EXPECT_EQ(error_of_write(name, "x"), "Path/File access error") << name;
  EXPECT_EQ(names("real"), (std::set<std::string>{"abs.cfg", "new.cfg"}));
  EXPECT_EQ(names(), (std::set<std::string>{"MERIDOCK.CFG", "absolute", "chain", "loop-a", "loop-b",
                                            "no-folder", "real", "self"}));
}

TEST_F(FilesInFolder, NameHeldByAFolderOrPipeIsLeftAlone) {
  ASSERT_EQ(mkdir("MERIDOCK.CFG", 0755), 0);
  put("MERIDOCK.CFG/inside", "x");
  ASSERT_EQ(mkfifo("KORMAX.DEF", 0644), 0);
  EXPECT_EQ(error_of_write("MERIDOCK.CFG", "new"), "Path/File access error");
  EXPECT_EQ(error_of_write("KORMAX.DEF", "new"), "Path/File access error");
  EXPECT_EQ(names("MERIDOCK.CFG"), std::set<std::string>{"inside"});
  struct stat st;
  ASSERT_EQ(lstat("KORMAX.DEF", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(names(), (std::set<std::string>{"KORMAX.DEF", "MERIDOCK.CFG"}));
}

TEST_F(FilesInFolder, FileSizeLimitIsDiskFullAndKeepsTheOldFile) {
  const std::string old = std::string(300, 'o') + "\r\n";
  put("MERIDOCK.CFG", old);
  std::string message = in_child([] {
    signal(SIGXFSZ, SIG_IGN);  // so the write fails with an error instead of a signal
    struct rlimit limit = {1000, 1000};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("setrlimit failed");
    std::string first = error_of_write("MERIDOCK.CFG", std::string(5000, 'n'));
    std::string second = error_of_write("KORMAX.DEF", std::string(1001, 'n'));
    std::string fits = error_of_write("small", std::string(1000, 's'));
    return first + "|" + second + "|" + fits;
  });
  EXPECT_EQ(message, "Disk full|Disk full|");
  EXPECT_EQ(contents("MERIDOCK.CFG"), old);
  EXPECT_EQ(contents("small"), std::string(1000, 's'));
  EXPECT_EQ(names(), (std::set<std::string>{"MERIDOCK.CFG", "small"}));
}

// A file size limit that cuts a write in place part way: what the failing
// write left is undone, so the file holds its old bytes; a limit the new bytes
// fit under lets them in whole.
TEST_F(FilesInFolder, InPlaceRewriteCutShortPutsTheOldBytesBack) {
  const std::string old = std::string(300, 'o') + "\r\n";
  struct Case {
    std::size_t new_size;
    rlim_t limit;
    const char* message;
  } cases[] = {
      {5000, 1000, "Disk full"},                  // the part past the old end stops at the limit
      {5000, 100, "Disk full"},                   // the limit is below the old end already
      {200, 100, "Disk full"},                    // the write over the old bytes stops at the limit
      {302, 0, "Disk full"},     {200, 200, ""},  // fits: cut to the new length
      {900, 1000, ""},
  };
  ASSERT_EQ(mkdir("locked", 0755), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.new_size) + " bytes under a limit of " + std::to_string(c.limit));
    put("locked/KORMAX.DEF", old);
    ASSERT_EQ(chmod("locked/KORMAX.DEF", 0666), 0);
    ASSERT_EQ(chmod("locked", 0555), 0);
    const std::string bytes(c.new_size, 'n');
    std::string message = in_child(
        [&] {
          signal(SIGXFSZ, SIG_IGN);
          struct rlimit limit = {c.limit, c.limit};
          if (chdir("locked") != 0 || setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return std::string("setup failed");
          return error_of_write("KORMAX.DEF", bytes);
        },
        true);
    ASSERT_EQ(chmod("locked", 0755), 0);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(contents("locked/KORMAX.DEF"), *c.message ? old : bytes);
    EXPECT_EQ(names("locked"), std::set<std::string>{"KORMAX.DEF"});
  }
}

const std::string kDesignLine =
    R"("c:\kormax\include","c:\kormax\samples",-1,0,-1,0,0,-1,0,0,0,0,-1,0,0,1,0,0,1,1,0,1,0,"","")"
    "\r\n";

std::string error_of_read(const char* name) {
  try {
    panel::read_settings_file(name);
  } catch (const forms::RuntimeError& e) {
    return e.what();
  }
  return "";
}

TEST_F(FilesInFolder, RestoreReadsOnlyAsFarAsTheRecord) {
  // A record whose first text runs past the first read and the next ones.
  const std::string long_text(300000, 'i');
  put("long", "\"" + long_text + kDesignLine.substr(kDesignLine.find("\",")));
  EXPECT_EQ(panel::read_settings_file("long").text[panel::kText1], long_text);

  // Whatever follows the record is never read.
  put("huge", kDesignLine);
  ASSERT_EQ(truncate("huge", 3LL << 30), 0);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(panel::read_settings_file("huge").text[panel::kText2], "c:\\kormax\\samples");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));

  // The cap: a record of exactly 16 MiB is read, one byte more is not, with
  // or without the line end that would come after it.
  const std::string rest = kDesignLine.substr(kDesignLine.find("\","));
  const std::size_t cap = 16 << 20;
  struct Case {
    std::string bytes;
    const char* error;
  } cases[] = {
      {"\"" + std::string(cap - 1 - rest.size(), 'i') + rest, ""},
      {"\"" + std::string(cap - 1 - rest.size() + 2, 'i') + rest.substr(0, rest.size() - 2), ""},
      {"\"" + std::string(cap - rest.size(), 'i') + rest, "Out of memory"},
      {"\"" + std::string(cap, 'x'), "Out of memory"},
      {"\"" + std::string(cap - 1, 'x'), "Input past end of file"},
  };
  for (const Case& c : cases) {
    put("capped", c.bytes);
    EXPECT_EQ(error_of_read("capped"), c.error) << c.bytes.size() << " bytes";
  }
}

TEST_F(FilesInFolder, RestoreReadErrorsAreAccessErrors) {
  ASSERT_EQ(symlink("/proc/self/mem", "mem"), 0);  // a regular file that fails every read
  put("unreadable", kDesignLine);
  ASSERT_EQ(chmod("unreadable", 0), 0);
  ASSERT_EQ(mkdir("folder", 0755), 0);
  EXPECT_EQ(error_of_read("mem"), "Path/File access error");
  EXPECT_EQ(error_of_read("folder"), "Path/File access error");
  EXPECT_EQ(error_of_read("missing"), "Path/File access error");
  EXPECT_EQ(in_child([] { return error_of_read("unreadable"); }, true), "Path/File access error");
  // The record's own errors come through as they are.
  put("short", "\"a\",\"b\",1");
  EXPECT_EQ(error_of_read("short"), "Input past end of file");
}

std::string record_with_text1(const std::string& text1) {
  return "\"" + text1 + kDesignLine.substr(kDesignLine.find("\","));
}

// Every part of a path is looked up in the folder reached before it, as the
// system looks it up: a folder link on the way is followed, ".." after it
// goes up from where the link led, a relative link is read from its own
// folder. The existence test, the read and the save reach the same file;
// where the path leads to no file, each says so and nothing is made.
TEST_F(FilesInFolder, EveryPartOfAPathIsFollowedAsTheSystemWould) {
  ASSERT_EQ(mkdir("real", 0755), 0);
  ASSERT_EQ(mkdir("real/deep", 0755), 0);
  put("real/deep/file", "deep");
  put("real/top", "top");
  put("top", "not this one");
  const std::pair<std::string, std::string> links[] = {
      {"d", "real/deep"},                        // a folder link
      {"viad", "d/file"},                        // through it
      {"up", "d/../top"},                        // ".." from real/deep: real/top, not ./top
      {"real/rel", "deep/file"},                 // relative to real/
      {"viarel", "real/rel"},                    // a link to that link
      {"viaabs", root_ + "/real/./deep//file"},  // absolute
      {"create", "d/new.cfg"},                   // a file that a save makes
      {"slash", "d/"},                           // a folder, not a file
      {"dots", "d/.."},                          // a folder too
      {"notdir", "top/x"},                       // a file is no folder
      {"loop1", "loop2/x"},                      // a loop through folder parts
      {"loop2", "loop1/x"},
  };
  for (const auto& [link, to] : links) ASSERT_EQ(symlink(to.c_str(), link.c_str()), 0) << link;
  struct Case {
    const char* name;
    const char* file;  // the file reached; null: none
  } cases[] = {
      {"viad", "real/deep/file"},
      {"d/file", "real/deep/file"},
      {"up", "real/top"},
      {"viarel", "real/deep/file"},
      {"viaabs", "real/deep/file"},
      {"real/../d/file", "real/deep/file"},
      {"create", "real/deep/new.cfg"},
      {"slash", nullptr},
      {"dots", nullptr},
      {"notdir", nullptr},
      {"loop1", nullptr},
      {"d/", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.file) {
      EXPECT_EQ(panel::file_exists(c.name), c.file != std::string("real/deep/new.cfg"));
      EXPECT_EQ(error_of_write(c.name, record_with_text1(c.name)), "");
      EXPECT_EQ(contents(c.file), record_with_text1(c.name));
      EXPECT_TRUE(panel::file_exists(c.name));
      EXPECT_EQ(panel::read_settings_file(c.name).text[panel::kText1], c.name);
    } else {
      EXPECT_FALSE(panel::file_exists(c.name));
      EXPECT_EQ(error_of_write(c.name, "x"), "Path/File access error");
      EXPECT_EQ(error_of_read(c.name), "Path/File access error");
    }
  }
  EXPECT_EQ(contents("top"), "not this one");
  EXPECT_EQ(names("real/deep"), (std::set<std::string>{"file", "new.cfg"}));
  EXPECT_EQ(names("real"), (std::set<std::string>{"deep", "rel", "top"}));
  std::set<std::string> here = {"real", "top"};
  for (const auto& [link, to] : links)
    if (link.find('/') == std::string::npos) here.insert(link);
  EXPECT_EQ(names(), here);
}

// In a sticky folder that everyone may write, a folder link on the way that
// belongs neither to this user nor to the folder's owner is refused as the
// file's own link is: for the read and the save, through a link of the
// user's or in the name itself. The user's own folder link there is
// followed. The existence test follows every link, whoever made it.
TEST_F(FilesInFolder, AnotherUsersFolderLinkInAStickyFolderIsRefused) {
  SKIP_UNLESS_ROOT("to make links of another user");
  ASSERT_EQ(mkdir("shared", 0755), 0);
  ASSERT_EQ(chmod("shared", 01777), 0);
  ASSERT_EQ(mkdir("private", 0700), 0);
  put("private/MERIDOCK.CFG", record_with_text1("secret"));
  ASSERT_EQ(symlink("../private", "shared/theirs"), 0);
  ASSERT_EQ(lchown("shared/theirs", 61000, 61000), 0);
  ASSERT_EQ(symlink("../private", "shared/mine"), 0);
  ASSERT_EQ(symlink("theirs/MERIDOCK.CFG", "shared/MERIDOCK.CFG"), 0);
  ASSERT_EQ(symlink("mine/../shared/theirs/MERIDOCK.CFG", "shared/KORMAX.DEF"), 0);
  for (const char* name :
       {"shared/MERIDOCK.CFG", "shared/KORMAX.DEF", "shared/theirs/MERIDOCK.CFG"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(panel::file_exists(name));
    EXPECT_EQ(error_of_read(name), "Path/File access error");
    EXPECT_EQ(error_of_write(name, record_with_text1("overwritten")), "Path/File access error");
  }
  EXPECT_EQ(panel::read_settings_file("shared/mine/MERIDOCK.CFG").text[panel::kText1], "secret");
  EXPECT_EQ(contents("private/MERIDOCK.CFG"), record_with_text1("secret"));
  EXPECT_EQ(names("private"), std::set<std::string>{"MERIDOCK.CFG"});
  EXPECT_EQ(names("shared"),
            (std::set<std::string>{"KORMAX.DEF", "MERIDOCK.CFG", "mine", "theirs"}));
}

TEST_F(FilesInFolder, FileListSortsWithoutRegardToCase) {
  for (const char* name : {"B.kmx", "a.kmx", "C.KMX", "b.kmx"}) put(name, "x");
  const std::vector<std::string> listed = forms::list_files(".", "*.*").strings();
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed[0], "a.kmx");
  // B.kmx and b.kmx are the same name without regard to case; either may come first.
  EXPECT_EQ(std::set<std::string>(listed.begin() + 1, listed.begin() + 3),
            (std::set<std::string>{"B.kmx", "b.kmx"}));
  EXPECT_EQ(listed[3], "C.KMX");
}

// Case is folded as the locale folds it, past ASCII too: in Latin-1 E acute
// (0xC9) and e acute (0xE9) are one letter, so the second letters decide, and
// the folded byte 0xE9 sorts after 'z' as strcasecmp() puts it.
TEST_F(FilesInFolder, FileListFoldsCaseAsTheLocaleDoes) {
  const std::string locales = root_ + "/locales";
  const std::string make =
      "localedef -i en_US -f ISO-8859-1 '" + locales + "/en_US.ISO-8859-1' 2>/dev/null";
  ASSERT_EQ(mkdir(locales.c_str(), 0755), 0);
  ASSERT_EQ(system(make.c_str()), 0) << "localedef (Debian's locales) makes the locale";
  const std::string big_e_b = std::string(1, '\xc9') + "b",
                    small_e_a = std::string(1, '\xe9') + "a";
  ASSERT_EQ(mkdir("names", 0755), 0);
  for (const std::string& name : {std::string("z"), big_e_b, small_e_a}) put("names/" + name, "x");

  const std::string old = setlocale(LC_CTYPE, nullptr);
  setenv("LOCPATH", locales.c_str(), 1);
  const bool latin1 = setlocale(LC_CTYPE, "en_US.ISO-8859-1") != nullptr;
  std::vector<std::string> listed;
  if (latin1) listed = forms::list_files("names", "*.*").strings();
  setlocale(LC_CTYPE, old.c_str());
  unsetenv("LOCPATH");
  ASSERT_TRUE(latin1) << "the locale made in " << locales << " was not taken";
  EXPECT_EQ(listed, (std::vector<std::string>{"z", small_e_a, big_e_b}));
  // The C locale folds nothing past ASCII: the bytes decide.
  EXPECT_EQ(forms::list_files("names", "*.*").strings(),
            (std::vector<std::string>{"z", big_e_b, small_e_a}));
}

}  // namespace
