// Every way out of the panel leaves the terminal as the user had it, on every
// kind of terminal: the signals that end a program by default, a file size
// limit during a save, an inherited signal mask, a size the terminal cannot
// tell, a terminal that cannot address the cursor, terminals without an
// alternate screen, a renderer that leaves its modes behind, a too small
// terminal, and a paste larger than the memory the program may use.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/panel_driver.h"

namespace e2e {
namespace {

using Env = std::map<std::string, std::optional<std::string>>;

// The fixtures are built next to the panel.
std::string fixture(const char* name) {
  std::string bin = MERIDOCK_BIN;
  return bin.substr(0, bin.rfind('/') + 1) + name;
}

const char* const kTerms[] = {"xterm-256color", "screen-256color", "tmux-256color",
                              "xterm",          "linux",           "vt100"};

bool has_alternate_screen(const std::string& term) {
  return term != "linux" && term != "vt100";
}

// What is left of the program on the terminal after it ended.
std::string leftovers(PtySession& s) {
  std::string why;
  auto t = s.modes();
  if (!t) return "no terminal modes";
  if (!(t->c_lflag & ECHO)) why += "ECHO off; ";
  if (!(t->c_lflag & ICANON)) why += "ICANON off; ";
  if (!s.cursor_visible()) why += "cursor hidden; ";
  if (s.alt_screen()) why += "alternate screen still on; ";
  if (s.mouse_reporting()) why += "mouse reporting still on; ";
  if (s.bracketed_paste()) why += "bracketed paste still on; ";
  if (s.screen_contains("KORMAX")) why += "the panel is still on the screen; ";
  return why;
}

std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::unique_ptr<PtySession> launch(const TempDir& dir, std::vector<std::string> argv, Env env = {},
                                   int rows = 25, int cols = 80) {
  LaunchOptions o;
  o.argv = std::move(argv);
  o.cwd = dir.path();
  o.env = std::move(env);
  o.rows = rows;
  o.cols = cols;
  return std::make_unique<PtySession>(o);
}

// With a samples folder of SCENE.KMX: the scene typed into Text3, GO, and
// the end of the program.
ExitStatus go_with_the_scene(PanelRun& p) {
  p.key(Key::Tab, 2);
  p.type("SCENE.KMX");
  p.click(kClickGo);
  return p.pty->wait_exit(5000);
}

class EveryTerminal : public ::testing::TestWithParam<const char*> {};

// Signals whose default action ends the process: the terminal comes back and
// the status is the one a shell shows for the signal.
TEST_P(EveryTerminal, EveryEndingSignalPutsTheTerminalBackAndEndsWith128PlusIt) {
  const std::string term = GetParam();
  const int signals[] = {SIGUSR1, SIGUSR2,   SIGALRM,  SIGPIPE,  SIGVTALRM, SIGPROF,
                         SIGIO,   SIGSTKFLT, SIGRTMIN, SIGRTMAX, SIGTERM,   SIGPWR};
  for (int sig : signals) {
    SCOPED_TRACE(std::string("signal ") + std::to_string(sig));
    PanelRun p;
    ASSERT_TRUE(p.start({{"TERM", term}})) << p.pty->dump();
    p.pty->signal(sig);
    const ExitStatus st = p.pty->wait_exit(3000);
    ASSERT_TRUE(st.finished) << p.pty->dump();
    EXPECT_EQ(st.shell_status(), 128 + sig);
    EXPECT_TRUE(st.exited) << "died of the signal itself";
    EXPECT_EQ(leftovers(*p.pty), "") << p.pty->dump();
    if (!has_alternate_screen(term)) {
      EXPECT_EQ(p.pty->cursor().row, 0) << p.pty->dump();
      EXPECT_EQ(p.pty->cursor().col, 0) << p.pty->dump();
    }
  }
}

// EXIT on a terminal without an alternate screen leaves it cleared with the
// cursor at the top left, as the alternate screen would.
TEST_P(EveryTerminal, ExitLeavesAClearScreenWithTheCursorAtTheTopLeft) {
  PanelRun p;
  ASSERT_TRUE(p.start({{"TERM", GetParam()}})) << p.pty->dump();
  p.click(kClickExit);
  const ExitStatus st = p.pty->wait_exit(3000);
  ASSERT_TRUE(st.finished) << p.pty->dump();
  EXPECT_EQ(st.shell_status(), 0);
  EXPECT_EQ(leftovers(*p.pty), "") << p.pty->dump();
  EXPECT_EQ(p.pty->screen_text().find_first_not_of(" \n"), std::string::npos) << p.pty->dump();
  EXPECT_EQ(p.pty->cursor().row, 0) << p.pty->dump();
  EXPECT_EQ(p.pty->cursor().col, 0) << p.pty->dump();
}

// The renderer may leave the alternate screen, mouse reports or a hidden
// cursor behind; the program puts them back before it ends.
TEST_P(EveryTerminal, ARendererThatLeavesItsModesOnFindsThemPutBack) {
  const std::string term = GetParam();
  PanelRun p;
  p.make_samples_folder({"SCENE.KMX"});
  p.dir.write("sloppy",
              "#!/bin/sh\n"
              "tput smcup 2>/dev/null; tput civis 2>/dev/null\n"
              "printf '\\033[?1000h\\033[?1002h\\033[?1006hRENDERED\\n'\n",
              true);
  ASSERT_TRUE(p.start({{"TERM", term}, {"COMSPEC", p.dir.file("sloppy")}})) << p.pty->dump();
  const ExitStatus st = go_with_the_scene(p);
  ASSERT_TRUE(st.finished) << p.pty->dump();
  EXPECT_EQ(st.shell_status(), 0);
  std::string problems = leftovers(*p.pty);
  EXPECT_EQ(problems, "") << p.pty->dump();
}

// GO whose interpreter cannot start: the program ends through its error
// message, and the terminal is whole again on every type.
TEST_P(EveryTerminal, AnInterpreterThatCannotStartLeavesTheCursorShown) {
  PanelRun p;
  p.make_samples_folder({"SCENE.KMX"});
  ASSERT_TRUE(p.start({{"TERM", GetParam()}, {"COMSPEC", p.dir.file("no-such-shell")}}))
      << p.pty->dump();
  p.key(Key::Tab, 2);
  p.type("SCENE.KMX");
  p.click(kClickGo);
  ASSERT_TRUE(p.pty->wait_for_text(-1, "Illegal function call", 3000)) << p.pty->dump();
  p.pty->wait_quiet(60);
  p.key(Key::Enter);
  // The panel comes back, or the error has ended the program: both ways out
  // leave the cursor shown.
  ASSERT_TRUE(p.pty->wait_until(
      [&] { return p.pty->finished() || !p.pty->screen_contains("Illegal function call"); }, 3000))
      << p.pty->dump();
  if (!p.pty->finished()) {
    ASSERT_TRUE(p.wait_panel()) << p.pty->dump();
    p.click(kClickExit);
  }
  const ExitStatus st = p.pty->wait_exit(3000);
  ASSERT_TRUE(st.finished) << p.pty->dump();
  EXPECT_TRUE(p.pty->cursor_visible()) << p.pty->dump();
  EXPECT_EQ(leftovers(*p.pty), "") << p.pty->dump();
}

// What a renderer leaves on goes back before the shell writes again: insert
// mode, autowrap, origin mode and the scrolling region, and the line set
// shifted in. The shell's writing is fed to the terminal after the end.
TEST_P(EveryTerminal, InsertAutowrapOriginTheRegionAndTheLineSetGoBackAfterTheRenderer) {
  PanelRun p;
  p.make_samples_folder({"SCENE.KMX"});
  p.dir.write("sloppy",
              "#!/bin/sh\n"
              "printf 'line-one\\n\\033[4h\\033[?7l\\033[?6h\\033[5;10r\\033)0\\033(0\\016'\n",
              true);
  ASSERT_TRUE(p.start({{"TERM", GetParam()}, {"COMSPEC", p.dir.file("sloppy")}})) << p.pty->dump();
  const ExitStatus st = go_with_the_scene(p);
  ASSERT_TRUE(st.finished) << p.pty->dump();
  EXPECT_EQ(st.shell_status(), 0);
  PtySession& s = *p.pty;
  ASSERT_TRUE(s.screen_contains("line-one")) << s.dump();
  s.disturb("\033[25;1HBOTTOM");  // origin mode would keep it in rows 5-10
  s.disturb("\033[12;1Habcdef\rXY");
  s.disturb("\033[14;1H" + std::string(85, 'w'));
  s.disturb("\033[17;1Hqqq");
  EXPECT_EQ(s.text(24, 0, 6), "BOTTOM") << "origin mode\n" << s.dump();
  EXPECT_EQ(s.text(11, 0, 7), "XYcdef ") << "insert mode\n" << s.dump();
  EXPECT_EQ(s.text(13, 0, 80), std::string(80, 'w')) << "autowrap\n" << s.dump();
  EXPECT_EQ(s.text(14, 0, 6), "wwwww ") << "autowrap\n" << s.dump();
  EXPECT_EQ(s.text(16, 0, 3), "qqq") << "the line set\n" << s.dump();
  s.disturb("\033[10;1H" + std::string(30, '\n') + "LAST");
  EXPECT_EQ(s.text(24, 0, 4), "LAST") << "the scrolling region\n" << s.dump();
}

INSTANTIATE_TEST_SUITE_P(Types, EveryTerminal, ::testing::ValuesIn(kTerms), term_test_name);

// Terminals that keep an alternate screen, and those that ignore it (GNU
// screen unless told `altscreen on`; here the emulator is told to) or have
// none.
struct ScreenCase {
  const char* name;
  const char* term;
  bool ignores_alternate;
};

void PrintTo(const ScreenCase& c, std::ostream* os) {
  *os << c.name;
}

const ScreenCase kScreens[] = {
    {"xterm_256color", "xterm-256color", false},
    {"xterm_256color_ignoring_it", "xterm-256color", true},
    {"screen_256color", "screen-256color", false},
    {"screen_256color_ignoring_it", "screen-256color", true},
    {"tmux_256color", "tmux-256color", false},
    {"xterm_ignoring_it", "xterm", true},
    {"linux", "linux", false},
    {"vt100", "vt100", false},
};

// The user's earlier screen comes back at the end.
bool screen_kept(const ScreenCase& c) {
  return has_alternate_screen(c.term) && !c.ignores_alternate;
}

// Whatever of the panel is on the screen: its words and its lines.
std::string panel_left(const PtySession& s) {
  std::string found;
  for (const char* part :
       {"KORMAX", "Incl:", "File:", "EXIT", "Quality", "Command line", "─", "│", "┌", "┘", "▒"})
    if (s.screen_contains(part)) found += std::string(part) + " ";
  return found;
}

const std::vector<std::string> kEarlier = {"earlier 1", "earlier 2"};

// The panel under two lines a shell wrote before it.
std::unique_ptr<PtySession> under_two_lines(const TempDir& dir, const ScreenCase& c, Env env = {}) {
  LaunchOptions o;
  o.argv = {"/bin/sh", "-c", "printf 'earlier 1\\nearlier 2\\n'; exec \"$0\"", MERIDOCK_BIN};
  o.cwd = dir.path();
  o.env = std::move(env);
  o.env["TERM"] = c.term;
  o.ignore_alt_screen = c.ignores_alternate;
  return std::make_unique<PtySession>(o);
}

class AnyScreen : public ::testing::TestWithParam<ScreenCase> {};

// EXIT, Ctrl-C, the ending signals and the crash signals: nothing of the
// panel stays, and the screen from before comes back as it was where the
// terminal keeps it, or is left clear with the cursor at the top left.
TEST_P(AnyScreen, EveryWayOutTakesThePanelAwayAndGivesTheEarlierScreenBack) {
  const ScreenCase& c = GetParam();
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  struct Way {
    const char* what;
    const char* keys;  // sent, or else
    int signal;        // sent, or else EXIT clicked
    int status;
  };
  const Way ways[] = {
      {"EXIT", nullptr, 0, 0},
      {"Ctrl-C", "\x03", 0, 130},
      {"SIGTERM", nullptr, SIGTERM, 143},
      {"SIGHUP", nullptr, SIGHUP, 129},
      {"SIGQUIT", nullptr, SIGQUIT, 128 + SIGQUIT},
      {"SIGSEGV", nullptr, SIGSEGV, 128 + SIGSEGV},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.what);
    TempDir dir;
    auto s = under_two_lines(dir, c);
    ASSERT_TRUE(s->wait_for_text(0, kTitle, 5000) && s->wait_quiet(80)) << s->dump();
    if (w.keys) {
      s->send(w.keys);
    } else if (w.signal) {
      s->signal(w.signal);
    } else {
      s->click(kClickExit.row, kClickExit.col);
    }
    const ExitStatus st = s->wait_exit(3000);
    ASSERT_TRUE(st.finished) << s->dump();
    EXPECT_EQ(st.shell_status(), w.status);
    EXPECT_EQ(panel_left(*s), "") << s->dump();
    EXPECT_EQ(rows_shown(*s), screen_kept(c) ? kEarlier : std::vector<std::string>{}) << s->dump();
    EXPECT_EQ(s->cursor().row, screen_kept(c) ? 2 : 0) << s->dump();
    EXPECT_EQ(s->cursor().col, 0) << s->dump();
  }
}

// GO: the renderer writes at the left of a row of its own, under the earlier
// screen where it comes back, at the top of a clear one where it does not.
TEST_P(AnyScreen, TheRenderersOutputStartsAtTheLeftOfAClearRow) {
  const ScreenCase& c = GetParam();
  TempDir dir;
  make_samples_folder(dir, {"SCENE.KMX"});
  dir.write("render", "#!/bin/sh\nprintf 'render line 1\\nrender line 2\\n'\n", true);
  auto s = under_two_lines(dir, c, {{"COMSPEC", dir.file("render")}});
  ASSERT_TRUE(s->wait_for_text(0, kTitle, 5000) && s->wait_quiet(80)) << s->dump();
  s->key(Key::Tab, 2);
  s->send("SCENE.KMX");
  s->wait_quiet(60);
  s->click(kClickGo.row, kClickGo.col);
  const ExitStatus st = s->wait_exit(5000);
  ASSERT_TRUE(st.finished) << s->dump();
  EXPECT_EQ(st.shell_status(), 0);
  EXPECT_EQ(panel_left(*s), "") << s->dump();
  std::vector<std::string> expected = screen_kept(c) ? kEarlier : std::vector<std::string>{};
  expected.insert(expected.end(), {"render line 1", "render line 2"});
  EXPECT_EQ(rows_shown(*s), expected) << s->dump();
  EXPECT_EQ(s->cursor().row, static_cast<int>(expected.size())) << s->dump();
  EXPECT_EQ(s->cursor().col, 0) << s->dump();
}

// Ctrl-Z leaves the shell nothing of the panel; after fg and EXIT neither.
TEST_P(AnyScreen, CtrlZAndFgLeaveNothingOfThePanelWithTheShell) {
  const ScreenCase& c = GetParam();
  TempDir dir;
  LaunchOptions o = shell_options(dir);
  o.env["TERM"] = c.term;
  o.ignore_alt_screen = c.ignores_alternate;
  PtySession s(o);
  ASSERT_TRUE(start_panel_from_shell(s)) << s.dump();
  s.wait_quiet(80);
  s.send("\x1a");
  ASSERT_TRUE(s.wait_for_text(-1, "Stopped", 3000)) << s.dump();
  s.wait_quiet(60);
  EXPECT_EQ(panel_left(s), "") << s.dump();
  s.send("fg\r");
  ASSERT_TRUE(s.wait_for_text(0, kTitle, 3000)) << s.dump();
  s.wait_quiet(80);
  s.click(kClickExit.row, kClickExit.col);
  ASSERT_TRUE(s.wait_until([&] { return !s.screen_contains(kTitle); }, 3000)) << s.dump();
  s.send("echo status=$?\r");
  ASSERT_TRUE(s.wait_for_text(-1, "status=0", 3000)) << s.dump();
  EXPECT_EQ(panel_left(s), "") << s.dump();
}

INSTANTIATE_TEST_SUITE_P(Screens, AnyScreen, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<ScreenCase>& screen) {
                           return std::string(screen.param.name);
                         });

