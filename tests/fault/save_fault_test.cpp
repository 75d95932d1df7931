// The panel's files under faults, for real: the meridock binary in a
// pseudo-terminal with a preloaded shim (write_shim.cpp) in the way of its
// calls. Killed with SIGKILL in the middle of a save's write, the old file
// must be intact; with writes let through a few bytes at a time, the new file
// must be complete; a disk that fails the restore's read gives a notice.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

#include "tests/support/panel_driver.h"

namespace e2e {
namespace {

const std::string kNewDefaults = "+lc:\\kormax\\include +lc:\\kormax\\samples \r\n";

// The names in a folder that begin with prefix.
std::set<std::string> names_with(const std::string& folder, const std::string& prefix) {
  std::set<std::string> out;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name).rfind(prefix, 0) == 0) out.insert(e->d_name);
    closedir(d);
  }
  return out;
}

using Env = std::map<std::string, std::optional<std::string>>;

// The shim with the given settings of its own.
Env shim(Env settings) {
  // A sanitizer runtime wants to be first in line; the shim comes before it.
  const char* asan = getenv("ASAN_OPTIONS");
  settings["LD_PRELOAD"] = std::string(FAULT_SHIM);
  settings["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
  return settings;
}

Env shim_env(const std::string& match, const std::string& mode, const std::string& marker) {
  return shim(
      {{"FAULT_WRITE_MATCH", match}, {"FAULT_WRITE_MODE", mode}, {"FAULT_WRITE_MARKER", marker}});
}

struct Target {
  const char* name;
  const char* file;
  Pos button;
};
const Target kTargets[] = {{"Settings", "MERIDOCK.CFG", kClickCfg},
                           {"Defaults", "KORMAX.DEF", kClickDef}};
void PrintTo(const Target& t, std::ostream* os) {
  *os << t.file;
}

class SaveUnderFaults : public ::testing::TestWithParam<Target> {
 protected:
  // A panel that restores quality 5 and finds an old defaults file; the
  // quality is then moved to 6, so a save would write something new.
  void start_changed(const std::string& mode) {
    p_.make_samples_folder();
    p_.dir.write("MERIDOCK.CFG", design_record(5));
    p_.dir.write("KORMAX.DEF", kOldDefaults);
    old_ = *p_.dir.read(GetParam().file);
    ASSERT_TRUE(p_.start(shim_env(GetParam().file, mode, marker()))) << p_.pty->dump();
    ASSERT_EQ(p_.quality_label(), "  5 ") << p_.pty->dump();
    p_.click({at::kHScroll1.row0, at::kHScroll1.col1});  // the right arrow
    ASSERT_TRUE(p_.pty->wait_until([&] { return p_.quality_label() == "  6 "; }, 2000))
        << p_.pty->dump();
  }
  // Clicks the button and answers OK to the overwrite question.
  void save() {
    PtySession& s = *p_.pty;
    p_.click(GetParam().button);
    ASSERT_TRUE(s.wait_for_text(-1, kQuestion, 3000)) << s.dump();
    p_.key(Key::Left);
    p_.pty->key(Key::Enter);
  }
  std::string marker() const { return marks_.file("shim-reached-write"); }
  std::string new_bytes() const {
    return std::string(GetParam().file) == "KORMAX.DEF" ? kNewDefaults : design_record(6);
  }

  PanelRun p_;
  TempDir marks_;
  std::string old_;
};

TEST_P(SaveUnderFaults, KilledInsideTheWriteLeavesTheOldFileIntact) {
  ASSERT_NO_FATAL_FAILURE(start_changed("pause"));
  ASSERT_NO_FATAL_FAILURE(save());
  PtySession& s = *p_.pty;
  ASSERT_TRUE(s.wait_until([&] { return marks_.exists("shim-reached-write"); }, 5000))
      << "the save never reached write()\n"
      << s.dump();
  // Half of the new bytes are on disk by now, but not in the file itself.
  const std::set<std::string> during = names_with(p_.dir.path(), std::string(GetParam().file));
  EXPECT_EQ(p_.dir.read(GetParam().file), old_);
  s.signal(SIGKILL);
  const ExitStatus st = s.wait_exit(3000);
  ASSERT_TRUE(st.finished);
  EXPECT_EQ(st.signal, SIGKILL);

  EXPECT_EQ(p_.dir.read(GetParam().file), old_) << "the old file was touched";
  // What the kill leaves: the file and the half-written temporary file beside
  // it, which nothing reads.
  std::set<std::string> after = names_with(p_.dir.path(), std::string(GetParam().file));
  EXPECT_EQ(after, during);
  ASSERT_EQ(after.size(), 2u);
  after.erase(GetParam().file);
  const std::string temp = *after.begin();
  EXPECT_EQ(temp.size(), std::string(GetParam().file).size() + 7) << temp;
  EXPECT_EQ(p_.dir.read(temp), new_bytes().substr(0, new_bytes().size() / 2));

  // The next start restores the old settings.
  ASSERT_TRUE(p_.start()) << p_.pty->dump();
  EXPECT_EQ(p_.quality_label(), "  5 ") << p_.pty->dump();
  p_.click(kClickExit);
  EXPECT_EQ(p_.pty->wait_exit(3000).shell_status(), 0);
  EXPECT_EQ(p_.dir.read(GetParam().file), old_);
}

TEST_P(SaveUnderFaults, ShortSlowWritesStillGiveTheWholeNewFile) {
  ASSERT_NO_FATAL_FAILURE(start_changed("trickle"));
  ASSERT_NO_FATAL_FAILURE(save());
  PtySession& s = *p_.pty;
  // While the bytes trickle in, the file is the old one or the new one, never a mix.
  std::set<std::string> seen;
  ASSERT_TRUE(s.wait_until(
      [&] {
        // One read per look: a second one could see the new file that the
        // first, kept in `seen`, did not.
        const std::string now = p_.dir.read(GetParam().file).value_or("(missing)");
        seen.insert(now);
        return now == new_bytes();
      },
      10000))
      << p_.dir.read(GetParam().file).value_or("(missing)");
  EXPECT_TRUE(marks_.exists("shim-reached-write")) << "the shim never saw the write";
  EXPECT_EQ(seen, (std::set<std::string>{old_, new_bytes()}));
  s.wait_quiet(100);
  EXPECT_FALSE(s.screen_contains(kQuestion)) << s.dump();
  EXPECT_EQ(names_with(p_.dir.path(), GetParam().file), std::set<std::string>{GetParam().file});
  p_.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
  EXPECT_EQ(p_.dir.read(GetParam().file), new_bytes());
}

// The terminal's signal handlers end the program with 128 + the signal (a
// crash signal by the signal itself); the terminal comes back, and the
// temporary file noted as pending goes with it.
TEST_P(SaveUnderFaults, AHandledSignalInsideTheWriteRemovesTheTemporaryFile) {
  const rlimit no_core{0, 0};  // SIGSEGV would write a core file
  setrlimit(RLIMIT_CORE, &no_core);
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGUSR1, SIGALRM, SIGSEGV}) {
    SCOPED_TRACE(sigabbrev_np(sig));
    ASSERT_NO_FATAL_FAILURE(start_changed("pause"));
    ASSERT_NO_FATAL_FAILURE(save());
    PtySession& s = *p_.pty;
    ASSERT_TRUE(s.wait_until([&] { return marks_.exists("shim-reached-write"); }, 5000))
        << s.dump();
    ASSERT_EQ(names_with(p_.dir.path(), GetParam().file).size(), 2u) << "no temporary file";
    s.signal(sig);
    const ExitStatus st = s.wait_exit(3000);
    ASSERT_TRUE(st.finished) << s.dump();
    EXPECT_EQ(st.shell_status(), 128 + sig);
    EXPECT_EQ(names_with(p_.dir.path(), GetParam().file), std::set<std::string>{GetParam().file});
    EXPECT_EQ(p_.dir.read(GetParam().file), old_);
    EXPECT_EQ(p_.restored_problems(), "") << s.dump();
    unlink(marker().c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(BothFiles, SaveUnderFaults, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& param_info) {
                           return std::string(param_info.param.name);
                         });

// A settings file that exists but fails every read: the notice, then the
// panel at its design values, and the file as it was.
struct ReadFault {
  const char* name;
  bool link_to_memory;  // MERIDOCK.CFG a link to /proc/self/mem, else a record read through EIO
};

class RestoreUnderFaults : public ::testing::TestWithParam<ReadFault> {};

TEST_P(RestoreUnderFaults, AReadErrorGivesTheNoticeAndTheDesignValues) {
  PanelRun p;
  p.make_samples_folder();
  Env env;
  if (GetParam().link_to_memory) {
    // A regular file to the existence test, whose every read fails.
    ASSERT_EQ(symlink("/proc/self/mem", p.dir.file("MERIDOCK.CFG").c_str()), 0);
  } else {
    p.dir.write("MERIDOCK.CFG", design_record(5));
    env = shim({{"FAULT_READ_MATCH", "MERIDOCK.CFG"}});
  }
  // The notice comes in the load, before the panel is first shown.
  p.launch(env);
  PtySession& s = *p.pty;
  ASSERT_TRUE(s.wait_for_text(-1, "Path/File access error", 3000)) << s.dump();
  p.key(Key::Enter);
  ASSERT_TRUE(p.wait_panel()) << s.dump();
  EXPECT_FALSE(s.screen_contains("Path/File access error")) << s.dump();
  EXPECT_EQ(p.quality_label(), "  0 ") << s.dump();
  EXPECT_EQ(s.text(4, 7, 17), "c:\\kormax\\include") << s.dump();
  EXPECT_TRUE(s.screen_contains("(*) 3-3/3/2 RGB")) << s.dump();
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
  if (GetParam().link_to_memory) {
    char to[64] = {};
    ASSERT_GT(readlink(p.dir.file("MERIDOCK.CFG").c_str(), to, sizeof to - 1), 0);
    EXPECT_STREQ(to, "/proc/self/mem");
  } else {
    EXPECT_EQ(p.dir.read("MERIDOCK.CFG"), design_record(5));
  }
}

const ReadFault kReadFaults[] = {{"DiskError", false}, {"LinkToProcessMemory", true}};

INSTANTIATE_TEST_SUITE_P(Table, RestoreUnderFaults, ::testing::ValuesIn(kReadFaults),
                         [](const ::testing::TestParamInfo<ReadFault>& param_info) {
                           return std::string(param_info.param.name);
                         });

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The shim's trace from line `from` on, each path inside the folder as its
// name and the folder's own path as ".".
std::vector<std::string> traced_calls(const TempDir& marks, const std::string& folder,
                                      std::size_t from = 0) {
  std::vector<std::string> calls;
  const std::string prefix = folder + "/";
  const std::vector<std::string> lines = lines_of(marks.read("trace").value_or(""));
  for (std::size_t i = from; i < lines.size(); ++i) {
    std::string line = lines[i];
    for (std::string::size_type at; (at = line.find(prefix)) != std::string::npos;)
      line.erase(at, prefix.size());
    const std::string self = " " + folder;
    if (line.size() >= self.size() &&
        line.compare(line.size() - self.size(), self.size(), self) == 0)
      line.replace(line.size() - self.size(), self.size(), " .");
    calls.push_back(line);
  }
  return calls;
}

std::size_t trace_length(const TempDir& marks) {
  return lines_of(marks.read("trace").value_or("")).size();
}

// What reaches the disk, in order: the temporary file made, its bytes, its
// sync, the rename over the file, the folder's sync. Without the first sync a
// crash could leave the renamed file empty.
TEST(SaveUnderFaultsOrder, WriteSyncRenameThenSyncTheFolder) {
  for (const Target& t : kTargets) {
    SCOPED_TRACE(t.file);
    PanelRun p;
    TempDir marks;
    const std::string log = marks.file("trace");
    ASSERT_TRUE(p.start(shim({{"FAULT_TRACE", log}, {"FAULT_TRACE_MATCH", p.dir.path()}})))
        << p.pty->dump();
    p.click(t.button);
    ASSERT_TRUE(p.pty->wait_until([&] { return p.dir.exists(t.file); }, 3000)) << p.pty->dump();
    p.click(kClickExit);
    EXPECT_EQ(p.pty->wait_exit(3000).shell_status(), 0);

    const std::vector<std::string> calls = traced_calls(marks, p.dir.path());
    ASSERT_GE(calls.size(), 4u) << marks.read("trace").value_or("");
    const std::string temp = calls[0].substr(5);  // after "open "
    EXPECT_EQ(temp.rfind(std::string(t.file) + ".", 0), 0u) << temp;
    EXPECT_EQ(temp.size(), std::string(t.file).size() + 7);
    std::vector<std::string> expected(calls.size() - 3, "write " + temp);
    expected[0] = "open " + temp;
    for (const std::string& last :
         {"fsync " + temp, "rename " + temp + " " + t.file, std::string("fsync .")})
      expected.push_back(last);
    EXPECT_EQ(calls, expected);
  }
}

// ---- a folder that takes no new file: the file is rewritten where it stands

// The folder takes no new file, and its two files can be written: for this
// user, or for `nobody` when the tests run as root, who may write any folder.
struct LockedFolder {
  explicit LockedFolder(const PanelRun& p) : unlock{p.dir.path()} {
    for (const char* f : {"MERIDOCK.CFG", "KORMAX.DEF"})
      if (p.dir.exists(f)) chmod(p.dir.file(f).c_str(), 0666);
    chmod(unlock.path.c_str(), 0555);
  }
  FolderUnlock unlock;
};

// Starts the panel in its folder as the user the folder refuses, with the
// shim's settings (and that user's copy of the shim); the trace's folder must
// let that user write.
void launch_refused(PanelRun& p, const Env& env) {
  LaunchOptions o;
  o.argv = support::as_refused_user({MERIDOCK_BIN}, MERIDOCK_BIN, env);
  o.cwd = p.dir.path();
  o.env = env;
  if (o.env.count("LD_PRELOAD")) o.env["LD_PRELOAD"] = for_refused_user(FAULT_SHIM);
  p.pty = std::make_unique<PtySession>(o);
}

// Where the file is written over: the part past the old end first (its room
// reserved), then the part over the old bytes, the cut to the new length only
// once the bytes are in, and the sync last. Without that sync a power loss
// could leave any mix of the two.
TEST(SaveUnderFaultsOrder, InPlaceWritesThenCutsThenSyncs) {
  if (const std::string why = no_refused_user(); !why.empty()) GTEST_SKIP() << why;
  struct Case {
    const char* file;
    Pos button;
    std::string old, now;
    std::vector<std::string> calls;
  } cases[] = {
      // Longer than the new record: what follows the record is not read.
      {"MERIDOCK.CFG",
       kClickCfg,
       design_record(0) + std::string(40, ' '),
       design_record(0),
       {"open MERIDOCK.CFG", "pwrite MERIDOCK.CFG", "ftruncate MERIDOCK.CFG",
        "fsync MERIDOCK.CFG"}},
      {"KORMAX.DEF",
       kClickDef,
       "+l +l \r\n",
       kNewDefaults,
       {"open KORMAX.DEF", "fallocate KORMAX.DEF", "pwrite KORMAX.DEF", "pwrite KORMAX.DEF",
        "fsync KORMAX.DEF"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    PanelRun p;
    p.make_samples_folder();
    p.dir.write(c.file, c.old);
    TempDir marks;
    chmod(marks.path().c_str(), 0777);
    LockedFolder locked(p);
    launch_refused(
        p, shim({{"FAULT_TRACE", marks.file("trace")}, {"FAULT_TRACE_MATCH", p.dir.path()}}));
    PtySession& s = *p.pty;
    ASSERT_TRUE(p.wait_panel()) << s.dump();
    const std::size_t before = trace_length(marks);
    p.click(c.button);
    ASSERT_TRUE(s.wait_for_text(-1, kQuestion, 3000)) << s.dump();
    p.key(Key::Left);
    p.key(Key::Enter);  // on OK
    ASSERT_TRUE(s.wait_until([&] { return p.dir.read(c.file) == c.now; }, 3000))
        << p.dir.read(c.file).value_or("(missing)") << s.dump();
    p.click(kClickExit);
    EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
    EXPECT_EQ(traced_calls(marks, p.dir.path(), before), c.calls);
  }
}

// A sync that fails on a file written over gives the error's notice, and the
// file holds its old bytes or its new ones, whole: the old ones where they
// can still be put back, the new ones once the cut has dropped the old tail
// (putting back only the old head would leave it followed by zeros).
TEST(SaveUnderFaultsOrder, InPlaceSyncFailureLeavesOneWholeFile) {
  if (const std::string why = no_refused_user(); !why.empty()) GTEST_SKIP() << why;
  struct Case {
    const char* file;
    Pos button;
    std::string old, after;
  } cases[] = {
      // Cut to the new length before the sync.
      {"MERIDOCK.CFG", kClickCfg, design_record(0) + std::string(40, ' '), design_record(0)},
      // Grown: nothing cut, the old bytes go back.
      {"KORMAX.DEF", kClickDef, "+l +l \r\n", "+l +l \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    PanelRun p;
    p.make_samples_folder();
    p.dir.write(c.file, c.old);
    LockedFolder locked(p);
    launch_refused(p, shim({{"FAULT_FSYNC_MATCH", p.dir.file(c.file)}}));
    PtySession& s = *p.pty;
    ASSERT_TRUE(p.wait_panel()) << s.dump();
    ASSERT_NO_FATAL_FAILURE(save_and_expect(p, c.button, "Path/File access error"));
    EXPECT_EQ(p.dir.read(c.file), c.after);
    p.click(kClickExit);
    EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
  }
}

// The folder takes no new file, so the save rewrites MERIDOCK.CFG where it
// stands. Between the save's look at the file and its open, someone who may
// write the folder puts another writable file in its place: the open finds a
// file other than the one looked at, and the save is refused with the
// notice, that other file untouched.
TEST(InPlaceRace, AFileSwappedInAfterTheLookIsNotWritten) {
  if (const std::string why = no_refused_user(); !why.empty()) GTEST_SKIP() << why;
  PanelRun p;
  p.make_samples_folder();
  p.dir.write("MERIDOCK.CFG", design_record(5));
  const std::string planted = "someone else's\r\n";
  p.dir.write("planted", planted);
  ASSERT_EQ(chmod(p.dir.file("planted").c_str(), 0666), 0);
  TempDir marks;
  chmod(marks.path().c_str(), 0777);
  const std::string held = marks.file("held");
  LockedFolder locked(p);
  launch_refused(p, shim({{"FAULT_HOLD_MATCH", "MERIDOCK.CFG"}, {"FAULT_HOLD_MARKER", held}}));
  PtySession& s = *p.pty;
  ASSERT_TRUE(p.wait_panel()) << s.dump();
  p.click({at::kHScroll1.row0, at::kHScroll1.col1});  // quality 6: a new record
  ASSERT_TRUE(s.wait_until([&] { return p.quality_label() == "  6 "; }, 2000)) << s.dump();
  p.click(kClickCfg);
  ASSERT_TRUE(s.wait_for_text(-1, kQuestion, 3000)) << s.dump();
  p.key(Key::Left);
  s.key(Key::Enter);  // on OK
  ASSERT_TRUE(s.wait_until([&] { return marks.exists("held"); }, 5000))
      << "the save never opened the file to write it\n"
      << s.dump();
  // The swap, by the folder's owner.
  ASSERT_EQ(chmod(p.dir.path().c_str(), 0755), 0);
  ASSERT_EQ(rename(p.dir.file("planted").c_str(), p.dir.file("MERIDOCK.CFG").c_str()), 0);
  ASSERT_EQ(chmod(p.dir.path().c_str(), 0555), 0);
  ASSERT_EQ(unlink(held.c_str()), 0);
  ASSERT_TRUE(s.wait_for_text(-1, "Path/File access error", 3000)) << s.dump();
  p.key(Key::Enter);
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
  EXPECT_EQ(p.dir.read("MERIDOCK.CFG"), planted);
}

// ---- a signal that ends the program, between any two calls of a save

struct SweepCase {
  const char* name;
  Target target;
  bool in_place;
};

const SweepCase kSweeps[] = {
    {"SettingsThroughATemporaryFile", kTargets[0], false},
    {"DefaultsThroughATemporaryFile", kTargets[1], false},
    {"SettingsInPlace", kTargets[0], true},
    {"DefaultsInPlace", kTargets[1], true},
};

void PrintTo(const SweepCase& c, std::ostream* os) {
  *os << c.name;
}

class SignalInsideASave : public ::testing::TestWithParam<SweepCase> {};

// Each call the save makes on the file is slowed by the shim, and SIGTERM is
// sent once the k-th of them is made, for every k, several times over. The
// program ends with 143 every time, and the file holds its old bytes or its
// new ones, whole: never fewer, never a mix, and no temporary file beside it.
TEST_P(SignalInsideASave, LeavesTheOldFileOrTheNewOneWhole) {
  const SweepCase& c = GetParam();
  if (const std::string why = no_refused_user(); c.in_place && !why.empty()) GTEST_SKIP() << why;
  // In place the old record is the longer (the file is cut), the old defaults
  // the shorter (the file grows).
  const std::string old_record = design_record(5) + (c.in_place ? std::string(40, ' ') : "");
  const std::string old = std::string(c.target.file) == "KORMAX.DEF" ? kOldDefaults : old_record;
  const std::string now =
      std::string(c.target.file) == "KORMAX.DEF" ? kNewDefaults : design_record(6);

  // Runs one save with quality 6, sending SIGTERM once `calls` calls of it
  // are made (never: -1); the number of calls the save made.
  auto run = [&](int calls) -> std::size_t {
    PanelRun p;
    p.make_samples_folder();
    p.dir.write("MERIDOCK.CFG", old_record);
    p.dir.write("KORMAX.DEF", kOldDefaults);
    TempDir marks;
    chmod(marks.path().c_str(), 0777);
    std::unique_ptr<LockedFolder> locked;
    if (c.in_place) locked = std::make_unique<LockedFolder>(p);
    const Env env = shim({{"FAULT_TRACE", marks.file("trace")},
                          {"FAULT_TRACE_MATCH", p.dir.path()},
                          {"FAULT_TRACE_NAP_MS", "30"}});
    if (c.in_place)
      launch_refused(p, env);
    else
      p.launch(env);
    PtySession& s = *p.pty;
    EXPECT_TRUE(p.wait_panel()) << s.dump();
    EXPECT_EQ(p.quality_label(), "  5 ") << s.dump();
    p.click({at::kHScroll1.row0, at::kHScroll1.col1});  // the right arrow
    EXPECT_TRUE(s.wait_until([&] { return p.quality_label() == "  6 "; }, 2000)) << s.dump();
    const std::size_t before = trace_length(marks);
    p.click(c.target.button);
    EXPECT_TRUE(s.wait_for_text(-1, kQuestion, 3000)) << s.dump();
    p.key(Key::Left);
    s.key(Key::Enter);  // on OK
    if (calls < 0) {
      EXPECT_TRUE(s.wait_until([&] { return p.dir.read(c.target.file) == now; }, 5000)) << s.dump();
      s.wait_quiet(100);
      p.click(kClickExit);
      EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
    } else {
      EXPECT_TRUE(s.wait_until(
          [&] { return trace_length(marks) >= before + static_cast<std::size_t>(calls); }, 5000))
          << s.dump();
      s.signal(SIGTERM);
      const ExitStatus st = s.wait_exit(5000);
      EXPECT_EQ(st.shell_status(), 128 + SIGTERM) << s.dump();
      const std::optional<std::string> left = p.dir.read(c.target.file);
      EXPECT_TRUE(left == old || left == now) << "after call " << calls << " the file holds "
                                              << testing::PrintToString(left.value_or("(missing)"));
    }
    EXPECT_EQ(names_with(p.dir.path(), c.target.file), std::set<std::string>{c.target.file});
    return trace_length(marks) - before;
  };

  const std::size_t calls = run(-1);
  ASSERT_GE(calls, 3u);
  for (int round = 0; round < 3; ++round)
    for (int k = 0; k <= static_cast<int>(calls); ++k) {
      SCOPED_TRACE("SIGTERM once " + std::to_string(k) + " calls are made");
      run(k);
      if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SignalInsideASave, ::testing::ValuesIn(kSweeps),
                         [](const ::testing::TestParamInfo<SweepCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// ---- a name that turns into a link after it was looked at

// In a sticky folder that everyone may write, MERIDOCK.CFG is another user's
// plain file when the panel looks at it, and that user's link to a file of
// root's by the time the panel opens it. The open does not follow the link:
// the notice, and the design values, not root's settings.
TEST(RestoreRace, ALinkSwappedInAfterTheLookIsNotFollowed) {
  SKIP_UNLESS_ROOT("to make files of another user");
  const uid_t other = 61999;
  PanelRun p;
  ASSERT_EQ(chmod(p.dir.path().c_str(), 01777), 0);
  p.make_samples_folder();
  p.dir.write("MERIDOCK.CFG", design_record(5));
  TempDir elsewhere;
  elsewhere.write("roots", design_record(7));
  const std::string link = p.dir.file("planted");
  ASSERT_EQ(symlink(elsewhere.file("roots").c_str(), link.c_str()), 0);
  for (const std::string& f : {p.dir.file("MERIDOCK.CFG"), link})
    ASSERT_EQ(lchown(f.c_str(), other, other), 0);
  p.launch(shim({{"FAULT_SWAP_MATCH", "MERIDOCK.CFG"}, {"FAULT_SWAP_LINK", link}}));
  PtySession& s = *p.pty;
  ASSERT_TRUE(s.wait_for_text(-1, "Path/File access error", 3000)) << s.dump();
  p.key(Key::Enter);
  ASSERT_TRUE(p.wait_panel()) << s.dump();
  EXPECT_EQ(p.quality_label(), "  0 ") << s.dump();
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
  struct stat st;
  ASSERT_EQ(lstat(p.dir.file("MERIDOCK.CFG").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the swap did not happen";
  EXPECT_EQ(elsewhere.read("roots"), design_record(7));
}

// In a sticky folder that everyone may write, MERIDOCK.CFG is root's own link
// into "sub", another user's folder, when the panel looks; by the open, that
// user has put a link to a folder of root's in its place. Each part of the
// path was taken once, when it was looked up: the read goes on in the folder
// found then, and never through the link put in its place.
TEST(RestoreRace, AFolderSwappedForALinkAfterTheLookIsNotFollowed) {
  SKIP_UNLESS_ROOT("to make files of another user");
  const uid_t other = 61999;
  PanelRun p;
  ASSERT_EQ(chmod(p.dir.path().c_str(), 01777), 0);
  p.make_samples_folder();
  const std::string sub = p.dir.file("sub");
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  p.dir.write("sub/MERIDOCK.CFG", design_record(5));
  ASSERT_EQ(symlink("sub/MERIDOCK.CFG", p.dir.file("MERIDOCK.CFG").c_str()), 0);
  TempDir elsewhere;
  elsewhere.write("MERIDOCK.CFG", design_record(7));
  const std::string link = p.dir.file("planted");
  ASSERT_EQ(symlink(elsewhere.path().c_str(), link.c_str()), 0);
  for (const std::string& f : {sub, p.dir.file("sub/MERIDOCK.CFG"), link})
    ASSERT_EQ(lchown(f.c_str(), other, other), 0);
  p.launch(shim(
      {{"FAULT_SWAP_MATCH", "MERIDOCK.CFG"}, {"FAULT_SWAP_LINK", link}, {"FAULT_SWAP_PATH", sub}}));
  PtySession& s = *p.pty;
  ASSERT_TRUE(p.wait_panel()) << s.dump();
  EXPECT_EQ(p.quality_label(), "  5 ") << s.dump();
  EXPECT_FALSE(s.screen_contains("error")) << s.dump();
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
  struct stat st;
  ASSERT_EQ(lstat(sub.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the swap did not happen";
  EXPECT_EQ(p.dir.read("sub.gone/MERIDOCK.CFG"), design_record(5));
  EXPECT_EQ(elsewhere.read("MERIDOCK.CFG"), design_record(7));
}

}  // namespace
}  // namespace e2e
