#pragma once
// The size the backend takes the terminal to be, as terminal_size.h weighs
// what the terminal, LINES and COLUMNS and the entry say, and ncurses'
// screens fitted to no more than the panel draws.
#include <utility>

#include "term/curses.h"
#include "term/terminal_size.h"

namespace term {

class CursesSize {
 public:
  // `entry_rows`, `entry_cols`: the entry's lines and cols, -1 absent.
  CursesSize(const Output& out, int entry_rows, int entry_cols)
      : out_(out), entry_rows_(entry_rows), entry_cols_(entry_cols) {}

  // The size from the terminal itself now (with LINES, COLUMNS and the
  // entry where it cannot tell), and whether it came from the terminal.
  std::pair<int, int> read();
  // Takes the size read as the one drawn for; false when it is the same.
  bool take(int rows, int cols);

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  bool measured() const { return measured_; }  // the terminal told it, no guess
  bool too_small() const { return term::too_small(rows_, cols_); }
  // Rows past the screen's 25 are offered only where the terminal or the
  // user (LINES) told the rows: rows drawn past the end of a smaller terminal
  // than terminfo guessed would land on its last row, over the screen.
  std::pair<int, int> told() const;

  // ncurses set the scrolling region for the size it found; a size it did
  // not find (a terminal that reads as 0 by 0) would leave the bottom rows
  // outside it, and a line feed there would scroll the screen. With
  // `narrow`, ncurses' screens (three of them, of its wide cells: some
  // 170 KB at 80x25) are one column wide, as where the frame writer draws
  // and they hold nothing but the size message, until a terminal too small
  // needs the message.
  void fit_curses(int rows, int cols, bool narrow) const;

 private:
  const Output& out_;
  CursesInfo info_;
  int entry_rows_, entry_cols_;
  int rows_ = 0, cols_ = 0;
  bool measured_ = false;
  bool rows_told_ = false;  // the rows came from the terminal or LINES
};

}  // namespace term
