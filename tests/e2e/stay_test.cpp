// --stay: after GO the renderer's output stays with one line under it until
// a key, the panel then comes back as it was, and EXIT ends with the last
// renderer's status. What the world can do meanwhile: Ctrl-C and the ending
// signals, Ctrl-Z, a resize, a paste, a renderer that leaves its modes on.
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/panel_driver.h"

namespace e2e {
namespace {

constexpr const char* kLine = "Status 3: press a key to go back to the panel";

// A renderer that prints two lines and ends with status 3.
const char* const kRenderer =
    "#!/bin/sh\n"
    "printf 'render line 1\\nrender line 2\\n'\n"
    "exit 3\n";

// meridock --stay in a folder of its own with one scene, the renderer named
// by COMSPEC.
class StayRun {
 public:
  explicit StayRun(const std::string& term = "xterm-256color", bool ignores_alternate = false,
                   const char* renderer = kRenderer) {
    make_samples_folder(dir, {"SCENE.KMX"});
    dir.write("render", renderer, true);
    LaunchOptions o;
    o.argv = {MERIDOCK_BIN, "--stay"};
    o.cwd = dir.path();
    o.env = {{"TERM", term}, {"COMSPEC", dir.file("render")}};
    o.ignore_alt_screen = ignores_alternate;
    pty = std::make_unique<PtySession>(o);
  }

  // The scene typed into Text3; true once the panel shows it.
  bool ready() {
    if (!pty->wait_for_text(0, kTitle, 5000) || !pty->wait_quiet(80)) return false;
    pty->key(Key::Tab, 2);
    pty->send("SCENE.KMX");
    return pty->wait_for_text(11, "SCENE.KMX", 2000) && pty->wait_quiet(60);
  }

  // GO pressed and let go: the screen as the press left it, just before the
  // hand-over; true once the line is up.
  bool go(std::string* before = nullptr) {
    pty->press(kClickGo.row, kClickGo.col);
    pty->wait_quiet(60);
    if (before) *before = pty->screen_text();
    if (before) cursor = pty->cursor();
    pty->release(kClickGo.row, kClickGo.col);
    return pty->wait_for_text(-1, kLine, 5000) && pty->wait_quiet(60);
  }

  bool panel_back() { return pty->wait_for_text(0, kTitle, 3000) && pty->wait_quiet(80); }

