// What users of terminal programs expect beyond the panel itself: suspending
// to the shell and coming back, a redraw on Ctrl-L, the monochrome look.
#include <gtest/gtest.h>

#include <set>

#include "tests/support/panel_driver.h"

namespace e2e {
namespace {

// The panel started from an interactive shell with job control.
TEST(TerminalHabits, CtrlZSuspendsToTheShellAndFgBringsThePanelBackAsItWas) {
  TempDir dir;
  PtySession s(shell_options(dir));
  ASSERT_TRUE(start_panel_from_shell(s)) << s.dump();
  s.send("xyz");
  ASSERT_TRUE(s.wait_for_text(4, "xyzc:\\kormax", 2000)) << s.dump();
  s.wait_quiet(60);
  const std::string before = s.screen_text();

  s.send("\x1a");  // Ctrl-Z
  ASSERT_TRUE(s.wait_for_text(-1, "Stopped", 3000)) << s.dump();
  s.wait_quiet(60);
  EXPECT_FALSE(s.alt_screen());
  EXPECT_TRUE(s.cursor_visible());
  EXPECT_FALSE(s.mouse_reporting());
  EXPECT_FALSE(s.screen_contains(kTitle)) << s.dump();

  s.send("fg\r");
  ASSERT_TRUE(s.wait_for_text(0, kTitle, 3000)) << s.dump();
  s.wait_quiet(100);
  EXPECT_EQ(s.screen_text(), before);
  EXPECT_TRUE(s.mouse_reporting());
  // It still answers, and ends as usual.
  s.send("!");
  EXPECT_TRUE(s.wait_for_text(4, "xyz!c:\\kormax", 2000)) << s.dump();
  exit_to_shell_with_status_0(s);
}

TEST(TerminalHabits, CtrlLSendsTheWholeScreenAgain) {
  PanelRun p;
  ASSERT_TRUE(p.start()) << p.pty->dump();
  PtySession& s = *p.pty;
  const std::string before = s.screen_text();
  const std::size_t first_frame = s.output().size();
  const std::size_t sent = s.output().size();
  p.type("\x0c");
  const std::size_t redraw = s.output().size() - sent;
  // A redraw repaints every cell: about as much as the first frame, far more
  // than the nothing an unchanged screen needs.
  EXPECT_GT(redraw, first_frame / 2) << redraw << " bytes";
  EXPECT_EQ(s.screen_text(), before);
  EXPECT_TRUE(p.focus_on(at::kText1));
}

TEST(TerminalHabits, NoColorGivesTheMonochromeLook) {
  PanelRun p;
  ASSERT_TRUE(p.start({{"NO_COLOR", "1"}})) << p.pty->dump();
  PtySession& s = *p.pty;
  std::set<std::pair<int, int>> pairs;
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) pairs.insert({s.fg(r, c), s.bg(r, c)});
  // Nothing but the terminal's own two colours, each way round.
  for (const auto& [fg, bg] : pairs)
    EXPECT_TRUE(((fg == 7 || fg == 15) && bg == 0) || (fg == 0 && (bg == 7 || bg == 15)))
        << fg << "/" << bg;
  // The title stands out from the form, in reverse, and keeps its text.
  const auto title = s.find_text(kTitle);
  ASSERT_TRUE(title.has_value());
  EXPECT_NE(s.reverse(title->row, title->col), s.reverse(4, 1));
  EXPECT_EQ(s.text(4, 1, 5), "Incl:");
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
}

}  // namespace
}  // namespace e2e
