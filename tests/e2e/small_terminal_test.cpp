// 80 by 24, the first size of most terminals, and terminals smaller still:
// at 24 rows the panel is drawn as at 25 but for the form's bottom border,
// and works as there (keys, the mouse, the message boxes, the About box, GO);
// smaller, the request for room keeps every word of itself. In a
// pseudo-terminal through the frame writer and through ncurses, inside a
// real tmux, and in a real xterm of its first size.
#include <gtest/gtest.h>

#include "tests/e2e/fake_interpreter.h"
#include "tests/e2e/mux_harness.h"
#include "tests/e2e/xterm_harness.h"
#include "tests/support/panel_driver.h"

namespace e2e {
namespace {

struct Look {
  std::string ch;
  int fg, bg;
  bool operator==(const Look& o) const { return ch == o.ch && fg == o.fg && bg == o.bg; }
};

// The cells of rows [0, rows).
std::vector<Look> rows_look(const PtySession& s, int rows) {
  std::vector<Look> out;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < s.cols(); ++c) out.push_back({s.text(r, c, 1), s.fg(r, c), s.bg(r, c)});
  return out;
}

// The first cell where two looks of 80 columns differ, or "".
std::string first_difference(const std::vector<Look>& a, const std::vector<Look>& b) {
  if (a.size() != b.size()) return "sizes differ";
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i]))
      return std::to_string(i / 80) + "," + std::to_string(i % 80) + ": '" + a[i].ch + "' " +
             std::to_string(a[i].fg) + "/" + std::to_string(a[i].bg) + " vs '" + b[i].ch + "' " +
             std::to_string(b[i].fg) + "/" + std::to_string(b[i].bg);
  return "";
}

// The rows of a box: from the row that holds its text up to its bottom corner.
int box_bottom(const PtySession& s, Pos text) {
  for (int r = text.row; r < s.rows(); ++r)
    for (int c = 0; c < s.cols(); ++c)
      if (s.text(r, c, 1) == "\u2518" && c > text.col) return r;
  return -1;
}

class At24Rows : public ::testing::TestWithParam<const char*> {};

TEST_P(At24Rows, ThePanelIsDrawnAsAt25RowsButItsBottomBorderAndWorksTheSame) {
  PanelRun full, short_one;
  auto env = fake_interpreter(short_one.dir);
  env["TERM"] = GetParam();
  // The same files in both folders, which File1 lists.
  auto full_env = fake_interpreter(full.dir);
  full_env["TERM"] = GetParam();
  ASSERT_TRUE(full.start(full_env, 25, 80)) << full.pty->dump();
  ASSERT_TRUE(short_one.start(env, 24, 80)) << short_one.pty->dump();
  PtySession& s = *short_one.pty;
  const std::vector<Look> at25 = rows_look(*full.pty, 24);
  EXPECT_EQ(first_difference(rows_look(s, 24), at25), "") << s.dump() << full.pty->dump();
  EXPECT_FALSE(s.screen_contains("at least")) << s.dump();
  EXPECT_TRUE(at::kText1.contains(s.cursor())) << s.dump();

  // The mouse: a check box toggles where it is drawn.
  short_one.click({at::kCheck6.row0, at::kCheck6.col0 + 5});
  EXPECT_TRUE(s.wait_for_text(at::kCheck6.row0, "[X] Continue trace", 2000)) << s.dump();
  // A notice and the About box lie above the missing row, and go as they came.
  short_one.click(kClickGo);
  ASSERT_TRUE(s.wait_for_text(-1, "Input File not selected!", 3000)) << s.dump();
  const int notice_bottom = box_bottom(s, *s.find_text("Input File not selected!"));
  EXPECT_GT(notice_bottom, 0) << s.dump();
  EXPECT_LE(notice_bottom, 23) << s.dump();
  short_one.key(Key::Escape);
  ASSERT_TRUE(s.wait_until([&] { return !s.screen_contains("Input File not selected!"); }, 3000))
      << s.dump();
  short_one.click(kClickAbout);
  ASSERT_TRUE(s.wait_for_text(5, "About the Panel", 3000)) << s.dump();
  EXPECT_EQ(s.text(19, 8, 1), "\u2514") << s.dump();
  short_one.key(Key::Enter);
  ASSERT_TRUE(short_one.wait_panel()) << s.dump();
  EXPECT_TRUE(s.wait_for_text(at::kCheck6.row0, "[X] Continue trace", 2000)) << s.dump();

  // Grown to 25 rows the border comes back; shrunk again it goes.
  s.resize(25, 80);
  EXPECT_TRUE(s.wait_until([&] { return s.text(24, 0, 1) == "\u2514"; }, 3000)) << s.dump();
  s.resize(24, 80);
  EXPECT_TRUE(s.wait_until([&] { return s.text(23, 0, 1) == "\u2502"; }, 3000)) << s.dump();
  EXPECT_FALSE(s.screen_contains("at least")) << s.dump();

  // Keys (Tab from About, which has the focus again, round to File:), and GO.
  short_one.key(Key::Tab, 3);
  short_one.type("SCENE.KMX");
  ASSERT_TRUE(s.wait_for_text(at::kText3.row0, "SCENE.KMX", 2000)) << s.dump();
  short_one.click(kClickGo);
  const ExitStatus st = s.wait_exit(5000);
  ASSERT_TRUE(st.finished) << s.dump();
  EXPECT_EQ(st.shell_status(), 0);
  const std::string launch = short_one.dir.read("arg2").value_or("");
  EXPECT_EQ(launch.rfind("'kormax' '-iSCENE.KMX' '-oSCENE.tga' '+d3' '+ft'", 0), 0u) << launch;
  EXPECT_EQ(short_one.restored_problems(), "") << s.dump();
  full.click(kClickExit);
  EXPECT_EQ(full.pty->wait_exit(3000).shell_status(), 0);
}