// A renderer that went up to the alternate screen and died there: where the
// terminal tells that the screen is still up, leaving it brings back the
// cursor the renderer saved, under its output; where it cannot, the screen
// is left without a move of the cursor.
TEST(WaysOut, ARendererThatDiesOnTheAlternateScreenGetsItsCursorBackWhereTheTerminalTells) {
  for (const bool tells : {true, false}) {
    SCOPED_TRACE(tells ? "the terminal tells" : "the terminal cannot tell");
    PanelRun p;
    p.make_samples_folder({"SCENE.KMX"});
    p.dir.write("dies",
                "#!/bin/sh\n"
                "for i in 1 2 3 4 5 6 7 8; do echo \"render line $i\"; done\n"
                "printf '\\033[?1049h\\033[3;1Halternate screen line 3'\n"
                "kill -KILL $$\n",
                true);
    LaunchOptions o;
    o.argv = {MERIDOCK_BIN};
    o.cwd = p.dir.path();
    o.env = {{"COMSPEC", p.dir.file("dies")}};
    o.answer_alt_screen = tells;
    p.pty = std::make_unique<PtySession>(o);
    ASSERT_TRUE(p.wait_panel()) << p.pty->dump();
    const ExitStatus st = go_with_the_scene(p);
    ASSERT_TRUE(st.finished) << p.pty->dump();
    EXPECT_EQ(st.shell_status(), 128 + SIGKILL);
    PtySession& s = *p.pty;
    EXPECT_FALSE(s.alt_screen());
    s.disturb("PROMPT$ ");
    for (int row = 0; row < 8; ++row)
      EXPECT_EQ(s.text(row, 0, 13), "render line " + std::to_string(row + 1)) << s.dump();
    // Without an answer the cursor stays where the renderer left it up there.
    EXPECT_EQ(s.cursor().row, tells ? 8 : 2) << s.dump();
    if (tells) {
      EXPECT_EQ(s.text(8, 0, 8), "PROMPT$ ") << s.dump();
    }
  }
}

