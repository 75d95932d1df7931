// The terminal comes back however the panel ends: an ending signal at the
// panel, inside a message box or inside the About box; a crash signal; a
// run-time error that nothing handles; a restore under low memory. Afterwards the pty must be in
// its normal modes and the emulator on its main screen with the cursor shown, reporting no mouse
// and bracketing no paste.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstring>

#include "tests/support/panel_driver.h"

namespace e2e {
namespace {

std::string terminal_problems(PanelRun& p) {
  std::string why = p.restored_problems();
  if (p.pty->mouse_reporting()) why += "mouse reporting still on; ";
  if (p.pty->bracketed_paste()) why += "bracketed paste still on; ";
  return why;
}

// Crash signals would write core files into the test's folders.
void no_core_files() {
  struct rlimit r;
  if (getrlimit(RLIMIT_CORE, &r) == 0 && r.rlim_cur != 0) {
    r.rlim_cur = 0;
    setrlimit(RLIMIT_CORE, &r);
  }
}

enum class Where { Panel, Notice, Question, About };

const char* where_name(Where w) {
  switch (w) {
    case Where::Panel:
      return "Panel";
    case Where::Notice:
      return "Notice";
    case Where::Question:
      return "Question";
    case Where::About:
      return "About";
  }
  return "";
}

void PrintTo(Where w, std::ostream* os) {
  *os << where_name(w);
}

// Brings the panel to the place where the signal will find it.
void go_to(PanelRun& p, Where w) {
  PtySession& s = *p.pty;
  switch (w) {
    case Where::Panel:
      break;
    case Where::Notice:  // GO with an empty file box
      p.click(kClickGo);
      ASSERT_TRUE(s.wait_for_text(-1, "Input File not selected!", 3000)) << s.dump();
      break;
    case Where::Question:  // the second .CFG asks before it overwrites
      p.click(kClickCfg);
      ASSERT_TRUE(s.wait_until([&] { return p.dir.exists("MERIDOCK.CFG"); }, 3000)) << s.dump();
      p.click(kClickCfg);
      ASSERT_TRUE(s.wait_for_text(-1, "File already exists! Overwrite?", 3000)) << s.dump();
      break;
    case Where::About:
      p.click(kClickAbout);
      ASSERT_TRUE(s.wait_for_text(-1, "About the Panel", 3000)) << s.dump();
      break;
  }
  s.wait_quiet(60);
}

using EndingCase = std::tuple<Where, int>;

class EndingSignal : public ::testing::TestWithParam<EndingCase> {};

TEST_P(EndingSignal, EndsWith128PlusTheSignalAndPutsTheTerminalBack) {
  const auto [where, sig] = GetParam();
  PanelRun p;
  ASSERT_TRUE(p.start()) << p.pty->dump();
  ASSERT_NO_FATAL_FAILURE(go_to(p, where));
  // While the panel runs, the modes are its own: the probes can see them.
  ASSERT_TRUE(p.pty->mouse_reporting());
  ASSERT_TRUE(p.pty->bracketed_paste());
  ASSERT_TRUE(p.pty->alt_screen());
  p.pty->signal(sig);
  ExitStatus st = p.pty->wait_exit(3000);
  ASSERT_TRUE(st.finished) << p.pty->dump();
  EXPECT_TRUE(st.exited) << "killed by signal " << st.signal;
  EXPECT_EQ(st.shell_status(), 128 + sig);
  EXPECT_EQ(terminal_problems(p), "") << p.pty->dump();
  // Nothing was answered, so nothing was written.
  if (where == Where::Notice || where == Where::About) {
    EXPECT_FALSE(p.dir.exists("MERIDOCK.CFG"));
  }
}

INSTANTIATE_TEST_SUITE_P(AtEveryPlace, EndingSignal,
                         ::testing::Combine(::testing::Values(Where::Panel, Where::Notice,
                                                              Where::Question, Where::About),
                                            ::testing::Values(SIGINT, SIGTERM, SIGHUP)),
                         [](const ::testing::TestParamInfo<EndingCase>& param_info) {
                           return std::string(where_name(std::get<0>(param_info.param))) + "_" +
                                  sigabbrev_np(std::get<1>(param_info.param));
                         });

// Ctrl-C reaches the panel as a byte (the terminal is in raw mode) and must
// end it like the signal.
TEST(EndingSignalByKey, CtrlCEndsWith130) {
  for (Where where : {Where::Panel, Where::Notice}) {
    SCOPED_TRACE(where_name(where));
    PanelRun p;
    ASSERT_TRUE(p.start()) << p.pty->dump();
    ASSERT_NO_FATAL_FAILURE(go_to(p, where));
    p.pty->send("\x03");
    ExitStatus st = p.pty->wait_exit(3000);
    ASSERT_TRUE(st.finished) << p.pty->dump();
    EXPECT_EQ(st.shell_status(), 130);
    EXPECT_EQ(terminal_problems(p), "") << p.pty->dump();
  }
}

// Every signal whose default action ends the process with a core: the
// handler puts the terminal back with what it prepared in advance, then the
// process dies of the same signal. SIGXFSZ is the exception the program makes
// on purpose: it ignores it, so that a save past the file size limit fails
// with "Disk full" instead of ending the program.
TEST(CrashSignal, TerminalComesBackAndTheProcessDiesOfTheSignal) {
  no_core_files();
  struct Case {
    Where where;
    int sig;
    bool ends;
  };
  const Case cases[] = {
      {Where::Panel, SIGABRT, true},   {Where::Panel, SIGBUS, true},
      {Where::Panel, SIGFPE, true},    {Where::Panel, SIGILL, true},
      {Where::Panel, SIGQUIT, true},   {Where::Panel, SIGSEGV, true},
      {Where::Panel, SIGSYS, true},    {Where::Panel, SIGTRAP, true},
      {Where::Panel, SIGXCPU, true},   {Where::Panel, SIGXFSZ, false},
      {Where::Notice, SIGSEGV, true},  {Where::About, SIGABRT, true},
      {Where::Question, SIGSYS, true}, {Where::About, SIGTRAP, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(where_name(c.where)) + " SIG" + sigabbrev_np(c.sig));
    PanelRun p;
    ASSERT_TRUE(p.start()) << p.pty->dump();
    ASSERT_NO_FATAL_FAILURE(go_to(p, c.where));
    p.pty->signal(c.sig);
    if (!c.ends) {
      // Still there and answering: Ctrl-L draws the screen again.
      const std::size_t sent = p.pty->output().size();
      p.pty->send("\x0c");
      ASSERT_TRUE(p.pty->wait_until([&] { return p.pty->output().size() > sent + 500; }, 3000))
          << p.pty->dump();
      EXPECT_FALSE(p.pty->finished());
      EXPECT_TRUE(p.pty->alt_screen());
      continue;
    }
    ExitStatus st = p.pty->wait_exit(3000);
    ASSERT_TRUE(st.finished) << p.pty->dump();
    EXPECT_FALSE(st.exited) << "exited with " << st.code;
    EXPECT_EQ(st.signal, c.sig);
    EXPECT_EQ(terminal_problems(p), "") << p.pty->dump();
  }
}

// A settings file far larger than the memory the process may use: the restore
// reads only a bounded part of it, says "Out of memory" as a notice and leaves
// the controls at their design values and the file as it was.
TEST(RestoreUnderLowMemory, HugeSettingsFileIsANoticeThenThePanel) {
  PanelRun p;
  {
    const std::string cfg = p.dir.file("MERIDOCK.CFG");
    FILE* f = fopen(cfg.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    ASSERT_EQ(truncate(cfg.c_str(), 4LL << 30), 0) << strerror(errno);  // sparse: no disk used
  }
  LaunchOptions o;
  // 32 MB of address space: plenty for the panel, far short of the file.
  o.argv = {"/bin/sh", "-c", "ulimit -v 32768 && exec \"$0\"", MERIDOCK_BIN};
  o.cwd = p.dir.path();
  p.pty = std::make_unique<PtySession>(o);
  PtySession& s = *p.pty;
  ASSERT_TRUE(
      s.wait_until([&] { return s.alt_screen() && s.screen_contains("Out of memory"); }, 10000))
      << s.dump();
  s.wait_quiet(60);
  p.key(Key::Enter);
  // The panel, at its design values.
  ASSERT_TRUE(s.wait_for_text(4, "c:\\kormax\\include", 3000)) << s.dump();
  EXPECT_FALSE(s.screen_contains("Out of memory")) << s.dump();
  EXPECT_TRUE(s.screen_contains("(*) 3-3/3/2 RGB")) << s.dump();
  EXPECT_TRUE(s.screen_contains("(*) w80+h60")) << s.dump();
  p.click(kClickExit);
  ExitStatus st = s.wait_exit(3000);
  ASSERT_TRUE(st.finished) << s.dump();
  EXPECT_TRUE(st.exited);
  EXPECT_EQ(st.code, 0);
  EXPECT_EQ(terminal_problems(p), "") << s.dump();
  struct stat st_cfg;
  ASSERT_EQ(stat(p.dir.file("MERIDOCK.CFG").c_str(), &st_cfg), 0);
  EXPECT_EQ(st_cfg.st_size, 4LL << 30);
}

// A 3 GiB sparse settings file whose first line is a whole record: the
// restore reads the record and nothing after it, so the panel comes up at once
// with the record's values, within an address space a small fraction of the
// file's size.
TEST(RestoreUnderLowMemory, HugeFileWithARecordFirstStartsAtOnce) {
  PanelRun p;
  p.make_samples_folder();
  const std::string cfg = p.dir.file("MERIDOCK.CFG");
  p.dir.write("MERIDOCK.CFG", design_record(5));
  ASSERT_EQ(truncate(cfg.c_str(), 3LL << 30), 0) << strerror(errno);
  LaunchOptions o;
  o.argv = {"/bin/sh", "-c", "ulimit -v 32768 && exec \"$0\"", MERIDOCK_BIN};
  o.cwd = p.dir.path();
  const auto started = std::chrono::steady_clock::now();
  p.pty = std::make_unique<PtySession>(o);
  PtySession& s = *p.pty;
  ASSERT_TRUE(s.wait_until([&] { return p.quality_label() == "  5 "; }, 10000)) << s.dump();
  const auto took = std::chrono::steady_clock::now() - started;
  // Reading the file whole takes seconds; the panel itself starts in a few ms.
  EXPECT_LT(took, std::chrono::milliseconds(700))
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  RecordProperty(
      "start_ms",
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  s.wait_quiet(60);
  EXPECT_EQ(s.text(0, 29, 21), kTitle) << s.dump();
  EXPECT_FALSE(s.screen_contains("Out of memory")) << s.dump();
  p.click(kClickExit);
  ExitStatus st = s.wait_exit(3000);
  ASSERT_TRUE(st.finished) << s.dump();
  EXPECT_EQ(st.shell_status(), 0);
  struct stat st_cfg;
  ASSERT_EQ(stat(cfg.c_str(), &st_cfg), 0);
  EXPECT_EQ(st_cfg.st_size, 3LL << 30);
}

}  // namespace
}  // namespace e2e