  TempDir dir;
  std::unique_ptr<PtySession> pty;
  Pos cursor;
};

struct StayCase {
  const char* name;
  const char* term;
  bool ignores_alternate;
};

const StayCase kStayCases[] = {
    {"xterm_256color", "xterm-256color", false},
    {"tmux_256color", "tmux-256color", false},
    {"screen_256color_ignoring_the_alternate_screen", "screen-256color", true},
    {"linux", "linux", false},
};

void PrintTo(const StayCase& c, std::ostream* os) {
  *os << c.name;
}

class Stay : public ::testing::TestWithParam<StayCase> {};

// The output and the line under it; a key, the panel as it was (the scene
// in its box, the focus where it was); GO again, and EXIT ends with 3.
TEST_P(Stay, TheOutputStaysUntilAKeyAndThePanelComesBackAsItWas) {
  StayRun run(GetParam().term, GetParam().ignores_alternate);
  PtySession& s = *run.pty;
  ASSERT_TRUE(run.ready()) << s.dump();
  std::string before;
  ASSERT_TRUE(run.go(&before)) << s.dump();
  const std::vector<std::string> rows = rows_shown(s);
  ASSERT_GE(rows.size(), 3u) << s.dump();
  EXPECT_EQ(std::vector<std::string>(rows.end() - 3, rows.end()),
            (std::vector<std::string>{"render line 1", "render line 2", kLine}))
      << s.dump();
  EXPECT_FALSE(s.screen_contains(kTitle)) << s.dump();
  EXPECT_FALSE(s.mouse_reporting());
  EXPECT_FALSE(s.finished());

  s.send("x");
  ASSERT_TRUE(run.panel_back()) << s.dump();
  EXPECT_EQ(s.screen_text(), before) << s.dump();
  EXPECT_EQ(s.cursor().row, run.cursor.row);
  EXPECT_EQ(s.cursor().col, run.cursor.col);
  EXPECT_TRUE(s.mouse_reporting());

  ASSERT_TRUE(run.go()) << s.dump();
  s.key(Key::Enter);
  ASSERT_TRUE(run.panel_back()) << s.dump();
  s.click(kClickExit.row, kClickExit.col);
  const ExitStatus st = s.wait_exit(3000);
  ASSERT_TRUE(st.finished) << s.dump();
  EXPECT_EQ(st.shell_status(), 3);
  EXPECT_FALSE(s.screen_contains(kTitle)) << s.dump();
  EXPECT_FALSE(s.alt_screen());
}

INSTANTIATE_TEST_SUITE_P(Types, Stay, ::testing::ValuesIn(kStayCases),
                         [](const ::testing::TestParamInfo<StayCase>& c) {
                           return std::string(c.param.name);
                         });

// EXIT before any GO ends with 0, as without --stay.
TEST(StayMode, ExitBeforeAnyRenderEndsWith0) {
  StayRun run;
  ASSERT_TRUE(run.ready()) << run.pty->dump();
  run.pty->click(kClickExit.row, kClickExit.col);
  EXPECT_EQ(run.pty->wait_exit(3000).shell_status(), 0);
}

// While the line waits, Ctrl-C ends the program with 130 and a signal with
// 128 + its number, as when the panel is up: the line goes, the renderer's
// output stays, the modes come back.
TEST(StayMode, CtrlCOrASignalWhileTheLineWaitsEndsTheProgram) {
  struct Way {
    const char* what;
    const char* keys;
    int signal;
    int status;
  };
  const Way ways[] = {
      {"Ctrl-C", "\x03", 0, 130},
      {"SIGTERM", nullptr, SIGTERM, 143},
      {"SIGHUP", nullptr, SIGHUP, 129},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.what);
    StayRun run;
    PtySession& s = *run.pty;
    ASSERT_TRUE(run.ready()) << s.dump();
    ASSERT_TRUE(run.go()) << s.dump();
    if (w.keys)
      s.send(w.keys);
    else
      s.signal(w.signal);
    const ExitStatus st = s.wait_exit(3000);
    ASSERT_TRUE(st.finished) << s.dump();
    EXPECT_EQ(st.shell_status(), w.status);
    EXPECT_EQ(rows_shown(s), (std::vector<std::string>{"render line 1", "render line 2"}))
        << s.dump();
    EXPECT_EQ(s.cursor().row, 2) << s.dump();
    EXPECT_EQ(s.cursor().col, 0) << s.dump();
    const auto modes = s.modes();
    ASSERT_TRUE(modes.has_value());
    EXPECT_TRUE(modes->c_lflag & ECHO);
    EXPECT_TRUE(modes->c_lflag & ICANON);
    EXPECT_FALSE(s.bracketed_paste());
  }
}

// A resize while the line waits, to less than the panel needs: the key
// brings the request for a larger terminal, and the panel once it grows.
TEST(StayMode, ATerminalTooSmallAfterTheRenderAsksToGrowFirst) {
  StayRun run;
  PtySession& s = *run.pty;
  ASSERT_TRUE(run.ready()) << s.dump();
  ASSERT_TRUE(run.go()) << s.dump();
  s.resize(20, 60);
  s.wait_quiet(80);
  EXPECT_FALSE(s.finished());
  s.send(" ");
  ASSERT_TRUE(s.wait_for_text(-1, "at least 80", 3000)) << s.dump();
  s.resize(25, 80);
  ASSERT_TRUE(run.panel_back()) << s.dump();
  EXPECT_EQ(s.text(11, 7, 9), "SCENE.KMX") << s.dump();
  s.click(kClickExit.row, kClickExit.col);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 3);
}