// A save past the file size limit fails as a full disk: the old file stays,
// no temporary file is left, and the panel carries on.
TEST(WaysOut, ASaveOverTheFileSizeLimitSaysDiskFullAndThePanelCarriesOn) {
  PanelRun p;
  p.make_samples_folder();
  const std::string old_record = design_record(3);
  p.dir.write("MERIDOCK.CFG", old_record);
  p.pty = launch(p.dir, {"/usr/bin/prlimit", "--fsize=40", MERIDOCK_BIN});
  ASSERT_TRUE(p.wait_panel()) << p.pty->dump();
  p.click(kClickCfg);
  ASSERT_TRUE(p.pty->wait_for_text(-1, "File already exists! Overwrite?", 3000)) << p.pty->dump();
  p.key(Key::Left);  // from Cancel to OK
  p.key(Key::Enter);
  ASSERT_TRUE(p.pty->wait_for_text(-1, "Disk full", 3000)) << p.pty->dump();
  EXPECT_FALSE(p.pty->finished());
  EXPECT_EQ(p.dir.read("MERIDOCK.CFG"), old_record);
  EXPECT_EQ(files_in(p.dir.path()),
            (std::vector<std::string>{"MERIDOCK.CFG", "c:", "c:\\kormax\\samples"}));
  p.key(Key::Enter);
  ASSERT_TRUE(p.pty->wait_until([&] { return !p.pty->screen_contains("Disk full"); }, 2000))
      << p.pty->dump();
  EXPECT_TRUE(p.pty->screen_contains(kTitle)) << p.pty->dump();
  p.click(kClickExit);
  EXPECT_EQ(p.pty->wait_exit(3000).shell_status(), 0);
}

