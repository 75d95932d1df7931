// The panel inside real terminal multiplexers, started from an interactive
// shell as a user starts it: what GO leaves on the screen and the status it
// ends with, each way out, Ctrl-Z and fg, and a resize. tmux and GNU screen
// each keep their own screen and cursor state, which an emulator that
// behaves like xterm does not show.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/mux_harness.h"
#include "tests/support/panel_driver.h"

namespace e2e {
namespace {

struct MuxCase {
  const char* name;
  Mux mux;
  bool altscreen;
  bool defaults;  // GNU screen as it comes (MuxOptions::screen_defaults)
  // The shell's screen comes back when the panel ends: a multiplexer that
  // keeps an alternate screen. GNU screen ignores it by default; the panel
  // then leaves the screen clear, with the cursor at the top.
  bool screen_back;
};

const MuxCase kMuxes[] = {
    {"Tmux", Mux::Tmux, false, false, true},
    {"Screen", Mux::Screen, false, false, false},
    {"ScreenDefaults", Mux::Screen, false, true, false},
    {"ScreenAltscreen", Mux::Screen, true, false, true},
};

void PrintTo(const MuxCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr int kRows = 30;  // the window's rows at the start, with room for the preview
constexpr const char* kPrompt = "prompt$";
constexpr const char* kTab = "\t";
constexpr const char* kShiftTab = "\x1b[Z";
constexpr const char* kDown = "\x1b[B";
constexpr const char* kEnter = "\r";
// From Text1, where the focus starts: Shift-Tab round to EXIT or to GO; and
// from File1 back to Text1.
const std::string kToExit = std::string(kShiftTab) + kShiftTab + kShiftTab;
const std::string kToGo = kToExit + kShiftTab;
const std::string kFile1ToText1 = kToExit;
// What the shell is given: the panel between a known screen and its status.
constexpr const char* kRunPanel = "clear; echo before; meridock; echo rc=$?\r";

// A renderer that records its arguments one a line, prints five lines and
// ends with status 3.
const char* const kPrinting =
    "#!/bin/sh\n"
    "for a; do printf '%s\\n' \"$a\"; done > \"$MUX_DIR/kormax.args\"\n"
    "for i in 1 2 3 4 5; do echo \"render output line $i\"; done\n"
    "exit 3\n";
// One that prints a line and leaves the alternate screen, the keypad, the
// cursor keys, the X10 mouse and focus reports on, and the cursor hidden.
const char* const kLeavesModes =
    "#!/bin/sh\n"
    "echo 'render output line 1'\n"
    "printf '\\033[?1049h\\033=\\033[?1h\\033[?9h\\033[?1004h\\033[?25lALT SCREEN TEXT\\n'\n"
    "exit 3\n";

int row_of(const std::vector<std::string>& rows, const std::string& text) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i] == text) return static_cast<int>(i);
  return -1;
}

int row_holding(const std::vector<std::string>& rows, const std::string& text) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].find(text) != std::string::npos) return static_cast<int>(i);
  return -1;
}

// The first row that holds anything of the panel, its words or its lines (a
// hardcopy shows line-set cells as '?'), or -1.
int panel_row(const std::vector<std::string>& rows) {
  int first = -1;
  for (const char* part :
       {kTitle, "Incl:", "File:", "EXIT", "Quality", "Command line", "──", "??"}) {
    const int r = row_holding(rows, part);
    if (r >= 0 && (first < 0 || r < first)) first = r;
  }
  return first;
}

