// The About box end to end: centred on the 80x25 screen in place of the
// panel, and OK brings the panel back as it was.
#include <gtest/gtest.h>

#include "tests/support/panel_driver.h"

namespace e2e {
namespace {

// The box takes rows 5-19, columns 8-70; its inside starts at row 6, column 9.
void expect_about_box(const PtySession& s) {
  auto title = s.find_text("About the Panel");
  ASSERT_TRUE(title.has_value()) << s.dump();
  EXPECT_EQ(title->row, 5);
  EXPECT_GT(title->col, 8);
  EXPECT_LT(title->col + 15, 71);
  EXPECT_EQ(s.text(13, 26, 22), "Version 1.0 - 31/12/92") << s.dump();
  EXPECT_EQ(s.fg(13, 26), 1);
  EXPECT_EQ(s.bg(13, 26), 3);
  for (Pos corner : {Pos{5, 8}, Pos{5, 70}, Pos{19, 8}, Pos{19, 70}, Pos{12, 8}, Pos{12, 70}})
    EXPECT_NE(s.text(corner.row, corner.col, 1), " ")
        << "no border at " << corner.row << "," << corner.col << "\n"
        << s.dump();
  // The form's cyan, and the three label bands in their own colours.
  EXPECT_EQ(s.bg(6, 9), 3);
  EXPECT_EQ(s.bg(18, 69), 3);
  EXPECT_EQ(s.bg(7, 9), 7);
  EXPECT_EQ(s.bg(7, 69), 7);
  EXPECT_EQ(s.bg(9, 17), 2);
  EXPECT_EQ(s.bg(9, 59), 2);
  EXPECT_EQ(s.bg(11, 19), 14);
  EXPECT_EQ(s.bg(11, 57), 14);
  EXPECT_TRUE(s.screen_contains("OK"));
  // The panel is hidden.
  EXPECT_FALSE(s.screen_contains("KORMAX CONTROL PANEL")) << s.dump();
  EXPECT_FALSE(s.screen_contains("c:\\kormax\\include")) << s.dump();
}

void expect_about_box_comes(PtySession& s) {
  ASSERT_TRUE(s.wait_for_text(5, "About the Panel", 3000)) << s.dump();
  s.wait_quiet(60);
  expect_about_box(s);
}

TEST(AboutE2E, AboutShowsTheCentredBoxAndOkBringsThePanelBack) {
  PanelRun p;
  ASSERT_TRUE(p.start()) << p.pty->dump();
  PtySession& s = *p.pty;
  p.key(Key::Tab, 2);
  p.type("ABC");

  p.click(kClickAbout);
  expect_about_box_comes(s);

  p.click({17, 38});  // OK: rows 16-18, columns 33-44
  ASSERT_TRUE(p.wait_panel(3000)) << s.dump();
  EXPECT_FALSE(s.screen_contains("About the Panel"));
  EXPECT_EQ(s.text(11, 7, 3), "ABC") << s.dump();
  EXPECT_EQ(s.text(4, 7, 17), "c:\\kormax\\include");
  // The click gave About the focus, and the focus comes back there.
  EXPECT_TRUE(p.focus_on(at::kCommand5)) << s.dump();

  // Again from the keyboard: Enter on About, Enter on OK, its only tab stop.
  p.key(Key::Enter);
  expect_about_box_comes(s);
  p.key(Key::Enter);
  ASSERT_TRUE(p.wait_panel(3000)) << s.dump();
  EXPECT_EQ(s.text(11, 7, 3), "ABC");

  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
}

// Escape is the box's OK, pressed from the keyboard; an Alt chord, which
// starts with the same byte, is not.
TEST(AboutE2E, EscapeActsAsOk) {
  PanelRun p;
  ASSERT_TRUE(p.start()) << p.pty->dump();
  PtySession& s = *p.pty;
  p.key(Key::Tab, 2);
  p.type("ABC");
  // On the panel, which has no cancel button, Escape changes nothing.
  const std::string panel = s.screen_text();
  p.key(Key::Escape);
  EXPECT_EQ(s.screen_text(), panel);
  EXPECT_TRUE(p.focus_on(at::kText3));

  p.click(kClickAbout);
  expect_about_box_comes(s);
  p.type("\x1bx");  // Alt-X
  EXPECT_TRUE(s.screen_contains("About the Panel")) << s.dump();
  p.key(Key::Escape);
  ASSERT_TRUE(p.wait_panel(3000)) << s.dump();
  EXPECT_FALSE(s.screen_contains("About the Panel"));
  EXPECT_EQ(s.text(11, 7, 3), "ABC") << s.dump();
  EXPECT_TRUE(p.focus_on(at::kCommand5)) << s.dump();

  // The box was unloaded, not hidden: it comes again, centred as the first
  // time, and Escape closes it again.
  p.key(Key::Enter);
  expect_about_box_comes(s);
  p.key(Key::Escape);
  ASSERT_TRUE(p.wait_panel(3000)) << s.dump();
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
}

}  // namespace
}  // namespace e2e