// A parent may start the panel with signals blocked: Ctrl-C, a hang-up and
// resizes still reach it, and the renderer gets the mask the panel was given.
TEST(WaysOut, AnInheritedSignalMaskBlocksNothingThePanelNeedsAndGoesOnToTheRenderer) {
  const std::string blocked[] = {
      "--block", std::to_string(SIGINT),  "--block",  std::to_string(SIGTERM),
      "--block", std::to_string(SIGHUP),  "--block",  std::to_string(SIGWINCH),
      "--block", std::to_string(SIGUSR2), "--ignore", std::to_string(SIGUSR1)};
  auto argv = [&] {
    std::vector<std::string> a = {fixture("exec_with")};
    a.insert(a.end(), std::begin(blocked), std::end(blocked));
    a.push_back("--");
    a.push_back(MERIDOCK_BIN);
    return a;
  };
  {
    SCOPED_TRACE("Ctrl-C");
    PanelRun p;
    p.pty = launch(p.dir, argv());
    ASSERT_TRUE(p.wait_panel()) << p.pty->dump();
    p.pty->send("\x03");
    const ExitStatus st = p.pty->wait_exit(3000);
    ASSERT_TRUE(st.finished) << p.pty->dump();
    EXPECT_EQ(st.shell_status(), 130);
    EXPECT_EQ(leftovers(*p.pty), "") << p.pty->dump();
  }
  {
    SCOPED_TRACE("a resize, then a hang-up");
    PanelRun p;
    p.pty = launch(p.dir, argv());
    ASSERT_TRUE(p.wait_panel()) << p.pty->dump();
    p.pty->resize(24, 79);
    EXPECT_TRUE(p.pty->wait_for_text(-1, "at least 80", 3000)) << p.pty->dump();
    p.pty->signal(SIGHUP);
    const ExitStatus st = p.pty->wait_exit(3000);
    ASSERT_TRUE(st.finished) << p.pty->dump();
    EXPECT_EQ(st.shell_status(), 129);
  }
  {
    SCOPED_TRACE("the renderer's mask");
    PanelRun p;
    p.make_samples_folder({"SCENE.KMX"});
    // bash keeps the mask it was given; dash would clear it.
    p.dir.write(
        "masksh",
        "#!/bin/bash\ngrep -E 'SigBlk|SigIgn' /proc/self/status > '" + p.dir.file("mask") + "'\n",
        true);
    p.pty = launch(p.dir, argv(), {{"COMSPEC", p.dir.file("masksh")}});
    ASSERT_TRUE(p.wait_panel()) << p.pty->dump();
    p.key(Key::Tab, 2);
    p.type("SCENE.KMX");
    p.click(kClickGo);
    ASSERT_EQ(p.pty->wait_exit(5000).shell_status(), 0) << p.pty->dump();
    const std::string status = p.dir.read("mask").value_or("");
    // SIGHUP 1, SIGINT 2, SIGUSR2 12, SIGTERM 15, SIGWINCH 28: bits 0, 1, 11, 14, 27.
    EXPECT_EQ(status.substr(0, 25), "SigBlk:\t0000000008004803\n") << status;
    // The panel ignores SIGXFSZ for its own saves; the renderer gets it back
    // as default, and SIGUSR1 ignored as the panel was given it.
    ASSERT_EQ(status.compare(25, 8, "SigIgn:\t"), 0) << status;
    const unsigned long long ignored = std::stoull(status.substr(33, 16), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGXFSZ - 1)), 0u) << status;
    EXPECT_NE(ignored & (1ull << (SIGUSR1 - 1)), 0u) << status;
  }
}

