#include "term/terminal_size.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "cells/screen.h"

namespace term {

using cells::kMaxScreenRows;
using cells::kScreenCols;
using cells::kScreenRows;
using cells::Screen;

int size_number(const char* v) {
  if (v == nullptr || *v < '0' || *v > '9') return 0;
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(v, &end, 10);
  if (errno != 0 || *end != '\0' || n > 32767) return 0;
  return static_cast<int>(n);
}

TerminalSize decide_size(int told_rows, int told_cols, const char* lines_env,
                         const char* columns_env, int terminfo_lines, int terminfo_cols) {
  if (told_rows > 0 && told_cols > 0) return {told_rows, told_cols, true};
  auto told = [](const char* env, int terminfo) {
    const int n = size_number(env);
    return n > 0 ? n : terminfo;
  };
  return {std::max(kScreenRows, told(lines_env, terminfo_lines)),
          std::max(kScreenCols, told(columns_env, terminfo_cols)), false};
}

bool too_small(int rows, int cols) {
  return rows < kScreenRows || cols < kScreenCols;
}

std::pair<int, int> curses_size(int rows, int cols) {
  return {std::min(rows, kMaxScreenRows), std::min(cols, kScreenCols + 1)};
}

void Presented::set(const Screen& s, int cursor_row, int cursor_col, bool visible) {
  screen = s;
  any = true;
  row = std::clamp(cursor_row, 0, s.rows() - 1);
  col = std::clamp(cursor_col, 0, kScreenCols - 1);
  cursor_visible = visible;
}

void Presented::fit(int terminal_rows) {
  if (screen.rows() <= terminal_rows) return;
  screen.set_rows(std::max(terminal_rows, kScreenRows));
  row = std::min(row, screen.rows() - 1);
}

std::vector<MessageLine> size_message(const std::vector<std::string>& text, int lines,
                                      int columns) {
  std::vector<MessageLine> out;
  const int n = static_cast<int>(text.size());
  const int top = (lines - n) / 2;
  for (int i = 0; i < n; ++i) {
    const std::string& s = text[static_cast<std::size_t>(i)];
    const int width = static_cast<int>(s.size()) < columns ? static_cast<int>(s.size()) : columns;
    const int left = (columns - width) / 2;
    if (top + i >= 0 && top + i < lines)
      out.push_back({top + i, left, s.substr(0, static_cast<std::size_t>(std::max(width, 0)))});
  }
  return out;
}

}  // namespace term
