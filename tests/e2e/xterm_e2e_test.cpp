// The panel in a real xterm on a virtual X display, started from an
// interactive shell and driven with real X input: the first screen, cell for
// cell and colour for colour as the emulator shows it; a click into File:,
// typing and GO; the wheel over the file list; a paste of the X selection; a
// resize of the window; and the ways out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/xterm_harness.h"
#include "tests/support/panel_driver.h"

namespace e2e {
namespace {

constexpr const char* kPrompt = "prompt$";

// A renderer that records its arguments one a line, prints five lines and
// ends with status 3.
const char* const kPrinting =
    "#!/bin/sh\n"
    "for a; do printf '%s\\n' \"$a\"; done > \"$XT_DIR/kormax.args\"\n"
    "for i in 1 2 3 4 5; do echo \"render output line $i\"; done\n"
    "exit 3\n";

// The panel in an xterm of its own, started by an interactive bash after a
// known screen ("before"), its status printed after it. The panel's folder
// (`work`) holds only what a test puts there; `meridock` (which notes its
// terminal) and, when given, `kormax` are on PATH from another folder.
class XtermRun {
 public:
  TempDir work, x;
  std::unique_ptr<XtermSession> xterm;

  explicit XtermRun(int rows = 25, int cols = 80, const char* renderer = nullptr,
                    const std::string& term = "xterm") {
    mkdir(x.file("bin").c_str(), 0755);
    x.write(
        "bin/meridock",
        "#!/bin/sh\ntty > \"$XT_DIR/tty\"\necho \"$TERM\" > \"$XT_DIR/term\"\nexec '" MERIDOCK_BIN
        "' \"$@\"\n",
        true);
    if (renderer) x.write("bin/kormax", renderer, true);
    x.write("bashrc", "PS1='prompt$ '\nclear; echo before; meridock; echo rc=$?\n");
    XtermOptions o;
    mkdir(x.file("x").c_str(), 0755);
    o.dir = x.file("x");
    o.cwd = work.path();
    o.rows = rows;
    o.cols = cols;
    o.term = term;
    o.env = {{"PATH", x.file("bin") + ":/usr/bin:/bin"},
             {"HISTFILE", "/dev/null"},
             {"XT_DIR", x.path()},
             {"COMSPEC", std::nullopt},
             {"PROMPT_COMMAND", std::nullopt}};
    command = {"/bin/bash", "--noprofile", "--rcfile", x.file("bashrc"), "-i"};
    options = o;
  }

  // Starts xterm; true once the panel is up, whole.
  bool start() {
    xterm = std::make_unique<XtermSession>(options, command);
    return xterm->started() && xterm->wait_until([&] { return panel_shown(); });
  }

  bool panel_shown() const {
    const auto& r = xterm->rows();
    return !r.empty() && r[0].find(kTitle) != std::string::npos &&
           xterm->row_holding(".DEF    .CFG    GO    EXIT") == 22 &&
           xterm->text(24, 0, 1) == "\xe2\x94\x94";
  }

  std::string tty() const { return x.read("tty").value_or("?"); }

  bool shell_shows(const std::vector<std::string>& rows) {
    return xterm->wait_until([&] { return xterm->rows() == rows; });
  }

  // The shell shows `rows`, and then takes a click and a typed command as a
  // shell should: a mouse mode the panel left on would send the click to it
  // as bytes of a report.
  ::testing::AssertionResult shell_shows_and_takes_input(std::vector<std::string> rows) {
    if (!shell_shows(rows)) return ::testing::AssertionFailure() << xterm->dump();
    xterm->click(static_cast<int>(rows.size()) - 1, 20);
    xterm->wheel(2, 20, true);
    xterm->type("echo ok\n");
    rows.back() += " echo ok";
    rows.insert(rows.end(), {"ok", kPrompt});
    if (!shell_shows(rows))
      return ::testing::AssertionFailure() << "the shell took a click and a command wrongly\n"
                                           << xterm->dump();
    return ::testing::AssertionSuccess();
  }