// A terminal that cannot tell its size (0 by 0) is taken as large enough:
// 80 by 25 where LINES and COLUMNS say less, and 80 by 24 where terminfo
// says so (as it does for this type).
TEST(WaysOut, AnUnknownSizeShowsThePanel) {
  const Env envs[] = {{}, {{"LINES", "20"}, {"COLUMNS", "60"}}};
  for (const Env& env : envs) {
    SCOPED_TRACE(env.empty() ? std::string("terminfo") : "LINES=" + *env.at("LINES"));
    PanelRun p;
    p.pty =
        launch(p.dir, {"/bin/sh", "-c", "stty rows 0 cols 0 && exec \"$0\"", MERIDOCK_BIN}, env);
    ASSERT_TRUE(p.wait_panel()) << p.pty->dump();
    EXPECT_FALSE(p.pty->screen_contains("at least 80")) << p.pty->dump();
    p.type("Q");
    EXPECT_TRUE(p.pty->wait_for_text(4, "Qc:\\kormax", 2000)) << p.pty->dump();
    EXPECT_TRUE(p.pty->screen_contains(kTitle)) << "the panel scrolled";
    p.click(kClickExit);
    EXPECT_EQ(p.pty->wait_exit(3000).shell_status(), 0);
  }
}

// The memory the panel takes is bounded by what it draws, not by the size of
// the terminal: on a window of 10000 by 10000, and on one that cannot tell its
// size with LINES and COLUMNS at their largest, its peak is within half again
// of the peak at 80 by 25, the first frame comes as quickly, and Ctrl-C ends
// it at once.
TEST(WaysOut, AHugeTerminalCostsNoMoreMemoryOrTimeThanAnOrdinaryOne) {
  using Clock = std::chrono::steady_clock;
  struct Case {
    const char* name;
    bool tell_size;
    int rows, cols;  // told to the program
    Env env;
  };
  const Case cases[] = {
      {"80x25", true, 25, 80, {}},
      {"10000x10000", true, 10000, 10000, {}},
      {"LINES=COLUMNS=32767 on a size it cannot tell",
       false,
       0,
       0,
       {{"LINES", "32767"}, {"COLUMNS", "32767"}}},
  };
  long base_kb = 0;
  long base_ms = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LaunchOptions o;
    o.argv = {MERIDOCK_BIN};
    TempDir dir;
    o.cwd = dir.path();
    o.env = c.env;
    o.rows = 30;  // the command-line preview's rows under the panel too
    o.tell_size = c.tell_size;
    o.told_rows = c.rows;
    o.told_cols = c.cols;
    const auto started = Clock::now();
    PtySession s(o);
    // A program that fills gigabytes is stopped long before it is done.
    bool too_big = false;
    ASSERT_TRUE(s.wait_until(
        [&] {
          too_big = too_big || proc_status_number(s.pid(), "VmRSS") > 512 * 1024;
          return too_big || (s.screen_contains(kTitle) && s.screen_contains("End Line:"));
        },
        10000))
        << s.dump();
    if (too_big) {
      ADD_FAILURE() << "over 512 MB before the first frame";
      continue;
    }
    const long ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
    ASSERT_TRUE(s.wait_quiet(80));
    const long kb = proc_status_number(s.pid(), "VmHWM");
    RecordProperty(std::string(c.name) + " VmHWM KB", static_cast<int>(kb));
    if (base_kb == 0) {
      base_kb = kb;
      base_ms = ms;
    }
    EXPECT_LE(kb * 2, base_kb * 3) << kb << " KB against " << base_kb << " KB at 80x25";
    EXPECT_LE(ms, base_ms * 2 + 250) << ms << " ms against " << base_ms << " ms at 80x25";
    const auto interrupted = Clock::now();
    s.send("\x03");
    const ExitStatus st = s.wait_exit(1000);
    ASSERT_TRUE(st.finished) << s.dump();
    EXPECT_EQ(st.shell_status(), 130);
    EXPECT_LT(Clock::now() - interrupted, std::chrono::milliseconds(500));
  }
}

