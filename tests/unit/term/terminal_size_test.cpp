// The size the panel takes the terminal to be, and the message it shows
// while the terminal is too small.
#include "term/terminal_size.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/utf8_locale.h"

namespace term {

using cells::Screen;
namespace {

TEST(TerminalSize, WhatTheTerminalToldElseTheEnvironmentElseTerminfo) {
  struct Case {
    const char* what;
    int told_rows, told_cols;
    const char *lines, *columns;
    int ti_lines, ti_cols;
    int rows, cols;
    bool measured;
    bool rows_told;  // rows under the screen may be drawn
  };
  const Case cases[] = {
      {"told", 30, 100, "50", "132", 60, 200, 30, 100, true, true},
      {"told and too small", 10, 40, nullptr, nullptr, -1, -1, 10, 40, true, true},
      {"nothing known", 0, 0, nullptr, nullptr, -1, -1, 25, 80, false, false},
      {"the environment", 0, 0, "50", "132", 60, 200, 50, 132, false, true},
      {"terminfo", 0, 0, nullptr, nullptr, 60, 200, 60, 200, false, false},
      // Fewer rows than the screen is shown on are not taken, but 24 are: a
      // 25th row drawn on a terminal of 24 would land on its last row.
      {"less than the panel is not taken", 0, 0, "20", "60", -1, -1, 25, 80, false, false},
      {"terminfo's 80 by 24", 0, 0, nullptr, nullptr, 24, 80, 24, 80, false, false},
      {"LINES of 24", 0, 0, "24", nullptr, 60, -1, 24, 80, false, true},
      {"no number", 0, 0, "many", "", 40, 100, 40, 100, false, false},
      {"zero and negative", 0, 0, "0", "-5", 40, 100, 40, 100, false, false},
      // Not a size: past an int, past what ncurses can hold, or more than digits.
      {"past an int", 0, 0, "99999999999", "4294967376", 40, 100, 40, 100, false, false},
      {"past a screen", 0, 0, "32768", "100000", 40, 100, 40, 100, false, false},
      {"the largest screen", 0, 0, "32767", "32767", 40, 100, 32767, 32767, false, true},
      {"digits and more", 0, 0, "30x", " 90", 40, 100, 40, 100, false, false},
      {"only rows told", 24, 0, "30", "90", -1, -1, 30, 90, false, true},
      {"only columns told", 0, 120, nullptr, nullptr, -1, -1, 25, 80, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TerminalSize s =
        decide_size(c.told_rows, c.told_cols, c.lines, c.columns, c.ti_lines, c.ti_cols);
    EXPECT_EQ(s.rows, c.rows);
    EXPECT_EQ(s.cols, c.cols);
    EXPECT_EQ(s.measured, c.measured);
    EXPECT_EQ(s.rows_told, c.rows_told);
  }
}

TEST(TerminalSize, TooSmallUnder80By24) {
  EXPECT_FALSE(too_small(25, 80));
  EXPECT_FALSE(too_small(24, 80));
  EXPECT_FALSE(too_small(60, 200));
  EXPECT_TRUE(too_small(23, 80));
  EXPECT_TRUE(too_small(24, 79));
  EXPECT_TRUE(too_small(0, 0));
}

// ncurses is given no more than the panel draws: its 25 rows and the 8 that
// forms may draw under them, its 80 columns and one more.
TEST(TerminalSize, NcursesGetsNoMoreThanThePanelDraws) {
  struct Case {
    int rows, cols, lines, columns;
  } cases[] = {
      {25, 80, 25, 80},       {24, 79, 24, 79},  {30, 100, 30, 81},
      {33, 81, 33, 81},       {34, 82, 33, 81},  {10000, 10000, 33, 81},
      {32767, 32767, 33, 81}, {1, 32767, 1, 81}, {32767, 10, 33, 10},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(curses_size(c.rows, c.cols), std::make_pair(c.lines, c.columns))
        << c.rows << "x" << c.cols;
  }
}

TEST(TerminalSize, ThePresentedCursorStaysOnTheScreen) {
  Presented p;
  EXPECT_FALSE(p.any);
  p.set(Screen(25), 30, 90, true);
  EXPECT_TRUE(p.any);
  EXPECT_EQ(p.row, 24);
  EXPECT_EQ(p.col, 79);
  EXPECT_TRUE(p.cursor_visible);
  p.set(Screen(40), -1, -5, false);
  EXPECT_EQ(p.row, 0);
  EXPECT_EQ(p.col, 0);
  EXPECT_FALSE(p.cursor_visible);
}

// Presented again, a screen marks the rows that differ from what was last
// taken, and only those; another number of rows marks them all.
TEST(TerminalSize, APresentedScreenKnowsWhichRowsChanged) {
  Presented p;
  Screen s(25);
  p.set(s, 0, 0, true);
  EXPECT_EQ(p.take_changed(), ~uint64_t{0});
  p.set(s, 0, 0, true);
  EXPECT_EQ(p.take_changed(), 0u);
  s.put(3, 10, U'x', 0x1E);
  p.set(s, 0, 0, true);
  s.put(24, 79, U'y', 0x1E);
  p.set(s, 0, 0, true);  // not taken in between: both rows stay marked
  EXPECT_EQ(p.take_changed(), (uint64_t{1} << 3) | (uint64_t{1} << 24));
  EXPECT_EQ(p.screen, s);
  // Told which rows can have changed, it looks at no other.
  s.put(5, 0, U'a', 0x1E);
  s.put(7, 0, U'b', 0x1E);
  p.set(s, 0, 0, true, uint64_t{1} << 5 | uint64_t{1} << 6);
  EXPECT_EQ(p.take_changed(), uint64_t{1} << 5);
  EXPECT_EQ(p.screen.row_text(5), s.row_text(5));
  EXPECT_NE(p.screen.row_text(7), s.row_text(7));
  p.set(s, 0, 0, true);
  EXPECT_EQ(p.take_changed(), uint64_t{1} << 7);
  s.set_rows(27);
  p.set(s, 0, 0, true);
  EXPECT_EQ(p.take_changed(), ~uint64_t{0});
  EXPECT_EQ(p.screen, s);
}

// A screen for a taller terminal than the one now there keeps the rows that
// fit, never fewer than 24: at 80 by 24 all but the forms' bottom row.
TEST(TerminalSize, APresentedScreenFitsAShrunkTerminal) {
  struct Case {
    int rows, cursor_row, terminal_rows, fitted_rows, fitted_cursor;
  };
  const Case cases[] = {
      {40, 35, 30, 30, 29}, {40, 10, 30, 30, 10}, {40, 35, 20, 24, 23}, {40, 35, 50, 40, 35},
      {40, 39, 40, 40, 39}, {25, 24, 10, 24, 23}, {25, 20, 24, 24, 20}, {25, 24, 25, 25, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows on " + std::to_string(c.terminal_rows));
    Screen s(c.rows);
    s.put(3, 4, U'k', 0x1E);
    Presented p;
    p.set(s, c.cursor_row, 7, true);
    p.fit(c.terminal_rows);
    EXPECT_EQ(p.screen.rows(), c.fitted_rows);
    EXPECT_EQ(p.row, c.fitted_cursor);
    EXPECT_EQ(p.col, 7);
    EXPECT_EQ(p.screen.at(3, 4).ch, U'k');
  }
}

// Every word of the notice stays: each line wrapped at blanks to the width,
// or where that takes more rows than there are, the lines as one text; only
// then do rows fall off the bottom.
TEST(TerminalSize, TheMessageWrappedAtBlanksAndCentred) {
  const std::vector<std::string> notice = {
      "Please make the terminal at least 80 columns by 24 rows.", "It is now 40 by 10.",
      "Ctrl-C ends the program."};
  struct Case {
    const char* what;
    int lines, columns;
    std::vector<MessageLine> shown;
  };
  const Case cases[] = {
      {"79 by 23",
       23,
       79,
       {{10, 11, "Please make the terminal at least 80 columns by 24 rows."},
        {11, 30, "It is now 40 by 10."},
        {12, 27, "Ctrl-C ends the program."}}},
      {"40 by 10",
       10,
       40,
       {{3, 2, "Please make the terminal at least 80"},
        {4, 10, "columns by 24 rows."},
        {5, 10, "It is now 40 by 10."},
        {6, 8, "Ctrl-C ends the program."}}},
      {"as one text where the lines one by one need more rows",
       3,
       45,
       {{0, 0, "Please make the terminal at least 80 columns"},
        {1, 1, "by 24 rows. It is now 40 by 10. Ctrl-C ends"},
        {2, 16, "the program."}}},
      {"rows that cannot fit fall off the bottom",
       2,
       30,
       {{0, 1, "Please make the terminal at"}, {1, 1, "least 80 columns by 24 rows."}}},
      {"a word longer than a row is cut", 3, 5, {{0, 0, "Pleas"}, {1, 2, "e"}, {2, 0, "make"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = size_message(kUtf8, notice, c.lines, c.columns);
    ASSERT_EQ(got.size(), c.shown.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, c.shown[i].text);
      EXPECT_EQ(got[i].row, c.shown[i].row) << got[i].text;
      EXPECT_EQ(got[i].col, c.shown[i].col) << got[i].text;
    }
  }
  EXPECT_TRUE(size_message(kUtf8, {}, 24, 80).empty());
  EXPECT_TRUE(size_message(kUtf8, notice, 0, 0).empty());
}

}  // namespace
}  // namespace term