// An interactive bash in a multiplexer of its own, in a temporary folder with
// `meridock` (which notes its process id) and, when given, `kormax` on PATH.
class MuxRun {
 public:
  MuxRun(const MuxCase& c, const char* renderer = nullptr,
         const std::vector<std::string>& scenes = {}) {
    mkdir(dir.file("bin").c_str(), 0755);
    dir.write("bin/meridock",
              "#!/bin/sh\necho $$ > \"$MUX_DIR/meridock.pid\"\nexec '" MERIDOCK_BIN "' \"$@\"\n",
              true);
    if (renderer) dir.write("bin/kormax", renderer, true);
    dir.write("bashrc", "PS1='prompt$ '\n");
    make_samples_folder(dir, scenes);
    MuxOptions o;
    o.mux = c.mux;
    o.altscreen = c.altscreen;
    o.screen_defaults = c.defaults;
    o.rows = kRows;
    mkdir(dir.file("mux").c_str(), 0755);
    o.dir = dir.file("mux");
    o.cwd = dir.path();
    o.env = {{"PATH", dir.file("bin") + ":/usr/bin:/bin"},
             {"HOME", dir.path()},
             {"HISTFILE", "/dev/null"},
             {"MUX_DIR", dir.path()},
             {"COMSPEC", std::nullopt},
             {"PROMPT_COMMAND", std::nullopt}};
    mux = std::make_unique<MuxSession>(
        o,
        std::vector<std::string>{"/bin/bash", "--noprofile", "--rcfile", dir.file("bashrc"), "-i"});
  }

  // The shell's prompt is up; then the panel is started the usual way, or
  // by `command`.
  bool start_panel(const std::string& command = kRunPanel) {
    if (!mux->started() || !mux->wait_for_text(kPrompt)) return false;
    mux->send(command);
    return mux->wait_until([](const std::vector<std::string>& rows) {
      return !rows.empty() && rows[0].find(kTitle) != std::string::npos;
    });
  }

  // The one scene of the samples folder picked in the file list, then GO
  // pressed; false when the pick does not show.
  bool pick_and_go(const std::string& scene) {
    mux->send(std::string(kTab) + kTab + kTab + kDown);
    if (!mux->wait_until([&](const std::vector<std::string>& rows) {
          return rows.size() > 11 && rows[11].find(scene) != std::string::npos;
        }))
      return false;
    mux->send(kFile1ToText1 + kToGo + kEnter);
    return true;
  }

  pid_t panel_pid() const {
    const auto text = dir.read("meridock.pid");
    return text ? static_cast<pid_t>(std::stol(*text)) : -1;
  }

  // Waits for the status line the shell prints after the panel and its prompt.
  bool wait_status(int status) {
    const std::string line = "rc=" + std::to_string(status);
    return mux->wait_until([&](const std::vector<std::string>& rows) {
      const int r = row_of(rows, line);
      return r >= 0 && r + 1 < static_cast<int>(rows.size()) &&
             rows[static_cast<std::size_t>(r) + 1] == kPrompt;
    });
  }

  TempDir dir;
  std::unique_ptr<MuxSession> mux;
};

class InMux : public ::testing::TestWithParam<MuxCase> {};

