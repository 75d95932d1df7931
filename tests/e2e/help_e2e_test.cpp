// F1, end to end: on each terminal type the key its terminfo entry names
// (xterm's ESC O P, the Linux console's ESC [ [ A, rxvt's ESC [ 1 1 ~, the
// Sun and FreeBSD consoles' own) opens the help of the focused control; F1,
// Escape or Enter closes it and the panel is as it was, its keys working on.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/panel_driver.h"

namespace e2e {
namespace {

// What the terminal type's entry says F1 sends, as tput reads it.
std::string kf1_of(const std::string& term) {
  std::string out;
  if (FILE* p = popen(("tput -T '" + term + "' kf1").c_str(), "r")) {
    char buf[64];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// The screen as text and colours.
std::vector<std::string> look(const PtySession& s) {
  std::vector<std::string> rows;
  for (int r = 0; r < s.rows(); ++r) {
    std::string row = s.row_text(r) + "|";
    for (int c = 0; c < s.cols(); ++c)
      row += static_cast<char>('a' + s.fg(r, c)), row += static_cast<char>('a' + s.bg(r, c));
    rows.push_back(row);
  }
  return rows;
}

class HelpKey : public ::testing::TestWithParam<const char*> {};

TEST_P(HelpKey, TheEntrysF1OpensTheFocusedControlsHelpAndF1ClosesIt) {
  const std::string f1 = kf1_of(GetParam());
  ASSERT_FALSE(f1.empty()) << "no kf1 for " << GetParam();
  PanelRun p;
  p.make_samples_folder();
  ASSERT_TRUE(p.start({{"TERM", GetParam()}})) << p.pty->dump();
  PtySession& s = *p.pty;
  // To Check6 ("Continue trace "), thirteen tab stops on from Text1.
  p.key(Key::Tab, 13);
  ASSERT_TRUE(p.focus_on(at::kCheck6)) << s.dump();
  s.wait_quiet(60);
  const std::vector<std::string> before = look(s);
  s.send(f1);
  ASSERT_TRUE(s.wait_for_text(-1, "Help: Continue trace", 3000)) << s.dump();
  EXPECT_TRUE(s.wait_for_text(-1, "Option: +c when checked.", 2000)) << s.dump();
  s.send(f1);
  EXPECT_TRUE(s.wait_until([&] { return look(s) == before; }, 3000)) << s.dump();
  // The panel goes on from where it was: Space toggles the box F1 was on.
  p.key(Key::Space);
  EXPECT_TRUE(s.wait_for_text(at::kCheck6.row0, "[X] Continue trace", 2000)) << s.dump();
  // On by keys to EXIT (not every type here reports the mouse).
  p.key(Key::Tab, 8);
  ASSERT_TRUE(p.focus_on(at::kCommand2)) << s.dump();
  p.key(Key::Enter);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
}

INSTANTIATE_TEST_SUITE_P(Types, HelpKey,
                         ::testing::Values("xterm-256color", "xterm", "vt100", "linux", "rxvt",
                                           "screen-256color", "tmux-256color", "sun", "cons25"),
                         term_test_name);

// Escape and Enter close it too, on the control that has the focus at the
// time (here a text box with its text selected by Tab, which stays
// selected), and the help fits a terminal of 24 rows.
TEST(Help, EscapeAndEnterCloseItAndTheBoxFitsAt24Rows) {
  for (const Key close : {Key::Escape, Key::Enter}) {
    SCOPED_TRACE(close == Key::Escape ? "Escape" : "Enter");
    PanelRun p;
    ASSERT_TRUE(p.start({}, 24, 80)) << p.pty->dump();
    PtySession& s = *p.pty;
    p.key(Key::Tab, 2);
    ASSERT_TRUE(p.focus_on(at::kText3)) << s.dump();
    p.type("abc");
    p.key(Key::ShiftTab);
    p.key(Key::Tab);  // the whole "abc" selected
    s.wait_quiet(60);
    const std::vector<std::string> before = look(s);
    p.key(Key::F1);
    ASSERT_TRUE(s.wait_for_text(-1, "Help: File:", 3000)) << s.dump();
    const Pos title = *s.find_text("Help: File:");
    // The box's corners: its top left on the title's row, its bottom left
    // under it, on the screen of 24 rows.
    int left = title.col;
    while (left > 0 && s.text(title.row, left, 1) != "\u250c") --left;
    int bottom = -1;
    for (int r = title.row + 1; r < s.rows() && bottom < 0; ++r)
      if (s.text(r, left, 1) == "\u2514") bottom = r;
    EXPECT_GT(bottom, title.row) << s.dump();
    EXPECT_LE(bottom, 23) << s.dump();
    EXPECT_TRUE(s.screen_contains("-i and the name, then -o and the name")) << s.dump();
    EXPECT_TRUE(s.screen_contains("F1 closes this box.")) << s.dump();
    p.key(close);
    EXPECT_TRUE(s.wait_until([&] { return look(s) == before; }, 3000)) << s.dump();
    // Still selected: a letter replaces the whole text.
    p.type("Z");
    EXPECT_TRUE(s.wait_for_text(at::kText3.row0, "Z   ", 2000)) << s.dump();
    EXPECT_FALSE(s.screen_contains("abc")) << s.dump();
    p.click(kClickExit);
    EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
  }
}

}  // namespace
}  // namespace e2e
