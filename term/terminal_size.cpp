/*
 * Settles the size to draw for, and keeps the last screen with a mask of its rows still to be
 * drawn. Presented::set and fit only add bits to that mask, so changes pile up until take_changed
 * empties it. The notice for a small terminal is laid out here as placed lines.
 */
#include "term/terminal_size.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "cells/screen.h"

namespace term {

using cells::kMaxScreenRows;
using cells::kMinScreenRows;
using cells::kScreenCols;
using cells::kScreenRows;
using cells::Screen;
using cells::text_width;
using cells::wrap_words;

int size_number(const char* v) {
  // strtol alone would take leading blanks and a sign, so " 80" and "+80" are turned away first.
  if (v == nullptr || *v < '0' || *v > '9') return 0;
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(v, &end, 10);
  if (errno != 0 || *end != '\0' || n > 32767) return 0;
  return static_cast<int>(n);
}

TerminalSize decide_size(int told_rows, int told_cols, const char* lines_env,
                         const char* columns_env, int terminfo_lines, int terminfo_cols) {
  if (told_rows > 0 && told_cols > 0) return {told_rows, told_cols, true, true};
  auto told = [](const char* env, int terminfo) {
    const int n = size_number(env);
    return n > 0 ? n : terminfo;
  };
  // Rows the screen cannot be shown on say nothing the panel can use.
  const int rows = told(lines_env, terminfo_lines);
  // LINES=10 gives 25 rows that do not count as told, without trying terminfo; LINES=30 gives 30
  // that do. COLUMNS=60 is raised to 80.
  return {rows >= kMinScreenRows ? rows : kScreenRows,
          std::max(kScreenCols, told(columns_env, terminfo_cols)), false,
          size_number(lines_env) >= kMinScreenRows};
}

bool too_small(int rows, int cols) {
  return rows < kMinScreenRows || cols < kScreenCols;
}

std::pair<int, int> curses_size(int rows, int cols) {
  return {std::min(rows, kMaxScreenRows), std::min(cols, kScreenCols + 1)};
}

void Presented::set(const Screen& s, int cursor_row, int cursor_col, bool visible, uint64_t rows) {
  static_assert(kMaxScreenRows <= 64, "a bit for each row");
  if (!any || s.rows() != screen.rows()) {
    screen = s;
    changed = ~uint64_t{0};
  } else {
    for (int r = 0; r < s.rows(); ++r) {
      // A differing row whose bit the caller left out is neither copied nor marked, so it would
      // stay stale.
      if ((rows >> r & 1) == 0 || s.same_row(screen, r)) continue;
      screen.copy_row(s, r);
      changed |= uint64_t{1} << r;
    }
  }
  any = true;
  row = std::clamp(cursor_row, 0, s.rows() - 1);
  col = std::clamp(cursor_col, 0, kScreenCols - 1);
  cursor_visible = visible;
}

void Presented::fit(int terminal_rows) {
  if (screen.rows() <= terminal_rows) return;
  // With 20 rows left, a 25-row screen is cut to 24, not 20.
  screen.set_rows(std::max(terminal_rows, kMinScreenRows));
  changed = ~uint64_t{0};
  row = std::min(row, screen.rows() - 1);
}

std::vector<MessageLine> size_message(const cells::TextLocale& locale,
                                      const std::vector<std::string>& text, int lines,
                                      int columns) {
  std::vector<MessageLine> out;
  if (lines <= 0 || columns <= 0) return out;
  std::vector<std::string> rows;
  for (const std::string& line : text)
    for (std::string& r : wrap_words(locale, line, columns)) rows.push_back(std::move(r));
  // On one line of 10 columns, "ab" and "cd" need two rows, but joined as "ab cd" they fit.
  if (static_cast<int>(rows.size()) > lines) {
    std::string all;
    for (const std::string& line : text) all += (all.empty() ? "" : " ") + line;
    rows = wrap_words(locale, all, columns);
  }
  const int n = std::min(static_cast<int>(rows.size()), lines);
  const int top = (lines - n) / 2;
  for (int i = 0; i < n; ++i) {
    std::string& r = rows[static_cast<std::size_t>(i)];
    // Braces evaluate left to right, so the width is measured before the text is moved away.
    out.push_back({top + i, (columns - text_width(locale, r)) / 2, std::move(r)});
  }
  return out;
}

}  // namespace term