// GO: the renderer's output stays where it was written, the shell's prompt
// comes on the row after it and the status is the renderer's.
TEST_P(InMux, GoLeavesTheRenderersOutputAndEndsWithItsStatus) {
  const MuxCase& m = GetParam();
  struct Case {
    const char* what;
    const char* renderer;
    std::string scene;
    std::vector<std::string> output;  // rows the renderer leaves, in order
    int status;
    bool next_row;  // the status row follows the output at once
  };
  const Case cases[] = {
      {"a renderer that prints and ends with 3",
       kPrinting,
       "my scene.kmx",
       {"render output line 1", "render output line 2", "render output line 3",
        "render output line 4", "render output line 5"},
       3,
       true},
      {"no renderer on PATH", nullptr, "a.kmx", {"kormax: not found"}, 127, true},
      // Its last rows went to the alternate screen, which is left behind.
      {"a renderer that leaves its modes on",
       kLeavesModes,
       "a.kmx",
       {"render output line 1"},
       3,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MuxRun run(m, c.renderer, {c.scene});
    MuxSession& mux = *run.mux;
    ASSERT_TRUE(run.start_panel()) << mux.dump();
    ASSERT_TRUE(run.pick_and_go(c.scene)) << mux.dump();
    ASSERT_TRUE(run.wait_status(c.status)) << mux.dump();

    const std::vector<std::string> rows = mux.last_rows();
    const int first = row_holding(rows, c.output[0]);
    ASSERT_GE(first, 0) << mux.dump();
    for (std::size_t i = 0; i < c.output.size(); ++i)
      EXPECT_NE(rows[static_cast<std::size_t>(first) + i].find(c.output[i]), std::string::npos)
          << "row " << first + static_cast<int>(i) << "\n"
          << mux.dump();
    const int last = first + static_cast<int>(c.output.size()) - 1;
    const int status_row = row_of(rows, "rc=" + std::to_string(c.status));
    if (c.next_row) {
      EXPECT_EQ(status_row, last + 1) << mux.dump();
    } else {
      EXPECT_GT(status_row, last) << mux.dump();
    }
    if (m.screen_back) {
      EXPECT_EQ(row_holding(rows, "ALT SCREEN TEXT"), -1) << mux.dump();
      EXPECT_EQ(rows[0], "before") << mux.dump();
      EXPECT_EQ(first, 1) << mux.dump();
    } else {
      // The panel went first; the output starts at the top of a clear screen.
      EXPECT_EQ(first, 0) << mux.dump();
    }
    EXPECT_EQ(panel_row(rows), -1) << mux.dump();
    if (auto cursor = mux.cursor()) {
      EXPECT_EQ(cursor->row, status_row + 1) << mux.dump();
      EXPECT_EQ(cursor->col, 8) << mux.dump();
    }
    // What tmux knows of the modes the renderer could leave on.
    for (const char* flag : {"#{alternate_on}", "#{keypad_flag}", "#{keypad_cursor_flag}",
                             "#{mouse_any_flag}", "#{mouse_standard_flag}"})
      if (auto value = mux.pane_format(flag)) {
        EXPECT_EQ(*value, "0") << flag;
      }
    if (auto value = mux.pane_format("#{cursor_flag}")) {
      EXPECT_EQ(*value, "1");
    }
    if (c.renderer == kPrinting) {
      EXPECT_EQ(run.dir.read("kormax.args"),
                "-i" + c.scene +
                    "\n-omy scene.tga\n+d3\n+ft\n+w80\n+h60\n+q0\n+x\n+a\n+b30\n"
                    "+s0\n+e60\n");
    }
  }
}

// A renderer that leaves insert mode, autowrap off, origin mode, a scrolling
// region and the line set shifted in: the shell's output after the panel
// (a script that shows each of them) finds them all as before.
TEST_P(InMux, ModesARendererLeftOnAreBackForTheShell) {
  const MuxCase& m = GetParam();
  MuxRun run(m,
             "#!/bin/sh\n"
             "echo line-one\n"
             "printf '\\033[4h\\033[?7l\\033[?6h\\033[5;10r\\033(0\\016'\n",
             {"a.kmx"});
  run.dir.write("bin/show-modes",
                "#!/bin/sh\n"
                "i=0; while [ $i -lt 40 ]; do i=$((i+1)); echo \"n$i\"; done\n"
                "printf 'abcdef\\rXY\\n'\n"
                "printf '%090d\\n' 0 | tr 0 w\n"
                "echo qqqq\n"
                // Origin mode would put the word at the top of this region.
                "e=$(printf '\\033'); printf \"${e}7${e}[20;25r${e}[1;1HORIGIN${e}[r${e}8\"\n",
                true);
  MuxSession& mux = *run.mux;
  ASSERT_TRUE(run.start_panel("meridock; show-modes\r")) << mux.dump();
  ASSERT_TRUE(run.pick_and_go("a.kmx")) << mux.dump();
  ASSERT_TRUE(mux.wait_until([](const std::vector<std::string>& rows) {
    return !rows.empty() && rows.back() == kPrompt && row_holding(rows, "qqqq") >= 0;
  })) << mux.dump();
  const std::vector<std::string> rows = mux.last_rows();
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kRows)) << "the scrolling region\n" << mux.dump();
  EXPECT_EQ(rows[kRows - 6], "n40") << "the scrolling region\n" << mux.dump();
  EXPECT_EQ(rows[kRows - 5], "XYcdef") << "insert mode\n" << mux.dump();
  EXPECT_EQ(rows[kRows - 4], std::string(80, 'w')) << "autowrap\n" << mux.dump();
  EXPECT_EQ(rows[kRows - 3], std::string(10, 'w')) << "autowrap\n" << mux.dump();
  EXPECT_EQ(rows[kRows - 2], "qqqq") << "the line set\n" << mux.dump();
  if (auto cells = mux.pane_with_attributes()) {
    EXPECT_EQ(cells->find("\016qqqq"), std::string::npos) << "the line set\n" << *cells;
  }
  EXPECT_EQ(rows[0].rfind("ORIGIN", 0), 0u) << "origin mode\n" << mux.dump();
}

