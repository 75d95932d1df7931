// The size the panel takes the terminal to be, and the message it shows
// while the terminal is too small.
#include "term/terminal_size.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  };
  const Case cases[] = {
      {"told", 30, 100, "50", "132", 60, 200, 30, 100, true},
      {"told and too small", 10, 40, nullptr, nullptr, -1, -1, 10, 40, true},
      {"nothing known", 0, 0, nullptr, nullptr, -1, -1, 25, 80, false},
      {"the environment", 0, 0, "50", "132", 60, 200, 50, 132, false},
      {"terminfo", 0, 0, nullptr, nullptr, 60, 200, 60, 200, false},
      {"less than the panel is not taken", 0, 0, "20", "60", -1, -1, 25, 80, false},
      {"terminfo's 80 by 24", 0, 0, nullptr, nullptr, 24, 80, 25, 80, false},
      {"no number", 0, 0, "many", "", 40, 100, 40, 100, false},
      {"zero and negative", 0, 0, "0", "-5", 40, 100, 40, 100, false},
      // Not a size: past an int, past what ncurses can hold, or more than digits.
      {"past an int", 0, 0, "99999999999", "4294967376", 40, 100, 40, 100, false},
      {"past a screen", 0, 0, "32768", "100000", 40, 100, 40, 100, false},
      {"the largest screen", 0, 0, "32767", "32767", 40, 100, 32767, 32767, false},
      {"digits and more", 0, 0, "30x", " 90", 40, 100, 40, 100, false},
      {"only rows told", 24, 0, "30", "90", -1, -1, 30, 90, false},
      {"only columns told", 0, 120, nullptr, nullptr, -1, -1, 25, 80, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TerminalSize s =
        decide_size(c.told_rows, c.told_cols, c.lines, c.columns, c.ti_lines, c.ti_cols);
    EXPECT_EQ(s.rows, c.rows);
    EXPECT_EQ(s.cols, c.cols);
    EXPECT_EQ(s.measured, c.measured);
  }
}

TEST(TerminalSize, TooSmallUnder80By25) {
  EXPECT_FALSE(too_small(25, 80));
  EXPECT_FALSE(too_small(60, 200));
  EXPECT_TRUE(too_small(24, 80));
  EXPECT_TRUE(too_small(25, 79));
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

// A screen for a taller terminal than the one now there keeps the rows that
// fit, never fewer than the forms' 25.
TEST(TerminalSize, APresentedScreenFitsAShrunkTerminal) {
  struct Case {
    int rows, cursor_row, terminal_rows, fitted_rows, fitted_cursor;
  };
  const Case cases[] = {
      {40, 35, 30, 30, 29}, {40, 10, 30, 30, 10}, {40, 35, 20, 25, 24},
      {40, 35, 50, 40, 35}, {40, 39, 40, 40, 39}, {25, 24, 10, 25, 24},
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

TEST(TerminalSize, TheMessageCentredAndCutToTheScreen) {
  struct Case {
    const char* what;
    int lines, columns;
    std::vector<MessageLine> shown;
  };
  const Case cases[] = {
      {"79 by 24",
       24,
       79,
       {{10, 11, "Please make the terminal at least 80 columns by 25 rows."},
        {11, 30, "It is now 79 by 24."},
        {12, 27, "Ctrl-C ends the program."}}},
      {"narrower than a line",
       24,
       40,
       {{10, 0, "Please make the terminal at least 80 col"},
        {11, 10, "It is now 79 by 24."},
        {12, 8, "Ctrl-C ends the program."}}},
      {"two rows",
       2,
       79,
       {{0, 11, "Please make the terminal at least 80 columns by 25 rows."},
        {1, 30, "It is now 79 by 24."}}},
      {"one row", 1, 79, {{0, 30, "It is now 79 by 24."}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = size_message({"Please make the terminal at least 80 columns by 25 rows.",
                                   "It is now 79 by 24.", "Ctrl-C ends the program."},
                                  c.lines, c.columns);
    ASSERT_EQ(got.size(), c.shown.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].row, c.shown[i].row);
      EXPECT_EQ(got[i].col, c.shown[i].col);
      EXPECT_EQ(got[i].text, c.shown[i].text);
    }
  }
  EXPECT_TRUE(size_message({}, 24, 80).empty());
}

}  // namespace
}  // namespace term