// A terminal without cursor addressing is refused before anything is drawn.
TEST(WaysOut, ATerminalThatCannotAddressTheCursorIsRefusedUntouched) {
  PanelRun p;
  p.pty = launch(p.dir, {MERIDOCK_BIN}, {{"TERM", "dumb"}});
  const ExitStatus st = p.pty->wait_exit(3000);
  ASSERT_TRUE(st.finished) << p.pty->dump();
  EXPECT_EQ(st.shell_status(), 1);
  EXPECT_TRUE(p.pty->screen_contains("\"dumb\"")) << p.pty->dump();
  EXPECT_TRUE(p.pty->screen_contains("cursor addressing")) << p.pty->dump();
  EXPECT_EQ(p.pty->output().find('\x1b'), std::string::npos) << "escape sequences were sent";
  EXPECT_EQ(leftovers(*p.pty), "");
}

// While the panel cannot be seen, keys and clicks do not act on it; the
// message says how to leave, and Ctrl-L and Ctrl-C still work.
TEST(WaysOut, TheHiddenPanelIgnoresKeysAndClicksWhileTheTerminalIsTooSmall) {
  PanelRun p;
  ASSERT_TRUE(p.start()) << p.pty->dump();
  p.pty->resize(24, 79);
  ASSERT_TRUE(p.pty->wait_for_text(-1, "at least 80", 3000)) << p.pty->dump();
  // The message's last line says how to leave.
  EXPECT_TRUE(p.pty->wait_for_text(-1, "Ctrl-C ends the program.", 2000)) << p.pty->dump();
  p.pty->wait_quiet(60);
  p.type("ZZ");
  p.key(Key::Tab);
  p.pty->click_sgr(22, 25);  // where EXIT would be
  p.pty->send("\x0c");
  p.pty->wait_quiet(80);
  EXPECT_FALSE(p.pty->finished());
  EXPECT_TRUE(p.pty->screen_contains("at least 80")) << p.pty->dump();
  p.pty->resize(25, 80);
  ASSERT_TRUE(p.wait_panel()) << p.pty->dump();
  EXPECT_EQ(p.pty->text(4, 7, 17), "c:\\kormax\\include") << p.pty->dump();
  EXPECT_TRUE(at::kText1.contains(p.pty->cursor())) << p.pty->dump();
  p.pty->resize(24, 79);
  ASSERT_TRUE(p.pty->wait_for_text(-1, "at least 80", 3000)) << p.pty->dump();
  p.pty->send("\x03");
  const ExitStatus st = p.pty->wait_exit(3000);
  ASSERT_TRUE(st.finished) << p.pty->dump();
  EXPECT_EQ(st.shell_status(), 130);
  EXPECT_EQ(leftovers(*p.pty), "") << p.pty->dump();
}

