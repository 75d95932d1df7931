// Saves under faults, for real: the meridock binary in a pseudo-terminal with
// a preloaded shim that holds write() to the file being saved. Killed with
// SIGKILL in the middle of the write, the old file must be intact; with
// writes let through a few bytes at a time, the new file must be complete.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

#include <cstdio>
#include <set>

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

std::map<std::string, std::optional<std::string>> shim_env(const std::string& match,
                                                           const std::string& mode,
                                                           const std::string& marker) {
  // A sanitizer runtime wants to be first in line; the shim comes before it.
  const char* asan = getenv("ASAN_OPTIONS");
  return {{"LD_PRELOAD", std::string(FAULT_SHIM)},
          {"FAULT_WRITE_MATCH", match},
          {"FAULT_WRITE_MODE", mode},
          {"FAULT_WRITE_MARKER", marker},
          {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}};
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

// A signal that the program handles, arriving in the middle of the write:
// the terminal comes back, the old file is intact and the temporary file
// beside it is gone.
TEST_P(SaveUnderFaults, AHandledSignalInsideTheWriteLeavesNoTemporaryFile) {
  const rlimit no_core{0, 0};  // SIGSEGV would write a core file
  setrlimit(RLIMIT_CORE, &no_core);
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGUSR1, SIGALRM, SIGSEGV}) {
    SCOPED_TRACE(std::string("SIG") + sigabbrev_np(sig));
    // The same folder each time, without what an earlier round left.
    p_.pty.reset();
    for (const std::string& name : names_with(p_.dir.path(), GetParam().file))
      std::remove(p_.dir.file(name).c_str());
    std::remove(marker().c_str());
    ASSERT_NO_FATAL_FAILURE(start_changed("pause"));
    ASSERT_NO_FATAL_FAILURE(save());
    PtySession& s = *p_.pty;
    ASSERT_TRUE(s.wait_until([&] { return marks_.exists("shim-reached-write"); }, 5000))
        << "the save never reached write()\n"
        << s.dump();
    ASSERT_EQ(names_with(p_.dir.path(), GetParam().file).size(), 2u) << "no temporary file";
    s.signal(sig);
    const ExitStatus st = s.wait_exit(3000);
    ASSERT_TRUE(st.finished) << s.dump();
    EXPECT_EQ(st.shell_status(), 128 + sig);
    EXPECT_EQ(p_.dir.read(GetParam().file), old_);
    EXPECT_EQ(names_with(p_.dir.path(), GetParam().file), std::set<std::string>{GetParam().file});
    EXPECT_EQ(p_.restored_problems(), "") << s.dump();
  }
}

TEST_P(SaveUnderFaults, ShortSlowWritesStillGiveTheWholeNewFile) {
  ASSERT_NO_FATAL_FAILURE(start_changed("trickle"));
  ASSERT_NO_FATAL_FAILURE(save());
  PtySession& s = *p_.pty;
  // While the bytes trickle in, the file is the old one or the new one, never a mix.
  std::set<std::string> seen;
  ASSERT_TRUE(s.wait_until(
      [&] {
        seen.insert(p_.dir.read(GetParam().file).value_or("(missing)"));
        return p_.dir.read(GetParam().file) == new_bytes();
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

INSTANTIATE_TEST_SUITE_P(BothFiles, SaveUnderFaults, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace e2e
