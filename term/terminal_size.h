#pragma once
// The size the backend takes the terminal to be, and what it shows while the
// terminal is too small for it.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cells/screen.h"

namespace term {

struct TerminalSize {
  int rows = 0, cols = 0;
  bool measured = false;  // the terminal told it; otherwise a guess
  // The rows are the terminal's or the user's word (LINES), not terminfo's
  // or a default: rows under the screen may be drawn.
  bool rows_told = false;
};

// From what the terminal told (0 by 0, or a zero in either, when it could
// not), else LINES and COLUMNS, else terminfo's lines and cols (-1 absent):
// an unknown size is taken as large enough for the screen: rows that LINES
// or terminfo give where the screen can be shown on them (24 or more), else
// 25; at least 80 columns.
// LINES or COLUMNS as a number of cells: decimal digits and no more, at most
// what a screen dimension can hold; 0 for anything else.
int size_number(const char* v);

TerminalSize decide_size(int told_rows, int told_cols, const char* lines_env,
                         const char* columns_env, int terminfo_lines, int terminfo_cols);

// Less than 80 by 24: the screen is not shown.
bool too_small(int rows, int cols);

// The size ncurses is given on a terminal `rows` by `cols`: no more than the
// panel draws, so that its screens do not grow with the terminal. One column
// more than the screen's where the terminal has it, so that ncurses never
// writes its own last column and never guesses where a wrap left the cursor.
std::pair<int, int> curses_size(int rows, int cols);

// What the program last presented, with its cursor kept on the screen.
struct Presented {
  cells::Screen screen;
  int row = 0, col = 0;
  bool cursor_visible = false;
  bool any = false;  // something was presented

  // The rows that differ from the screen presented when the last drawing
  // took them (bit r for row r): a key changes a few of 25, and only those
  // are copied and looked at again.
  uint64_t changed = ~uint64_t{0};

  // Only the rows with their bit set in `rows` can differ from the screen
  // set last (when both have as many rows): the others are not looked at.
  void set(const cells::Screen& s, int cursor_row, int cursor_col, bool visible,
           uint64_t rows = ~uint64_t{0});
  uint64_t take_changed() { return std::exchange(changed, 0); }
  // A screen made for a taller terminal than the one now there (it shrank
  // since) loses the rows that no longer fit, down to kMinScreenRows; the
  // cursor stays on it.
  void fit(int terminal_rows);
};

// One line of the message, at its place on a screen of `lines` by `columns`.
struct MessageLine {
  int row, col;
  std::string text;
};

// The lines of the notice of a terminal too small on a screen of `lines` by
// `columns` (what ncurses draws on), wrapped at blanks to its width (the text
// read in `locale`), each row centred and the block in the middle. Where the lines wrapped one by
// one need more rows than there are, they are wrapped as one text; rows that
// still do not fit are left out from the bottom.
std::vector<MessageLine> size_message(const cells::TextLocale& locale,
                                      const std::vector<std::string>& text, int lines, int columns);

}  // namespace term