// The frame writer (xterm-256color) and ncurses (xterm, eight colours).
INSTANTIATE_TEST_SUITE_P(SmallTerminal, At24Rows, ::testing::Values("xterm-256color", "xterm"),
                         term_test_name);

// The request names 80 by 24 and the size there is, wrapped at blanks to a
// terminal of any width: every word of it is on the screen.
TEST(SmallTerminal, TheRequestForRoomKeepsEveryWordAtAnySize) {
  const struct { int rows, cols; } sizes[] = {{23, 80}, {24, 79}, {10, 40}, {6, 20}};
  PanelRun p;
  ASSERT_TRUE(p.start()) << p.pty->dump();
  PtySession& s = *p.pty;
  for (const auto& z : sizes) {
    SCOPED_TRACE(std::to_string(z.cols) + " by " + std::to_string(z.rows));
    s.resize(z.rows, z.cols);
    const std::string want = "Please make the terminal at least 80 columns by 24 rows. It is now " +
                             std::to_string(z.cols) + " by " + std::to_string(z.rows) +
                             ". Ctrl-C ends the program.";
    // The rows' words, in order.
    auto words = [&] {
      std::string all;
      for (int r = 0; r < s.rows(); ++r) {
        std::string row = s.row_text(r);
        row.erase(0, row.find_first_not_of(' '));
        row.erase(row.find_last_not_of(' ') + 1);
        if (!row.empty()) all += (all.empty() ? "" : " ") + row;
      }
      return all;
    };
    EXPECT_TRUE(s.wait_until([&] { return words() == want; }, 3000)) << s.dump();
  }
  s.resize(24, 80);
  ASSERT_TRUE(p.wait_panel()) << s.dump();
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
}