// Every way out leaves the shell's screen as it was before the start, with
// the cursor where it was: the shell's next line comes right after.
TEST_P(InMux, EachWayOutGivesTheShellItsScreenBack) {
  const MuxCase& m = GetParam();
  struct Case {
    const char* what;
    std::string keys;
    int signal;
    int status;
  };
  const Case cases[] = {
      {"EXIT", kToExit + kEnter, 0, 0},
      {"Ctrl-C", "\x03", 0, 130},
      {"SIGTERM", "", SIGTERM, 143},
      {"SIGHUP", "", SIGHUP, 129},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MuxRun run(m);
    MuxSession& mux = *run.mux;
    ASSERT_TRUE(run.start_panel()) << mux.dump();
    mux.send(c.keys);
    if (c.signal) {
      ASSERT_GT(run.panel_pid(), 0);
      ASSERT_EQ(kill(run.panel_pid(), c.signal), 0);
    }
    ASSERT_TRUE(run.wait_status(c.status)) << mux.dump();
    const std::vector<std::string> rows = mux.last_rows();
    const int status_row = row_of(rows, "rc=" + std::to_string(c.status));
    // Where the screen from before does not come back, the panel leaves a
    // clear one, the shell going on at its top.
    std::vector<std::string> expected = {"rc=" + std::to_string(c.status), kPrompt};
    if (m.screen_back) expected.insert(expected.begin(), "before");
    EXPECT_EQ(rows, expected) << mux.dump();
    if (auto cursor = mux.cursor()) {
      EXPECT_EQ(cursor->row, status_row + 1) << mux.dump();
      EXPECT_EQ(cursor->col, 8) << mux.dump();
    }
    if (auto alt = mux.alternate_on()) {
      EXPECT_FALSE(*alt);
    }
  }
}

// --stay: the renderer's output with the line under it, a key, the panel;
// EXIT then ends with the renderer's status, and leaves the output and the
// status under it where the screen from before comes back.
TEST_P(InMux, StayShowsTheOutputUntilAKey) {
  const MuxCase& m = GetParam();
  MuxRun run(m, kPrinting, {"a.kmx"});
  MuxSession& mux = *run.mux;
  ASSERT_TRUE(run.start_panel("clear; echo before; meridock --stay; echo rc=$?\r")) << mux.dump();
  ASSERT_TRUE(run.pick_and_go("a.kmx")) << mux.dump();
  const std::string line = "Status 3: press a key to go back to the panel";
  ASSERT_TRUE(mux.wait_for_text(line)) << mux.dump();
  std::vector<std::string> rows = mux.last_rows();
  const int at = row_of(rows, line);
  ASSERT_GE(at, 5) << mux.dump();
  EXPECT_EQ(rows[static_cast<std::size_t>(at) - 1], "render output line 5") << mux.dump();
  EXPECT_EQ(panel_row(rows), -1) << mux.dump();
  mux.send("x");
  ASSERT_TRUE(mux.wait_until([](const std::vector<std::string>& r) {
    return !r.empty() && r[0].find(kTitle) != std::string::npos && row_holding(r, "EXIT") >= 0;
  })) << mux.dump();
  EXPECT_GE(row_holding(mux.last_rows(), "a.kmx"), 0) << mux.dump();
  mux.send(std::string(kTab) + kEnter);  // from GO, where the focus came back, to EXIT
  ASSERT_TRUE(run.wait_status(3)) << mux.dump();
  rows = mux.last_rows();
  std::vector<std::string> expected = {"rc=3", kPrompt};
  if (m.screen_back)
    expected.insert(expected.begin(),
                    {"before", "render output line 1", "render output line 2",
                     "render output line 3", "render output line 4", "render output line 5"});
  EXPECT_EQ(rows, expected) << mux.dump();
}

