// The pty harness against real programs (/bin/sh, printf, stty, dd): what a
// program writes must land in the emulated cells with the colours it chose,
// and what the harness types must reach the program as a terminal sends it.
// And a run as another user: its sanitizer reports go where it may write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/other_user.h"
#include "tests/support/pty_harness.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"

namespace e2e {

using namespace support;
namespace {

LaunchOptions sh(const std::string& script, const std::string& cwd = "") {
  LaunchOptions o;
  o.argv = {"/bin/sh", "-c", script};
  o.cwd = cwd;
  return o;
}

TEST(PtyHarness, TextAndColoursLandWhereWritten) {
  // Row 3, col 6 (1-based): bright white on magenta; then on row 5 the basic
  // colours, 256-colour indexes, an RGB colour and reverse video.
  PtySession s(
      sh("printf '\\033[3;6H\\033[97;45mTITLE\\033[0m"
         "\\033[5;1H\\033[31;44mAB\\033[38;5;12;48;5;3mCD\\033[38;2;0;224;0mE\\033[7mR\\033[0m"
         "\\033[7;3H\\303\\251\\342\\224\\200x'"));
  ExitStatus st = s.wait_exit(3000);
  ASSERT_TRUE(st.finished);
  EXPECT_EQ(st.shell_status(), 0);

  EXPECT_EQ(s.text(2, 5, 5), "TITLE") << s.dump();
  for (int c = 5; c < 10; ++c) {
    EXPECT_EQ(s.fg(2, c), 15) << c;
    EXPECT_EQ(s.bg(2, c), 5) << c;
  }
  EXPECT_EQ(s.text(2, 4, 1), " ");
  EXPECT_EQ(s.fg(2, 10), 7);  // the default pen again after SGR 0
  EXPECT_EQ(s.bg(2, 10), 0);

  EXPECT_EQ(s.text(4, 0, 6), "ABCDER");
  EXPECT_EQ(s.fg(4, 0), 4);  // ANSI red is DOS 4
  EXPECT_EQ(s.bg(4, 0), 1);  // ANSI blue is DOS 1
  EXPECT_EQ(s.fg(4, 2), 9);  // 256-colour index 12 (bright blue) is DOS 9
  EXPECT_EQ(s.bg(4, 2), 6);  // ANSI yellow is DOS 6 (brown)
  EXPECT_EQ(s.fg(4, 4), 2);  // RGB green matched against the palette
  EXPECT_FALSE(s.reverse(4, 4));
  EXPECT_TRUE(s.reverse(4, 5));
  EXPECT_EQ(s.fg(4, 5), 6);  // reverse shows the background as the foreground
  EXPECT_EQ(s.bg(4, 5), 2);

  EXPECT_EQ(s.text(6, 2, 3), "\xc3\xa9\xe2\x94\x80x");
  auto at = s.find_text("\xe2\x94\x80x");
  ASSERT_TRUE(at.has_value());
  EXPECT_EQ(at->row, 6);
  EXPECT_EQ(at->col, 3);
}

TEST(PtyHarness, TracksTitleBellCursorAndAltScreen) {
  TempDir dir;
  // Each step waits for a line from the test so the states can be seen apart.
  PtySession s(
      sh("printf '\\033]2;hello\\007\\007\\033[10;20H'; read a;"
         "printf '\\033[?25l\\033[?1049h'; read a;"
         "printf '\\033[?1049l\\033[?25h'; read a"));
  ASSERT_TRUE(s.wait_until([&] { return s.cursor().row == 9; }, 3000)) << s.dump();
  EXPECT_EQ(s.cursor().col, 19);
  EXPECT_EQ(s.title(), "hello");
  EXPECT_EQ(s.bell_count(), 1);
  EXPECT_TRUE(s.cursor_visible());
  EXPECT_FALSE(s.alt_screen());

  s.key(Key::Enter);
  ASSERT_TRUE(s.wait_until([&] { return s.alt_screen(); }, 3000));
  EXPECT_FALSE(s.cursor_visible());

  s.key(Key::Enter);
  ASSERT_TRUE(s.wait_until([&] { return !s.alt_screen(); }, 3000));
  EXPECT_TRUE(s.cursor_visible());
  s.key(Key::Enter);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
}

TEST(PtyHarness, KeysAndMouseFollowTheModesTheProgramSet) {
  TempDir dir;
  // Raw mode, then: Up in application cursor mode, Up in normal mode,
  // Shift-Tab, and a click with SGR mouse reports enabled; each read into a file.
  PtySession s(
      sh("stty raw -echo;"
         "printf '\\033[?1h'; echo A; dd bs=1 count=3 of=app 2>/dev/null;"
         "printf '\\033[?1l'; echo B; dd bs=1 count=3 of=normal 2>/dev/null;"
         "echo C; dd bs=1 count=3 of=backtab 2>/dev/null;"
         "printf '\\033[?1006;1000h'; echo D; dd bs=1 count=30 of=mouse 2>/dev/null;"
         "stty sane",
         dir.path()));
  ASSERT_TRUE(s.wait_for_text(-1, "A", 3000));
  s.wait_quiet(30);
  s.key(Key::Up);
  ASSERT_TRUE(s.wait_for_text(-1, "B", 3000));
  s.wait_quiet(30);
  s.key(Key::Up);
  ASSERT_TRUE(s.wait_for_text(-1, "C", 3000));
  s.key(Key::ShiftTab);
  ASSERT_TRUE(s.wait_for_text(-1, "D", 3000));
  s.wait_quiet(30);
  s.click(4, 9);
  s.wheel(0, 0, true);
  ExitStatus st = s.wait_exit(3000);
  ASSERT_TRUE(st.finished) << s.dump();
  EXPECT_EQ(st.shell_status(), 0);
  EXPECT_EQ(dir.read("app"), "\x1bOA");
  EXPECT_EQ(dir.read("normal"), "\x1b[A");
  EXPECT_EQ(dir.read("backtab"), "\x1b[Z");
  EXPECT_EQ(dir.read("mouse"), "\x1b[<0;10;5M\x1b[<0;10;5m\x1b[<64;1;1M");
}

TEST(PtyHarness, EnvironmentAndWorkingFolder) {
  TempDir dir;
  LaunchOptions o = sh("echo \"[$(pwd)] $TERM $LANG ${FOO-none} ${LINES-nolines}\"", dir.path());
  o.env["FOO"] = "bar";
  o.env["LINES"] = "7";
  o.env["LINES"] = std::nullopt;
  PtySession s(o);
  ASSERT_EQ(s.wait_exit(3000).shell_status(), 0);
  EXPECT_TRUE(s.screen_contains("[" + dir.path() + "] xterm-256color C.UTF-8 bar nolines"))
      << s.dump();
}

TEST(PtyHarness, ExitStatusSignalsAndModesAfterExit) {
  {
    PtySession s(sh("exit 3"));
    ExitStatus st = s.wait_exit(3000);
    EXPECT_TRUE(st.exited);
    EXPECT_EQ(st.code, 3);
    auto t = s.modes();
    ASSERT_TRUE(t.has_value());
    EXPECT_TRUE(t->c_lflag & ECHO);
    EXPECT_TRUE(t->c_lflag & ICANON);
  }
  {
    // Modes left behind by a program are what the harness reads after it ended.
    PtySession s(sh("stty -echo -icanon; exit 0"));
    ASSERT_EQ(s.wait_exit(3000).shell_status(), 0);
    auto t = s.modes();
    ASSERT_TRUE(t.has_value());
    EXPECT_FALSE(t->c_lflag & ECHO);
    EXPECT_FALSE(t->c_lflag & ICANON);
  }
  {
    PtySession s(sh("echo up; exec sleep 30"));
    ASSERT_TRUE(s.wait_for_text(0, "up", 3000));
    s.wait_quiet(50);
    s.signal(SIGTERM);
    ExitStatus st = s.wait_exit(3000);
    ASSERT_TRUE(st.finished);
    EXPECT_FALSE(st.exited);
    EXPECT_EQ(st.signal, SIGTERM);
    EXPECT_EQ(st.shell_status(), 143);
  }
}

TEST(PtyHarness, ResizeReachesTheProgram) {
  PtySession s(sh("trap 'stty size; exit 0' WINCH; echo ready; while :; do sleep 0.02; done"));
  ASSERT_TRUE(s.wait_for_text(0, "ready", 3000));
  s.resize(30, 100);
  EXPECT_EQ(s.rows(), 30);
  EXPECT_EQ(s.cols(), 100);
  ASSERT_TRUE(s.wait_for_text(-1, "30 100", 3000)) << s.dump();
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
  EXPECT_EQ(s.row_text(29).size(), 100u);
}

TEST(PtyHarness, ShellUnquote) {
  EXPECT_EQ(shell_unquote("'kormax' '-ia b'  'x'\\''y'"), "kormax -ia b  x'y");
  EXPECT_EQ(shell_unquote("plain"), "plain");
}

}  // namespace
// Under `make test`'s sanitizers a program run as another user writes its
// reports into the folder MERIDOCK_SANITIZER_LOG_OTHERS names, which `make
// test` reads beside its own (that user cannot reach a build folder in a
// private clone): the user is told the folder, and may write there.
TEST(AnotherUser, SanitizerReportsGoWhereThatUserMayWrite) {
  SKIP_UNLESS_ROOT("to run a program as another user");
  const char* others = getenv("MERIDOCK_SANITIZER_LOG_OTHERS");
  if (!others || !*others || !getenv("ASAN_OPTIONS"))
    GTEST_SKIP() << "for the runs under make test's sanitizers";
  const std::string report = std::string(others) + "/asan.harness-test";
  const auto out = run_output(
      as_user(kNobody,
              {"/bin/sh", "-c", "echo report >\"${ASAN_OPTIONS##*log_path=}.harness-test\""}),
      environment_with({}));
  struct stat st;
  const bool written = stat(report.c_str(), &st) == 0 && st.st_uid == kNobody;
  unlink(report.c_str());  // no report of a fault: the run's check must not see it
  EXPECT_TRUE(out.has_value());
  EXPECT_TRUE(written) << report;
}

}  // namespace e2e