  XtermOptions options;
  std::vector<std::string> command;
};

// The harness itself: what a program writes lands in the cells read back,
// with the colours it chose as DOS numbers (bold shown bright), line-drawing
// characters as the characters they show, and the window's size as asked.
TEST(XtermHarness, TextAndColoursLandWhereWritten) {
  TempDir dir;
  XtermOptions o;
  o.dir = dir.path();
  o.rows = 10;
  o.cols = 40;
  XtermSession x(o, {"/bin/sh", "-c",
                     "printf '\\033[3;6H\\033[97;45mTITLE\\033[0m"
                     "\\033[5;1H\\033[31;44mAB\\033[1;32mC\\033[0;7;33mR\\033[0m"
                     "\\033[7;3H\\303\\251\\033(0qx\\033(Bq\\033[10;40HZ'; exec sleep 60"});
  ASSERT_TRUE(x.started()) << x.error();
  ASSERT_TRUE(x.wait_until([&] { return x.text(9, 39, 1) == "Z"; })) << x.dump();
  EXPECT_EQ(x.screen_rows(), 10);
  EXPECT_EQ(x.text(2, 4, 7), " TITLE ");
  EXPECT_EQ(x.text(4, 0, 4), "ABCR");
  EXPECT_EQ(x.text(6, 2, 4), "\xc3\xa9\xe2\x94\x80\xe2\x94\x82q");
  const struct {
    int row, col, fg, bg;
    bool bold;
  } cells[] = {
      {2, 5, 15, 5, false}, {2, 10, 7, 0, false}, {4, 0, 4, 1, false},
      {4, 2, 10, 1, true},  {4, 3, 0, 6, false},  {4, 4, 7, 0, false},
  };
  for (const auto& c : cells) {
    const XCell cell = x.cell(c.row, c.col);
    EXPECT_EQ(cell.fg, c.fg) << c.row << "," << c.col;
    EXPECT_EQ(cell.bg, c.bg) << c.row << "," << c.col;
    EXPECT_EQ(cell.bold, c.bold) << c.row << "," << c.col;
  }
}

// The first screen with the files of the libvterm test's folder.
const std::vector<std::string> kFirstScreen = {
    "┌────────────────────────────KORMAX CONTROL PANEL ─────────────────────────────┐",
    "│                                                                              │",
    "│         Directories             Display Card            Palette        About │",
    "│     ┌─────────────────┐    ┌───────────────────┐   ┌────────────────┐        │",
    "│Incl:│c:\\kormax\\include│    │0-Autodetect disp  │   │( ) 0-HSV->RGB  │        │",
    "│     └─────────────────┘    │1-VGA 320x200      │   │(*) 3-3/3/2 RGB │        │",
    "│     ┌─────────────────┐    │2-MVGA 360x480     │   │( ) G-Grey Scale│        │",
    "│Samp:│c:\\kormax\\samples│    │3-TSENG 3000       ▼   │( ) H-Sierra HC │        │",
    "│     └─────────────────┘    └───────────────────┘   └────────────────┘        │",
    "│                                  Image Size            Trace Controls        │",
    "│     ┌─────────────┐        ┌───────────────────┐     [X] Display tracing     │",
    "│File:│             │        │(*) w80+h60   x1   │     [ ] Verbose On          │",
    "│     └─────────────┘        │( ) w160+h120 x4   │     [ ] Prompt prior exit   │",
    "│     ┌─────────────────┐    │( ) w320+h200 x15  │     [X] Enable early exit   │",
    "│     │A.KMX            │    │( ) w640+h480 x64  │     [X] Antialias On        │",
    "│     │b.txt            │    │( ) w800+h600 x100 │     [ ] Continue trace      │",
    "│     │                 │    │( ) w1024+h768x164 │     [X] Save buffer on      │",
    "│     │                 │    └───────────────────┘         [ ] Set start/end   │",
    "│     │                 │      File Format     Quality                 ┌─────┐ │",
    "│     └─────────────────┘    ┌─────────────┐                Start Line:│     │ │",
    "│                            │(*) TGA      │ ◄ ▒▒▒▒▒▒▒▒▒►              └─────┘ │",
    "│                            │( ) DKB/QRT  │    ┌────┐                 ┌─────┐ │",
    "│.DEF    .CFG    GO    EXIT  │( ) RAW      │    │  0 │        End Line:│     │ │",
    "│                            └─────────────┘    └────┘                 └─────┘ │",
    "└──────────────────────────────────────────────────────────────────────────────┘",
};

// What the user sees of a libvterm cell's foreground: bold shown bright, as
// xterm shows it.
int seen_fg(const PtySession& s, int row, int col) {
  const int fg = s.fg(row, col);
  return s.bold(row, col) && fg < 8 ? fg + 8 : fg;
}

struct TermCase {
  const char* term;
  int red, yellow;  // the backgrounds of .DEF and GO: bright only with 16 colours
};

void PrintTo(const TermCase& c, std::ostream* os) {
  *os << c.term;
}

class XtermFirstScreen : public ::testing::TestWithParam<TermCase> {};

// xterm shows the rows the emulator tests expect, and every cell in the
// colours the emulator shows, for the type Debian's xterm sets (8 colours,
// bright through bold) and for the 256-colour one.
TEST_P(XtermFirstScreen, IsTheEmulatorsCellForCell) {
  const TermCase& t = GetParam();
  XtermRun run(25, 80, nullptr, t.term);
  run.work.write("b.txt", "x");
  run.work.write("A.KMX", "x");
  run.work.write(".hidden", "x");
  make_samples_folder(run.work);
  ASSERT_TRUE(run.start()) << run.xterm->dump();
  XtermSession& x = *run.xterm;
  ASSERT_TRUE(x.wait_until([&] { return x.rows() == kFirstScreen; })) << x.dump();
  EXPECT_EQ(run.x.read("term"), std::string(t.term) + "\n");

  LaunchOptions o;
  o.argv = {MERIDOCK_BIN};
  o.cwd = run.work.path();
  o.env = {{"TERM", t.term}};
  PtySession vt(o);
  ASSERT_TRUE(vt.wait_for_text(0, kTitle) && vt.wait_quiet(100)) << vt.dump();
  int differ = 0;
  for (int r = 0; r < 25; ++r) {
    EXPECT_EQ(x.text(r, 0, 80), vt.row_text(r)) << "row " << r;
    for (int c = 0; c < 80; ++c) {
      const XCell cell = x.cell(r, c);
      if ((cell.fg != seen_fg(vt, r, c) || cell.bg != vt.bg(r, c)) && ++differ <= 10)
        ADD_FAILURE() << "cell " << r << "," << c << " '" << cell.ch << "': xterm " << cell.fg
                      << " on " << cell.bg << ", libvterm " << seen_fg(vt, r, c) << " on "
                      << vt.bg(r, c);
    }
  }
  EXPECT_EQ(differ, 0);
  // A few of them by value: the title, the form, Text1, two button faces.
  const struct {
    int row, col, fg, bg;
  } colours[] = {
      {0, 30, 15, 5}, {1, 1, 0, 7}, {4, 8, 0, 7}, {22, 2, 0, t.red}, {22, 17, 0, t.yellow}};
  for (const auto& c : colours) {
    EXPECT_EQ(x.cell(c.row, c.col).fg, c.fg) << c.row << "," << c.col;
    EXPECT_EQ(x.cell(c.row, c.col).bg, c.bg) << c.row << "," << c.col;
  }
  x.click(kClickExit.row, kClickExit.col);
  EXPECT_TRUE(run.shell_shows_and_takes_input({"before", "rc=0", kPrompt}));
}

INSTANTIATE_TEST_SUITE_P(Types, XtermFirstScreen,
                         ::testing::Values(TermCase{"xterm", 4, 6},
                                           TermCase{"xterm-256color", 12, 14}),
                         [](const ::testing::TestParamInfo<TermCase>& param_info) {
                           std::string name = param_info.param.term;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// A click into File:, a name typed, a click on GO: the renderer's lines stay
// after the shell's earlier screen, the prompt follows them, and the status
// is the renderer's.
TEST(Xterm, ClickTypeAndGoRunTheRenderer) {
  XtermRun run(25, 80, kPrinting);
  ASSERT_TRUE(run.start()) << run.xterm->dump();
  XtermSession& x = *run.xterm;
  x.click(11, 10);
  x.type("my scene.kmx");
  ASSERT_TRUE(x.wait_until([&] { return x.text(11, 7, 13) == "my scene.kmx "; })) << x.dump();
  x.click(kClickGo.row, kClickGo.col);
  EXPECT_TRUE(run.shell_shows_and_takes_input(
      {"before", "render output line 1", "render output line 2", "render output line 3",
       "render output line 4", "render output line 5", "rc=3", kPrompt}));
  EXPECT_EQ(run.x.read("kormax.args"),
            "-imy scene.kmx\n-omy scene.tga\n+d3\n+ft\n+w80\n+h60\n+q0\n+x\n+a\n+b30\n+s0\n+e60\n");
}

// The wheel over File1 scrolls it three rows a notch, and selects nothing.
TEST(Xterm, WheelScrollsTheFileList) {
  XtermRun run;
  for (int i = 1; i <= 12; ++i)
    run.work.write("f" + std::string(i < 10 ? "0" : "") + std::to_string(i), "x");
  ASSERT_TRUE(run.start()) << run.xterm->dump();
  XtermSession& x = *run.xterm;
  auto list_from = [&](int first) {
    for (int r = 0; r < 5; ++r) {
      const int n = first + r;
      if (x.text(14 + r, 7, 3) != "f" + std::string(n < 10 ? "0" : "") + std::to_string(n))
        return false;
    }
    return true;
  };
  ASSERT_TRUE(x.wait_until([&] { return list_from(1); })) << x.dump();
  x.wheel(15, 10, false);
  EXPECT_TRUE(x.wait_until([&] { return list_from(4); })) << x.dump();
  x.wheel(15, 10, false);
  EXPECT_TRUE(x.wait_until([&] { return list_from(7); })) << x.dump();
  x.wheel(15, 10, true);
  EXPECT_TRUE(x.wait_until([&] { return list_from(4); })) << x.dump();
  EXPECT_EQ(x.text(11, 7, 13), std::string(13, ' ')) << x.dump();
}

// The X selection pasted with Shift and the middle button comes as one paste:
// its Tab and its line end (which xterm sends as Enter) move no focus and
// press nothing, the whole name lands in File:, and the command line under
// the panel shows it.
TEST(Xterm, APasteOfTheSelectionLandsWholeInTheFileBox) {
  XtermRun run(30);
  ASSERT_TRUE(run.start()) << run.xterm->dump();
  XtermSession& x = *run.xterm;
  x.click(11, 10);
  ASSERT_TRUE(x.paste(11, 10, "my\tsc\xc3\xa8ne\nb.kmx")) << "no selection owner";
  EXPECT_TRUE(x.wait_until([&] { return x.text(11, 7, 13) == "mysc\xc3\xa8neb.kmx "; }))
      << x.dump();
  EXPECT_TRUE(x.wait_until([&] {
    return x.row_holding("'-imysc\xc3\xa8neb.kmx' '-omysc\xc3\xa8neb.tga'") == 26;
  })) << x.dump();
}

// The window grows to 100x30 and back to 80x25: the terminal's size follows
// the window, and the panel follows the terminal, the command line under it
// only while there are rows for it.
TEST(Xterm, ResizeTheWindowAndBack) {
  XtermRun run;
  ASSERT_TRUE(run.start()) << run.xterm->dump();
  XtermSession& x = *run.xterm;
  const std::vector<std::string> before = x.rows();
  EXPECT_EQ(x.row_holding("Command line"), -1) << x.dump();
  auto size_is = [&](int rows, int cols) {
    const auto size = terminal_size(run.tty().substr(0, run.tty().find('\n')));
    return size && size->row == rows && size->col == cols;
  };
  ASSERT_TRUE(size_is(25, 80)) << run.tty();

  x.resize(30, 100);
  EXPECT_TRUE(x.wait_until([&] {
    return size_is(30, 100) && run.panel_shown() && x.row_holding("Command line") == 25;
  })) << x.dump();
  EXPECT_EQ(std::vector<std::string>(x.rows().begin(), x.rows().begin() + 25), before) << x.dump();

  x.resize(25, 80);
  EXPECT_TRUE(x.wait_until([&] { return size_is(25, 80) && x.rows() == before; })) << x.dump();
  x.click(kClickExit.row, kClickExit.col);
  EXPECT_TRUE(run.shell_shows({"before", "rc=0", kPrompt})) << x.dump();
}

// Each way out gives the shell its earlier screen back with the cursor where
// it was, and the status of the way.
TEST(Xterm, EachWayOutGivesTheEarlierScreenBack) {
  struct Way {
    const char* name;
    void (*act)(XtermSession&);
    int status;
  };
  const Way ways[] = {
      {"a click on EXIT", [](XtermSession& x) { x.click(kClickExit.row, kClickExit.col); }, 0},
      {"Shift-Tab to EXIT, Enter",
       [](XtermSession& x) {
         x.key("shift+Tab");
         x.key("shift+Tab");
         x.key("shift+Tab");
         x.key("Return");
       },
       0},
      {"Ctrl-C", [](XtermSession& x) { x.key("ctrl+c"); }, 130},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.name);
    XtermRun run;
    ASSERT_TRUE(run.start()) << run.xterm->dump();
    w.act(*run.xterm);
    EXPECT_TRUE(
        run.shell_shows_and_takes_input({"before", "rc=" + std::to_string(w.status), kPrompt}));
  }
}

}  // namespace
}  // namespace e2e
