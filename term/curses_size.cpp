/*
 * Weighs the terminal's own size against the environment and the entry, keeps the size last taken,
 * and fits ncurses to a size; what read() returns becomes current only through take().
 */
#include "term/curses_size.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <cstdlib>

namespace term {

std::pair<int, int> CursesSize::read() {
  winsize ws{};
  if (ioctl(out_.fd, TIOCGWINSZ, &ws) != 0) ws = {};
  const TerminalSize size = decide_size(ws.ws_row, ws.ws_col, std::getenv("LINES"),
                                        std::getenv("COLUMNS"), entry_rows_, entry_cols_);
  measured_ = size.measured;
  rows_told_ = size.rows_told;
  return {size.rows, size.cols};
}

bool CursesSize::take(int rows, int cols) {
  if (rows == rows_ && cols == cols_) return false;
  rows_ = rows;
  cols_ = cols;
  return true;
}

std::pair<int, int> CursesSize::told() const {
  // With 43 rows merely guessed from the entry, 25 are offered.
  return {rows_told_ ? rows_ : std::min(rows_, cells::kScreenRows), cols_};
}

void CursesSize::fit_curses(int rows, int cols, bool narrow) const {
  auto [lines, columns] = curses_size(rows, cols);
  if (narrow && !term::too_small(rows, cols)) columns = 1;
  if (lines == LINES && columns == COLS) return;
  resize_term(lines, columns);
  // Region rows count from 0: 25 rows give 0 to 24.
  out_.send(info_.param("csr", 0, rows - 1));
}

}  // namespace term