// In a real tmux window of 80 by 24 (its status line off): the panel, a
// notice above the missing row, the About box, help on F1, and GO with a
// file typed in.
TEST(SmallTerminal, InATmuxWindowOf80By24) {
  TempDir dir;
  auto env = fake_interpreter(dir);
  MuxOptions o;
  o.mux = Mux::Tmux;
  o.rows = 24;
  o.cols = 80;
  mkdir(dir.file("mux").c_str(), 0755);
  o.dir = dir.file("mux");
  o.cwd = dir.path();
  o.env = env;
  MuxSession mux(o, {"/bin/sh", "-c", std::string("'") + MERIDOCK_BIN + "'; echo rc=$?; exec cat"});
  ASSERT_TRUE(mux.started());
  auto nowhere = [](const std::string& text) {
    return [text](const std::vector<std::string>& r) {
      for (const auto& row : r)
        if (row.find(text) != std::string::npos) return false;
      return true;
    };
  };
  auto holds = [](int row, const std::string& text) {
    return [row, text](const std::vector<std::string>& r) {
      return static_cast<int>(r.size()) > row &&
             r[static_cast<std::size_t>(row)].find(text) != std::string::npos;
    };
  };
  ASSERT_TRUE(mux.wait_until(holds(0, kTitle))) << mux.dump();
  ASSERT_TRUE(mux.wait_until(holds(22, ".DEF    .CFG    GO    EXIT"))) << mux.dump();
  std::vector<std::string> rows = mux.last_rows();
  ASSERT_EQ(rows.size(), 24u) << mux.dump();
  // capture-pane gives a cell drawn through the line set as the set's
  // letter: 'x' for the vertical line, 'm' for the corner.
  EXPECT_TRUE(rows[23].rfind("\u2502", 0) == 0 || rows[23].rfind("x", 0) == 0) << mux.dump();
  EXPECT_EQ(rows[23].find("\u2514"), std::string::npos) << mux.dump();
  EXPECT_NE(rows[23].rfind("m", 0), 0u) << mux.dump();
  if (auto cursor = mux.cursor()) {
    EXPECT_TRUE(at::kText1.contains(*cursor)) << cursor->row << "," << cursor->col;
  }

  // From Text1, Shift-Tab to GO with no file: the notice, then Escape.
  const std::string shift_tab = "\x1b[Z";
  mux.send(shift_tab + shift_tab + shift_tab + shift_tab + "\r");
  ASSERT_TRUE(mux.wait_for_text("Input File not selected!")) << mux.dump();
  mux.send("\x1b");
  ASSERT_TRUE(mux.wait_until(nowhere("Input File not selected!"))) << mux.dump();
  // On to About (Tab from GO: EXIT, Set start/end, About) and back.
  mux.send("\t\t\t\r");
  ASSERT_TRUE(mux.wait_until(holds(5, "About the Panel"))) << mux.dump();
  mux.send("\r");
  ASSERT_TRUE(mux.wait_until(holds(0, kTitle))) << mux.dump();
  // F1 (tmux's ESC O P) on About: its help, whole, and F1 again closes it.
  mux.send("\x1bOP");
  ASSERT_TRUE(mux.wait_for_text("Help: About")) << mux.dump();
  ASSERT_TRUE(mux.wait_for_text("F1 closes this box.")) << mux.dump();
  rows = mux.last_rows();
  EXPECT_EQ(rows.size(), 24u);
  mux.send("\x1bOP");
  ASSERT_TRUE(mux.wait_until(nowhere("Help: About"))) << mux.dump();
  // Tab from About to Text1, on to File:, a name, and GO (Shift-Tab six times).
  mux.send("\t\t\tSCENE.KMX");
  ASSERT_TRUE(mux.wait_until(holds(11, "SCENE.KMX"))) << mux.dump();
  mux.send(shift_tab + shift_tab + shift_tab + shift_tab + shift_tab + shift_tab + "\r");
  ASSERT_TRUE(mux.wait_for_text("rc=0")) << mux.dump();
  const std::string launch = dir.read("arg2").value_or("");
  EXPECT_EQ(launch.rfind("'kormax' '-iSCENE.KMX' '-oSCENE.tga'", 0), 0u) << launch;
}

// A new xterm is 80 by 24: the panel shows there, F1 (xterm's own key,
// through XTEST) opens the help of the control with the focus and closes
// it, and EXIT ends the panel.
TEST(SmallTerminal, InARealXtermOf80By24) {
  TempDir dir;
  XtermOptions o;
  mkdir(dir.file("x").c_str(), 0755);
  o.dir = dir.file("x");
  o.cwd = dir.path();
  o.rows = 24;
  o.cols = 80;
  XtermSession x(
      o, {"/bin/sh", "-c", std::string("'") + MERIDOCK_BIN + "'; echo rc=$?; exec sleep 60"});
  ASSERT_TRUE(x.started()) << x.error();
  ASSERT_TRUE(x.wait_until([&] {
    return x.row_holding(kTitle) == 0 && x.row_holding(".DEF    .CFG    GO    EXIT") == 22;
  })) << x.dump();
  EXPECT_EQ(x.screen_rows(), 24);
  EXPECT_EQ(x.text(23, 0, 1), "\u2502") << x.dump();
  EXPECT_EQ(x.row_holding("at least"), -1) << x.dump();
  x.key("F1");
  ASSERT_TRUE(x.wait_for_text("Help: Incl:")) << x.dump();
  EXPECT_GE(x.row_holding("F1 closes this box."), 0) << x.dump();
  x.key("F1");
  ASSERT_TRUE(x.wait_until([&] { return x.row_holding("Help: Incl:") < 0; })) << x.dump();
  x.key("shift+Tab");
  x.key("shift+Tab");
  x.key("shift+Tab");
  x.key("Return");
  EXPECT_TRUE(x.wait_for_text("rc=0")) << x.dump();
}

}  // namespace
}  // namespace e2e
