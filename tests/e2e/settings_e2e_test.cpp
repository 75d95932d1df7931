// .CFG and .DEF end to end: the bytes on disk, the overwrite question, a
// restart that restores what was saved, and saves into a folder that takes no
// new file or through a link.
#include <dirent.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <set>

#include "tests/support/panel_driver.h"

namespace e2e {
namespace {

TEST(SettingsE2E, FreshStartWritesTheDesignRecordAndDefaultsFile) {
  PanelRun p;
  ASSERT_TRUE(p.start()) << p.pty->dump();
  PtySession& s = *p.pty;

  p.click(kClickCfg);
  ASSERT_TRUE(s.wait_until([&] { return p.dir.read("MERIDOCK.CFG") == design_record(); }, 3000))
      << "MERIDOCK.CFG holds: " << p.dir.read("MERIDOCK.CFG").value_or("(no file)");
  EXPECT_EQ(design_record().size(), 93u);

  p.click(kClickDef);
  const std::string def = "+lc:\\kormax\\include +lc:\\kormax\\samples \r\n";
  ASSERT_EQ(def.size(), 42u);
  ASSERT_TRUE(s.wait_until([&] { return p.dir.read("KORMAX.DEF") == def; }, 3000))
      << "KORMAX.DEF holds: " << p.dir.read("KORMAX.DEF").value_or("(no file)");

  // Neither save says anything.
  p.pty->wait_quiet(80);
  EXPECT_FALSE(s.screen_contains("WARNING")) << s.dump();
  EXPECT_EQ(s.text(0, 29, 21), kTitle);
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
}

// Waits for the overwrite question and checks that it opened on "Cancel".
void expect_question(PanelRun& p) {
  PtySession& s = *p.pty;
  ASSERT_TRUE(s.wait_for_text(-1, kQuestion, 3000)) << s.dump();
  p.pty->wait_quiet(60);
  EXPECT_TRUE(s.screen_contains("WARNING")) << s.dump();
  auto cancel = s.find_text("Cancel");
  ASSERT_TRUE(cancel.has_value()) << s.dump();
  std::string row = s.row_text(cancel->row);
  auto ok = row.find("OK");
  EXPECT_NE(ok, std::string::npos) << "no OK beside Cancel";
  Pos c = s.cursor();
  EXPECT_EQ(c.row, cancel->row) << "the focus is not on Cancel\n" << s.dump();
  EXPECT_TRUE(c.col >= cancel->col - 3 && c.col <= cancel->col + 8)
      << "cursor col " << c.col << ", Cancel at " << cancel->col << "\n"
      << s.dump();
}

void expect_question_gone(PanelRun& p, int within_ms = 3000) {
  PtySession& s = *p.pty;
  ASSERT_TRUE(s.wait_until([&] { return !s.screen_contains(kQuestion); }, within_ms)) << s.dump();
  s.wait_quiet(60);
}

// Any cell but the GO and EXIT buttons' faces has a yellow background.
bool yellow_outside_buttons(const PtySession& s) {
  for (int r = 0; r < s.rows(); ++r)
    for (int c = 0; c < s.cols(); ++c)
      if (!(r >= 21 && r <= 23 && c >= 15 && c <= 27) && s.bg(r, c) == 14) return true;
  return false;
}

TEST(SettingsE2E, SecondSaveAsksAndOnlyOkReplacesThenRestartRestores) {
  PanelRun p;
  // The restored samples folder must exist: the file list goes there at start.
  p.make_samples_folder({"SCENE.KMX", "notes.txt"});
  p.dir.write("TOP.KMX", "x");
  ASSERT_TRUE(p.start()) << p.pty->dump();
  PtySession& s = *p.pty;
  p.click(kClickCfg);
  ASSERT_TRUE(s.wait_until([&] { return p.dir.read("MERIDOCK.CFG") == design_record(); }, 3000));

  // Quality to 9: from .CFG, which the click focused, Shift-Tab back to HScroll1, End.
  p.key(Key::ShiftTab, 2);
  ASSERT_TRUE(p.focus_on(at::kHScroll1)) << s.dump();
  p.key(Key::End);
  ASSERT_TRUE(s.wait_until([&] { return p.quality_label() == "  9 "; }, 2000)) << s.dump();

  EXPECT_FALSE(yellow_outside_buttons(s));
  int bells = s.bell_count();
  p.click(kClickCfg);
  expect_question(p);
  EXPECT_EQ(s.bell_count(), bells + 1);
  EXPECT_TRUE(yellow_outside_buttons(s)) << "the active border is not yellow\n" << s.dump();
  p.key(Key::Enter);  // on Cancel
  expect_question_gone(p);
  EXPECT_EQ(p.dir.read("MERIDOCK.CFG"), design_record());
  EXPECT_FALSE(yellow_outside_buttons(s)) << s.dump();

  p.click(kClickCfg);
  expect_question(p);
  p.pty->key(Key::Escape);
  expect_question_gone(p, 1000);  // at once, not after a long escape delay
  EXPECT_EQ(p.dir.read("MERIDOCK.CFG"), design_record());

  p.click(kClickCfg);
  expect_question(p);
  p.key(Key::Left);
  p.key(Key::Enter);  // on OK
  expect_question_gone(p);
  EXPECT_TRUE(s.wait_until([&] { return p.dir.read("MERIDOCK.CFG") == design_record(9); }, 2000))
      << p.dir.read("MERIDOCK.CFG").value_or("(no file)");

  p.click(kClickExit);
  ASSERT_EQ(s.wait_exit(3000).shell_status(), 0);

  // A restart restores the quality and lists the samples folder's scenes.
  ASSERT_TRUE(p.start()) << p.pty->dump();
  PtySession& s2 = *p.pty;
  EXPECT_EQ(p.quality_label(), "  9 ") << s2.dump();
  EXPECT_EQ(s2.text(14, 7, 9), "SCENE.KMX") << s2.dump();
  EXPECT_FALSE(s2.screen_contains("notes.txt")) << s2.dump();
  EXPECT_FALSE(s2.screen_contains("TOP.KMX")) << s2.dump();

  // Check2 on, then a save answered by a click on OK.
  p.click({11, 60});
  p.click(kClickCfg);
  expect_question(p);
  auto cancel = s2.find_text("Cancel");
  ASSERT_TRUE(cancel.has_value());
  int ok_col = -1;  // counted in cells, left of Cancel
  for (int c = 0; c + 1 < cancel->col; ++c)
    if (s2.text(cancel->row, c, 2) == "OK") ok_col = c;
  ASSERT_GE(ok_col, 0) << s2.dump();
  p.click({cancel->row, ok_col});
  expect_question_gone(p);
  EXPECT_TRUE(
      s2.wait_until([&] { return p.dir.read("MERIDOCK.CFG") == design_record(9, 1); }, 2000))
      << p.dir.read("MERIDOCK.CFG").value_or("(no file)");
  p.click(kClickExit);
  EXPECT_EQ(s2.wait_exit(3000).shell_status(), 0);
}

// ---- a check box value in the file that the control refuses

const Area kChecks[] = {at::kCheck1, at::kCheck2, at::kCheck3, at::kCheck4,
                        at::kCheck5, at::kCheck6, at::kCheck7};
const int kDesignChecks[] = {1, 0, 0, 1, 1, 0, 1};

// A record that differs from the design values in Text1 and the palette, so
// that a restore begun and then refused would show.
std::string record_with_checks(const int (&checks)[7]) {
  std::string r = "\"restored\",\"c:\\kormax\\samples\",-1,-1,0,0,0,-1,0,0,0,0,-1,0,0";
  for (int v : checks) r += "," + std::to_string(v);
  return r + ",0,\"\",\"\"\r\n";
}

const char* mark_of(int value) {
  return value == 1 ? "[X]" : value == 2 ? "[-]" : "[ ]";
}

class CheckBoxInTheFile : public ::testing::TestWithParam<int> {};

// 0, 1 and 2 (greyed) are restored; -1 and 3 give the notice and leave every
// control at its design value.
TEST_P(CheckBoxInTheFile, OnlyZeroOneAndTwoAreRestored) {
  const int box = GetParam();
  for (const int value : {-1, 0, 1, 2, 3}) {
    SCOPED_TRACE(std::string(kChecks[box].name) + "=" + std::to_string(value));
    PanelRun p;
    p.make_samples_folder();
    int checks[7];
    std::copy(std::begin(kDesignChecks), std::end(kDesignChecks), checks);
    checks[box] = value;
    p.dir.write("MERIDOCK.CFG", record_with_checks(checks));
    p.launch();
    PtySession& s = *p.pty;
    const bool refused = value < 0 || value > 2;
    if (refused) {
      ASSERT_TRUE(s.wait_for_text(-1, "Invalid property value", 3000)) << s.dump();
      p.key(Key::Enter);
    }
    ASSERT_TRUE(p.wait_panel()) << s.dump();
    EXPECT_FALSE(s.screen_contains("Invalid property value")) << s.dump();
    EXPECT_EQ(s.text(4, 7, 17), refused ? "c:\\kormax\\include" : "restored         ") << s.dump();
    EXPECT_TRUE(s.screen_contains(refused ? "(*) 3-3/3/2 RGB" : "(*) 0-HSV->RGB")) << s.dump();
    for (int b = 0; b < 7; ++b)
      EXPECT_EQ(s.text(kChecks[b].row0, kChecks[b].col0, 3),
                mark_of(refused ? kDesignChecks[b] : checks[b]))
          << kChecks[b].name << "\n"
          << s.dump();
    p.click(kClickExit);
    EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(EachBox, CheckBoxInTheFile, ::testing::Range(0, 7),
                         [](const ::testing::TestParamInfo<int>& param_info) {
                           return std::string(kChecks[param_info.param].name);
                         });

// ---- saves the folder or a link stands in the way of

std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> out;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.insert(e->d_name);
    closedir(d);
  }
  return out;
}

const char* kDesignDefaults = "+lc:\\kormax\\include +lc:\\kormax\\samples \r\n";

// The folder lets this user create nothing, but KORMAX.DEF in it is writable:
// the .DEF save writes the file where it stands; the .CFG save, which would
// have to create its file, is refused as an access the system denies.
TEST(SaveFaultsE2E, AFolderThatTakesNoNewFileRefusesTheNewOneAndRewritesTheOldInPlace) {
  if (const std::string why = no_refused_user(); !why.empty()) GTEST_SKIP() << why;
  PanelRun p;
  p.dir.write("KORMAX.DEF", "old defaults, longer than the new line\r\n");
  const std::string def = p.dir.file("KORMAX.DEF");
  ASSERT_EQ(chmod(def.c_str(), 0666), 0);
  struct stat before;
  ASSERT_EQ(stat(def.c_str(), &before), 0);
  ASSERT_EQ(chmod(p.dir.path().c_str(), 0555), 0);
  FolderUnlock unlock{p.dir.path()};

  LaunchOptions o;
  o.argv = as_refused_user({MERIDOCK_BIN});
  o.cwd = p.dir.path();
  p.pty = std::make_unique<PtySession>(o);
  ASSERT_TRUE(p.wait_panel()) << p.pty->dump();
  PtySession& s = *p.pty;

  p.click(kClickDef);
  expect_question(p);
  p.key(Key::Left);
  p.key(Key::Enter);  // on OK
  expect_question_gone(p);
  ASSERT_TRUE(s.wait_until([&] { return p.dir.read("KORMAX.DEF") == kDesignDefaults; }, 3000))
      << p.dir.read("KORMAX.DEF").value_or("(no file)") << s.dump();
  EXPECT_FALSE(s.screen_contains("error")) << s.dump();
  struct stat after;
  ASSERT_EQ(stat(def.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "not the same file";
  EXPECT_EQ(after.st_mode & 07777, 0666u);

  p.click(kClickCfg);
  ASSERT_TRUE(s.wait_for_text(-1, "Path/File access error", 3000)) << s.dump();
  EXPECT_FALSE(s.screen_contains("Permission denied")) << s.dump();
  p.key(Key::Enter);
  ASSERT_TRUE(s.wait_until([&] { return !s.screen_contains("Path/File access error"); }, 3000))
      << s.dump();
  EXPECT_EQ(s.text(0, 29, 21), kTitle) << s.dump();
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
  EXPECT_EQ(names_in(p.dir.path()), std::set<std::string>{"KORMAX.DEF"});
}

// ---- saves that fail on the way: the old file stays whole

// The save under test: one of the two files, through a temporary file
// renamed over it, or, in a folder that takes no new file, in place.
struct FailingSave {
  const char* name;
  const char* file;
  Pos button;
  bool in_place;
};

const FailingSave kFailingSaves[] = {
    {"SettingsThroughATemporaryFile", "MERIDOCK.CFG", kClickCfg, false},
    {"DefaultsThroughATemporaryFile", "KORMAX.DEF", kClickDef, false},
    {"SettingsInPlace", "MERIDOCK.CFG", kClickCfg, true},
    {"DefaultsInPlace", "KORMAX.DEF", kClickDef, true},
};

void PrintTo(const FailingSave& c, std::ostream* os) {
  *os << c.name;
}

std::string failing_save_name(const ::testing::TestParamInfo<FailingSave>& param_info) {
  return param_info.param.name;
}

// The two files as a panel that restores quality 5 finds them.
void put_old_files(const std::string& folder) {
  const std::string record = design_record(5);
  for (const auto& [name, bytes] :
       {std::pair{"MERIDOCK.CFG", record.c_str()}, std::pair{"KORMAX.DEF", kOldDefaults}}) {
    const std::string path = folder + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fputs(bytes, f);
    fclose(f);
    chmod(path.c_str(), 0666);  // also for nobody, in a folder nobody may not write
  }
}

class FailingSaves : public ::testing::TestWithParam<FailingSave> {};

// ulimit -f 0: every write fails with EFBIG. "Disk full", and the file has
// its old bytes.
TEST_P(FailingSaves, AFileSizeLimitOfZeroIsDiskFullAndKeepsTheOldFile) {
  const FailingSave& c = GetParam();
  if (const std::string why = no_refused_user(); c.in_place && !why.empty()) GTEST_SKIP() << why;
  PanelRun p;
  p.make_samples_folder();
  ASSERT_NO_FATAL_FAILURE(put_old_files(p.dir.path()));
  const std::string old = *p.dir.read(c.file);
  const std::set<std::string> names = names_in(p.dir.path());
  if (c.in_place && geteuid() == 0)  // nobody's own files, in root's folder
    for (const char* f : {"MERIDOCK.CFG", "KORMAX.DEF"}) {
      ASSERT_EQ(chown(p.dir.file(f).c_str(), 65534, 65534), 0);
      ASSERT_EQ(chmod(p.dir.file(f).c_str(), 0644), 0);
    }
  if (c.in_place) chmod(p.dir.path().c_str(), 0555);
  FolderUnlock unlock{p.dir.path()};

  LaunchOptions o;
  o.argv = {"/bin/sh", "-c", "ulimit -f 0 && exec \"$0\"", MERIDOCK_BIN};
  if (c.in_place) o.argv = as_refused_user(o.argv);
  o.cwd = p.dir.path();
  p.pty = std::make_unique<PtySession>(o);
  PtySession& s = *p.pty;
  ASSERT_TRUE(p.wait_panel()) << s.dump();
  p.click({at::kHScroll1.row0, at::kHScroll1.col1});  // quality 6: a new record
  ASSERT_TRUE(s.wait_until([&] { return p.quality_label() == "  6 "; }, 2000)) << s.dump();
  ASSERT_NO_FATAL_FAILURE(save_and_expect(p, c.button, "Disk full"));
  EXPECT_EQ(p.dir.read(c.file), old);
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
  EXPECT_EQ(p.dir.read(c.file), old);
  EXPECT_EQ(names_in(p.dir.path()), names);
}

// Whether this process may mount a file system of its own in a mount
// namespace of its own: root where the container lets it.
bool can_mount_tmpfs() {
  if (geteuid() != 0) return false;
  TempDir probe;
  const std::string cmd =
      "unshare --mount --propagation private sh -c "
      "'mount -t tmpfs -o size=64k meridock-probe \"$0\"' '" +
      probe.path() + "' 2>/dev/null";
  return std::system(cmd.c_str()) == 0;
}

// A small file system with no room left: the panel saves a record that needs
// more room than the old one, after a paste of 5000 characters into Text1.
// "Disk full", and the old bytes stay. The file system lives in a mount
// namespace of its own, gone with the shell that made it; the shell copies
// the files out once the panel has ended.
TEST_P(FailingSaves, AFullFileSystemIsDiskFullAndKeepsTheOldFile) {
  const FailingSave& c = GetParam();
  if (!can_mount_tmpfs()) GTEST_SKIP() << "needs root and a tmpfs mount in a namespace";
  if (const std::string why = no_refused_user(); c.in_place && !why.empty()) GTEST_SKIP() << why;
  PanelRun p;
  for (const char* sub : {"full", "out"}) ASSERT_EQ(mkdir(p.dir.file(sub).c_str(), 0755), 0);
  ASSERT_EQ(chmod(p.dir.path().c_str(), 0755), 0);
  ASSERT_NO_FATAL_FAILURE(put_old_files(p.dir.path()));
  const std::string old = *p.dir.read(c.file);

  const std::string script =
      "set -e; mount -t tmpfs -o size=256k,mode=0755 meridock-full \"$1\"; cd \"$1\"; shift; "
      "cp ../MERIDOCK.CFG ../KORMAX.DEF .; chmod 0666 MERIDOCK.CFG KORMAX.DEF; mkdir -p "
      "c:/kormax/samples 'c:\\kormax\\samples'; "
      "cat /dev/zero > filler 2>/dev/null || true; chmod " +
      std::string(c.in_place ? "0555" : "0777") +
      " .; set +e; \"$@\"; status=$?; cp MERIDOCK.CFG KORMAX.DEF ../out/; ls -A > ../out/names; "
      "exit $status";
  LaunchOptions o;
  o.argv = {"unshare", "--mount", "--propagation",   "private", "/bin/sh", "-c",
            script,    "sh",      p.dir.file("full")};
  for (const std::string& a :
       c.in_place ? as_refused_user({MERIDOCK_BIN}) : std::vector<std::string>{MERIDOCK_BIN})
    o.argv.push_back(a);
  o.cwd = p.dir.path();
  p.pty = std::make_unique<PtySession>(o);
  PtySession& s = *p.pty;
  ASSERT_TRUE(p.wait_panel()) << s.dump();
  ASSERT_EQ(p.quality_label(), "  5 ") << s.dump();
  s.paste(std::string(5000, 'x'));
  ASSERT_TRUE(s.wait_until([&] { return s.text(4, 7, 3) == "xxx"; }, 3000)) << s.dump();
  ASSERT_NO_FATAL_FAILURE(save_and_expect(p, c.button, "Disk full"));
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(5000).shell_status(), 0) << s.dump();
  const std::string left = p.dir.read("out/" + std::string(c.file)).value_or("(missing)");
  EXPECT_TRUE(left == old) << "the file holds " << left.size() << " bytes: " << left.substr(0, 100);
  EXPECT_EQ(p.dir.read("out/names"), "KORMAX.DEF\nMERIDOCK.CFG\nc:\nc:\\kormax\\samples\nfiller\n");
}

INSTANTIATE_TEST_SUITE_P(Table, FailingSaves, ::testing::ValuesIn(kFailingSaves),
                         failing_save_name);

// A MERIDOCK.CFG link whose target does not exist yet: the existence test
// finds no file, so nothing is restored and the save asks nothing; the save
// follows the link and creates its target, and the link stays. A loop of
// links is refused with the notice and left as it is.
struct LinkCase {
  const char* name;
  const char* link;     // where MERIDOCK.CFG points
  const char* created;  // the file the save makes; null: the notice, nothing made
};

const LinkCase kLinkCases[] = {
    {"DanglingLinkCreatesItsTarget", "real/new.cfg", "real/new.cfg"},
    {"LoopIsRefused", "MERIDOCK.CFG", nullptr},
};

void PrintTo(const LinkCase& c, std::ostream* os) {
  *os << c.name;
}

class SaveThroughALink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(SaveThroughALink, FollowsTheLinkToItsEnd) {
  const LinkCase& c = GetParam();
  PanelRun p;
  ASSERT_EQ(mkdir(p.dir.file("real").c_str(), 0755), 0);
  ASSERT_EQ(symlink(c.link, p.dir.file("MERIDOCK.CFG").c_str()), 0);
  ASSERT_TRUE(p.start()) << p.pty->dump();
  PtySession& s = *p.pty;
  p.click(kClickCfg);
  if (c.created) {
    ASSERT_TRUE(s.wait_until([&] { return p.dir.read(c.created) == design_record(); }, 3000))
        << p.dir.read(c.created).value_or("(no file)") << s.dump();
    s.wait_quiet(60);
    EXPECT_FALSE(s.screen_contains(kQuestion)) << s.dump();
    EXPECT_FALSE(s.screen_contains("error")) << s.dump();
  } else {
    ASSERT_TRUE(s.wait_for_text(-1, "Path/File access error", 3000)) << s.dump();
    p.key(Key::Enter);
    ASSERT_TRUE(s.wait_until([&] { return !s.screen_contains("Path/File access error"); }, 3000))
        << s.dump();
  }
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
  struct stat st;
  ASSERT_EQ(lstat(p.dir.file("MERIDOCK.CFG").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
  char to[PATH_MAX] = {};
  ASSERT_GT(readlink(p.dir.file("MERIDOCK.CFG").c_str(), to, sizeof to - 1), 0);
  EXPECT_STREQ(to, c.link);
  EXPECT_EQ(names_in(p.dir.path()), (std::set<std::string>{"MERIDOCK.CFG", "real"}));
  EXPECT_EQ(names_in(p.dir.file("real")),
            c.created ? std::set<std::string>{"new.cfg"} : std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Table, SaveThroughALink, ::testing::ValuesIn(kLinkCases),
                         [](const ::testing::TestParamInfo<LinkCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// ---- links another user may have planted

struct PlantedLink {
  const char* name;
  bool user_is_root;  // else a user of its own, under setpriv
  // Who owns the planted links and the folder they are in, and its mode.
  enum Owner { User, Other, Root } link_owner, folder_owner;
  mode_t folder_mode;
  bool followed;
  // The planted link is a folder's on the way: the two files are the user's
  // own links into "sub", and sub is the link to the user's folder.
  bool on_the_way = false;
};

const PlantedLink kPlantedLinks[] = {
    {"AnotherUsersLinkInAStickyFolder", false, PlantedLink::Other, PlantedLink::Root, 01777, false},
    {"AnotherUsersLinkInAStickyFolderAsRoot", true, PlantedLink::Other, PlantedLink::Root, 01777,
     false},
    {"TheUsersOwnLinkInAStickyFolder", false, PlantedLink::User, PlantedLink::Root, 01777, true},
    {"TheFolderOwnersLinkInAStickyFolder", false, PlantedLink::Other, PlantedLink::Other, 01777,
     true},
    {"AnotherUsersLinkInAFolderWithoutTheStickyBit", false, PlantedLink::Other, PlantedLink::Root,
     0777, true},
    {"AnotherUsersFolderLinkOnTheWay", false, PlantedLink::Other, PlantedLink::Root, 01777, false,
     true},
    {"AnotherUsersFolderLinkOnTheWayAsRoot", true, PlantedLink::Other, PlantedLink::Root, 01777,
     false, true},
    {"TheUsersOwnFolderLinkOnTheWay", false, PlantedLink::User, PlantedLink::Root, 01777, true,
     true},
};

void PrintTo(const PlantedLink& c, std::ostream* os) {
  *os << c.name;
}

class LinkInASharedFolder : public ::testing::TestWithParam<PlantedLink> {};

// MERIDOCK.CFG links to a settings record of the user's, KORMAX.DEF to a file
// the user does not have yet (as a planted .profile would be), directly or
// through a link to the user's folder on the way. A link that the system's
// protected-links rule refuses, whatever the system is set to, the last one
// or one on the way, is not read at the start (the notice, then the design
// values) nor written through (the notice; the links and what they name
// untouched). Every other link is followed as before.
TEST_P(LinkInASharedFolder, IsFollowedOnlyWhereNobodyElseCouldHavePlantedIt) {
  const PlantedLink& c = GetParam();
  SKIP_UNLESS_ROOT("to make files of other users");
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv";
  const std::string bin = for_refused_user(MERIDOCK_BIN);
  if (bin.empty()) GTEST_SKIP() << "no folder that every user can reach for a copy of the program";
  const auto [user_id, other_id] = two_unused_uids();
  const uid_t user = c.user_is_root ? 0 : user_id;
  auto uid_of = [&](PlantedLink::Owner o) {
    return o == PlantedLink::User ? user : o == PlantedLink::Other ? other_id : 0;
  };
  PanelRun p;
  ASSERT_EQ(chmod(p.dir.path().c_str(), 0755), 0);
  const std::string shared = p.dir.file("shared"), home = p.dir.file("home");
  ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(p.dir.file("shared/c:\\kormax\\samples").c_str(), 0755), 0);
  p.dir.write("home/settings", design_record(5));
  ASSERT_EQ(chown(home.c_str(), user, user), 0);
  ASSERT_EQ(chown(p.dir.file("home/settings").c_str(), user, user), 0);
  const std::string cfg = p.dir.file("shared/MERIDOCK.CFG"), def = p.dir.file("shared/KORMAX.DEF");
  const std::string sub = p.dir.file("shared/sub");
  const std::string to = c.on_the_way ? "sub" : home;  // where the two links lead
  ASSERT_EQ(symlink((to + "/settings").c_str(), cfg.c_str()), 0);
  ASSERT_EQ(symlink((to + "/.profile").c_str(), def.c_str()), 0);
  std::vector<std::pair<std::string, std::string>> links = {{cfg, to + "/settings"},
                                                            {def, to + "/.profile"}};
  std::vector<std::string> planted = {cfg, def};
  if (c.on_the_way) {
    ASSERT_EQ(symlink(home.c_str(), sub.c_str()), 0);
    for (const std::string& link : planted) ASSERT_EQ(lchown(link.c_str(), user, user), 0);
    planted = {sub};
    links.emplace_back(sub, home);
  }
  for (const std::string& link : planted)
    ASSERT_EQ(lchown(link.c_str(), uid_of(c.link_owner), uid_of(c.link_owner)), 0);
  const uid_t folder_owner = uid_of(c.folder_owner);
  ASSERT_EQ(chown(shared.c_str(), folder_owner, folder_owner), 0);
  ASSERT_EQ(chmod(shared.c_str(), c.folder_mode), 0);

  LaunchOptions o;
  o.argv = {MERIDOCK_BIN};
  if (!c.user_is_root) o.argv = as_user(user, {bin});
  o.cwd = shared;
  p.pty = std::make_unique<PtySession>(o);
  PtySession& s = *p.pty;
  const char* refused = "Path/File access error";
  auto take_notice = [&] {
    ASSERT_TRUE(s.wait_for_text(-1, refused, 3000)) << s.dump();
    p.key(Key::Enter);
    ASSERT_TRUE(s.wait_until([&] { return !s.screen_contains(refused); }, 3000)) << s.dump();
  };
  if (!c.followed) {
    ASSERT_NO_FATAL_FAILURE(take_notice());
  }
  ASSERT_TRUE(p.wait_panel()) << s.dump();
  EXPECT_EQ(p.quality_label(), c.followed ? "  5 " : "  0 ") << s.dump();
  p.click({at::kHScroll1.row0, at::kHScroll1.col1});  // one up: a record to tell apart
  const std::string quality = c.followed ? "  6 " : "  1 ";
  ASSERT_TRUE(s.wait_until([&] { return p.quality_label() == quality; }, 2000)) << s.dump();

  p.click(kClickCfg);  // the link names a file: the question first
  ASSERT_TRUE(s.wait_for_text(-1, kQuestion, 3000)) << s.dump();
  p.key(Key::Left);
  p.key(Key::Enter);  // on OK
  if (c.followed)
    EXPECT_TRUE(s.wait_until([&] { return p.dir.read("home/settings") == design_record(6); }, 3000))
        << s.dump();
  else
    ASSERT_NO_FATAL_FAILURE(take_notice());
  p.click(kClickDef);  // a link to nothing: no question
  if (c.followed) {
    EXPECT_TRUE(s.wait_until([&] { return p.dir.read("home/.profile") == kDesignDefaults; }, 3000))
        << s.dump();
  } else {
    ASSERT_NO_FATAL_FAILURE(take_notice());
  }
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);

  if (!c.followed) {
    EXPECT_EQ(p.dir.read("home/settings"), design_record(5));
    EXPECT_EQ(names_in(home), std::set<std::string>{"settings"});
  }
  struct stat st;
  ASSERT_EQ(stat(p.dir.file("home/settings").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, user);
  for (const auto& [link, text_wanted] : links) {
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
    const bool is_planted = std::find(planted.begin(), planted.end(), link) != planted.end();
    EXPECT_EQ(st.st_uid, is_planted ? uid_of(c.link_owner) : user) << link;
    char text[PATH_MAX] = {};
    ASSERT_GT(readlink(link.c_str(), text, sizeof text - 1), 0);
    EXPECT_EQ(text, text_wanted);
  }
  std::set<std::string> names = {"KORMAX.DEF", "MERIDOCK.CFG", "c:\\kormax\\samples"};
  if (c.on_the_way) names.insert("sub");
  EXPECT_EQ(names_in(shared), names);
}

INSTANTIATE_TEST_SUITE_P(Table, LinkInASharedFolder, ::testing::ValuesIn(kPlantedLinks),
                         [](const ::testing::TestParamInfo<PlantedLink>& param_info) {
                           return std::string(param_info.param.name);
                         });

// ---- a second name for the user's file, in a folder that takes no new file

// Where the system lets anyone link to any file (fs.protected_hardlinks=0),
// another user can make MERIDOCK.CFG in a folder of theirs a second name of
// a private file of this user's (root makes it here, as the system lets the
// file's owner do anywhere). The user starts the panel there, in a folder
// that takes no new file from them, and saves: the file must not be written
// in place through that name; the notice, and the file as it was. In the
// user's own folder the same second name is the user's doing, and the save
// writes the file in place.
TEST(SecondName, IsNotWrittenInPlaceInAnotherUsersFolder) {
  SKIP_UNLESS_ROOT("to make files of other users");
  if (const std::string why = no_refused_user(); !why.empty()) GTEST_SKIP() << why;
  const uid_t nobody = 65534, other = two_unused_uids().first;
  for (const bool others_folder : {true, false}) {
    SCOPED_TRACE(others_folder ? "another user's folder" : "the user's own folder");
    PanelRun p;
    ASSERT_EQ(chmod(p.dir.path().c_str(), 0755), 0);
    const std::string home = p.dir.file("home"), there = p.dir.file("there");
    const std::string thesis = home + "/thesis", cfg = there + "/MERIDOCK.CFG";
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    p.dir.write("home/thesis", design_record(5));
    ASSERT_EQ(chmod(thesis.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(there.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((there + "/c:\\kormax\\samples").c_str(), 0755), 0);
    ASSERT_EQ(link(thesis.c_str(), cfg.c_str()), 0);
    for (const std::string& f : {home, thesis}) ASSERT_EQ(chown(f.c_str(), nobody, nobody), 0);
    const uid_t owner = others_folder ? other : nobody;
    ASSERT_EQ(chown(there.c_str(), owner, owner), 0);
    ASSERT_EQ(chmod(there.c_str(), 0555), 0);  // no new file, for its owner neither

    LaunchOptions o;
    o.argv = as_refused_user({MERIDOCK_BIN});
    o.cwd = there;
    p.pty = std::make_unique<PtySession>(o);
    PtySession& s = *p.pty;
    ASSERT_TRUE(p.wait_panel()) << s.dump();
    ASSERT_EQ(p.quality_label(), "  5 ") << s.dump();
    p.click({at::kHScroll1.row0, at::kHScroll1.col1});  // quality 6: a new record
    ASSERT_TRUE(s.wait_until([&] { return p.quality_label() == "  6 "; }, 2000)) << s.dump();
    if (others_folder) {
      ASSERT_NO_FATAL_FAILURE(save_and_expect(p, kClickCfg, "Path/File access error"));
    } else {
      p.click(kClickCfg);
      ASSERT_TRUE(s.wait_for_text(-1, kQuestion, 3000)) << s.dump();
      p.key(Key::Left);
      p.key(Key::Enter);  // on OK
      EXPECT_TRUE(s.wait_until([&] { return p.dir.read("home/thesis") == design_record(6); }, 3000))
          << s.dump();
    }
    p.click(kClickExit);
    EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
    EXPECT_EQ(p.dir.read("home/thesis"), design_record(others_folder ? 5 : 6));
    struct stat st;
    ASSERT_EQ(stat(cfg.c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 2u) << "the second name was replaced";
    EXPECT_EQ(names_in(there), (std::set<std::string>{"MERIDOCK.CFG", "c:\\kormax\\samples"}));
    chmod(there.c_str(), 0755);
  }
}

}  // namespace
}  // namespace e2e