// A paste far past the decoder's cap, under an address-space limit it would
// not fit in: refused with the bell, what was typed before stays.
TEST(WaysOut, AHugePasteUnderAMemoryLimitIsRefusedAndThePanelCarriesOn) {
  PanelRun p;
  p.pty = launch(p.dir, {"/usr/bin/prlimit", "--as=8388608", MERIDOCK_BIN});
  ASSERT_TRUE(p.wait_panel()) << p.pty->dump();
  p.type("KEEP");
  ASSERT_TRUE(p.pty->wait_for_text(4, "KEEPc:\\kormax", 2000)) << p.pty->dump();
  const int bells = p.pty->bell_count();
  p.pty->send("\x1b[200~" + std::string(3u << 20, 'x') + "\x1b[201~");
  ASSERT_TRUE(p.pty->wait_until([&] { return p.pty->bell_count() > bells; }, 20000))
      << p.pty->dump();
  EXPECT_FALSE(p.pty->finished()) << p.pty->dump();
  p.type("!");
  ASSERT_TRUE(p.pty->wait_for_text(4, "KEEP!c:\\kormax", 2000)) << p.pty->dump();
  p.click(kClickCfg);
  ASSERT_TRUE(p.pty->wait_until([&] { return p.dir.exists("MERIDOCK.CFG"); }, 3000));
  EXPECT_EQ(p.dir.read("MERIDOCK.CFG")->rfind("\"KEEP!c:\\kormax\\include\",", 0), 0u);
  p.click(kClickExit);
  EXPECT_EQ(p.pty->wait_exit(3000).shell_status(), 0);
}

// The noted temporary file of a save goes with every signal that ends the
// program, through the backend's handlers.
TEST(WaysOut, EverySignalThatEndsTheProgramRemovesThePendingFile) {
  const rlimit no_core{0, 0};  // the crash signals would write core files
  setrlimit(RLIMIT_CORE, &no_core);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGPIPE, SIGALRM, SIGSEGV, SIGABRT};
  for (int sig : signals) {
    SCOPED_TRACE(std::string("signal ") + std::to_string(sig));
    TempDir dir;
    dir.write("MERIDOCK.CFG.tmp1", "half a record");
    auto s = launch(dir, {fixture("backend_demo")},
                    {{"BACKEND_DEMO_PENDING", dir.file("MERIDOCK.CFG.tmp1")}});
    ASSERT_TRUE(s->wait_for_text(0, "BACKEND DEMO", 3000)) << s->dump();
    s->signal(sig);
    ASSERT_TRUE(s->wait_exit(3000).finished) << s->dump();
    EXPECT_FALSE(dir.exists("MERIDOCK.CFG.tmp1"));
    EXPECT_EQ(leftovers(*s), "") << s->dump();
  }
}

}  // namespace
}  // namespace e2e
