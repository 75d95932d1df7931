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
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

#include "panel_driver.h"

namespace e2e {
namespace {

const char* kQuestion = "File already exists! Overwrite?";
const std::string kOldDefaults = "+lold\\include +lold\\samples \r\n";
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
                         [](const ::testing::TestParamInfo<Target>& info) {
                           return std::string(info.param.name);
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
                         [](const ::testing::TestParamInfo<ReadFault>& info) {
                           return std::string(info.param.name);
                         });

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// What reaches the disk, in order: the temporary file's bytes, its sync, the
// rename over the file, the folder's sync. Without the first sync a crash
// could leave the renamed file empty.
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

    // The folder's own path reads "."; a path inside it, its name.
    std::vector<std::string> calls;
    const std::string prefix = p.dir.path() + "/";
    for (std::string line : lines_of(marks.read("trace").value_or(""))) {
      for (std::string::size_type at; (at = line.find(prefix)) != std::string::npos;)
        line.erase(at, prefix.size());
      const std::string folder = " " + p.dir.path();
      if (line.size() >= folder.size() &&
          line.compare(line.size() - folder.size(), folder.size(), folder) == 0)
        line.replace(line.size() - folder.size(), folder.size(), " .");
      calls.push_back(line);
    }
    ASSERT_GE(calls.size(), 4u) << marks.read("trace").value_or("");
    const std::string temp = calls[0].substr(6);  // after "write "
    EXPECT_EQ(temp.rfind(std::string(t.file) + ".", 0), 0u) << temp;
    EXPECT_EQ(temp.size(), std::string(t.file).size() + 7);
    std::vector<std::string> expected(calls.size() - 3, "write " + temp);
    for (const std::string& last :
         {"fsync " + temp, "rename " + temp + " " + t.file, std::string("fsync .")})
      expected.push_back(last);
    EXPECT_EQ(calls, expected);
  }
}

}  // namespace
}  // namespace e2e