// A paste is one key: the panel comes back without the pasted text in it.
TEST(StayMode, APasteIsOneKeyAndTypesNothing) {
  StayRun run;
  PtySession& s = *run.pty;
  ASSERT_TRUE(run.ready()) << s.dump();
  std::string before;
  ASSERT_TRUE(run.go(&before)) << s.dump();
  s.paste("pasted words");
  ASSERT_TRUE(run.panel_back()) << s.dump();
  EXPECT_EQ(s.screen_text(), before) << s.dump();
  EXPECT_FALSE(s.screen_contains("pasted")) << s.dump();
}

// A renderer that leaves the alternate screen, the mouse and a hidden cursor
// on: the line stands on the main screen, the cursor shown; the panel comes
// back whole, and the end leaves nothing on.
TEST(StayMode, ARendererThatLeavesItsModesOnStillGetsTheLine) {
  StayRun run("xterm-256color", false,
              "#!/bin/sh\n"
              "printf 'RENDERED\\n\\033[?1049h\\033[?1000h\\033[?25l\\033[?7l'\n"
              "exit 3\n");
  PtySession& s = *run.pty;
  ASSERT_TRUE(run.ready()) << s.dump();
  ASSERT_TRUE(run.go()) << s.dump();
  EXPECT_FALSE(s.alt_screen()) << s.dump();
  EXPECT_TRUE(s.cursor_visible());
  EXPECT_FALSE(s.mouse_reporting());
  s.send("x");
  ASSERT_TRUE(run.panel_back()) << s.dump();
  EXPECT_TRUE(s.screen_contains("End Line:")) << s.dump();
  s.click(kClickExit.row, kClickExit.col);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 3);
  EXPECT_FALSE(s.alt_screen());
  EXPECT_TRUE(s.cursor_visible());
  EXPECT_FALSE(s.mouse_reporting());
}

// Ctrl-Z while the line waits: the shell has the terminal, the line goes
// with the panel's program; fg shows it again, and a key the panel.
TEST(StayMode, CtrlZWhileTheLineWaitsAndFg) {
  TempDir dir;
  make_samples_folder(dir, {"SCENE.KMX"});
  dir.write("render", kRenderer, true);
  LaunchOptions o = shell_options(dir);
  o.env["COMSPEC"] = dir.file("render");
  PtySession s(o);
  ASSERT_TRUE(s.wait_for_text(-1, "prompt$", 5000)) << s.dump();
  s.send(std::string(MERIDOCK_BIN) + " --stay\r");
  ASSERT_TRUE(s.wait_for_text(0, kTitle, 5000) && s.wait_quiet(80)) << s.dump();
  s.key(Key::Tab, 2);
  s.send("SCENE.KMX");
  ASSERT_TRUE(s.wait_for_text(11, "SCENE.KMX", 2000) && s.wait_quiet(60)) << s.dump();
  s.click(kClickGo.row, kClickGo.col);
  ASSERT_TRUE(s.wait_for_text(-1, kLine, 5000) && s.wait_quiet(60)) << s.dump();
  s.send("\x1a");
  ASSERT_TRUE(s.wait_for_text(-1, "Stopped", 3000)) << s.dump();
  s.wait_quiet(60);
  EXPECT_FALSE(s.screen_contains(kLine)) << s.dump();
  s.send("fg\r");
  ASSERT_TRUE(s.wait_for_text(-1, kLine, 3000)) << s.dump();
  s.wait_quiet(60);
  s.send("x");
  ASSERT_TRUE(s.wait_for_text(0, kTitle, 3000) && s.wait_quiet(80)) << s.dump();
  s.click(kClickExit.row, kClickExit.col);
  ASSERT_TRUE(s.wait_until([&] { return !s.alt_screen(); }, 3000)) << s.dump();
  s.send("echo status=$?\r");
  EXPECT_TRUE(s.wait_for_text(-1, "status=3", 3000)) << s.dump();
}

}  // namespace
}  // namespace e2e