// Ctrl-Z gives the shell its screen; fg brings the panel back whole, and it
// still ends cleanly.
TEST_P(InMux, CtrlZAndFg) {
  const MuxCase& m = GetParam();
  MuxRun run(m);
  MuxSession& mux = *run.mux;
  ASSERT_TRUE(mux.started());
  ASSERT_TRUE(mux.wait_for_text(kPrompt)) << mux.dump();
  mux.send("clear; echo before\r");
  ASSERT_TRUE(mux.wait_until([](const std::vector<std::string>& rows) {
    return rows == std::vector<std::string>{"before", kPrompt};
  })) << mux.dump();
  mux.send("meridock\r");
  ASSERT_TRUE(mux.wait_for_text(kTitle)) << mux.dump();

  mux.send("\x1a");
  ASSERT_TRUE(mux.wait_until([](const std::vector<std::string>& rows) {
    return row_holding(rows, "Stopped") >= 0 && !rows.empty() && rows.back() == kPrompt;
  })) << mux.dump();
  std::vector<std::string> rows = mux.last_rows();
  EXPECT_EQ(panel_row(rows), -1) << mux.dump();
  if (m.screen_back) {
    ASSERT_GE(rows.size(), 3u) << mux.dump();
    EXPECT_EQ(rows[0], "before") << mux.dump();
    EXPECT_EQ(rows[1], "prompt$ meridock") << mux.dump();
  }
  if (auto alt = mux.alternate_on()) {
    EXPECT_FALSE(*alt);
  }

  mux.send("fg\r");
  ASSERT_TRUE(mux.wait_until([](const std::vector<std::string>& r) {
    return !r.empty() && r[0].find(kTitle) != std::string::npos && row_holding(r, "File:") >= 0 &&
           row_holding(r, "EXIT") >= 0;
  })) << mux.dump();
  mux.send(kToExit + kEnter);
  ASSERT_TRUE(mux.wait_until([](const std::vector<std::string>& r) {
    return !r.empty() && r.back() == kPrompt;
  })) << mux.dump();
  mux.send("echo rc=$?\r");
  ASSERT_TRUE(run.wait_status(0)) << mux.dump();
  rows = mux.last_rows();
  EXPECT_EQ(panel_row(rows), -1) << mux.dump();
  if (auto alt = mux.alternate_on()) {
    EXPECT_FALSE(*alt);
  }
}

// The window shrinks below the panel's size and grows again: the request for
// a bigger terminal, then the panel, and the command line under it only
// while there are rows to spare.
TEST_P(InMux, ResizeTheWindow) {
  const MuxCase& m = GetParam();
  MuxRun run(m);
  MuxSession& mux = *run.mux;
  ASSERT_TRUE(run.start_panel()) << mux.dump();
  auto panel_shown = [](bool with_preview) {
    return [with_preview](const std::vector<std::string>& r) {
      return !r.empty() && r[0].find(kTitle) != std::string::npos &&
             row_holding(r, "at least 80 columns") < 0 && row_holding(r, "EXIT") >= 0 &&
             (row_holding(r, "Command line") == 25) == with_preview;
    };
  };
  ASSERT_TRUE(mux.wait_until(panel_shown(true))) << mux.dump();

  mux.resize(20, 70);
  ASSERT_TRUE(mux.wait_until([](const std::vector<std::string>& r) {
    return row_holding(r, "at least 80 columns by 24 rows") >= 0 && row_holding(r, kTitle) < 0;
  })) << mux.dump();
  mux.resize(25, 80);
  ASSERT_TRUE(mux.wait_until(panel_shown(false))) << mux.dump();
  mux.resize(40, 100);
  ASSERT_TRUE(mux.wait_until(panel_shown(true))) << mux.dump();

  mux.send(kToExit + kEnter);
  ASSERT_TRUE(run.wait_status(0)) << mux.dump();
  EXPECT_EQ(panel_row(mux.last_rows()), -1) << mux.dump();
}

INSTANTIATE_TEST_SUITE_P(Muxes, InMux, ::testing::ValuesIn(kMuxes),
                         [](const ::testing::TestParamInfo<MuxCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace e2e
