/*
 * Turns bytes into characters fit for display and paints them into a grid of cells stored row
 * after row. Text, blocks and frames all go through put, which drops whatever falls outside the
 * grid, so a shape may hang over an edge. Nothing is sent to a terminal here.
 */
#include "forms/screen.h"

#include <cwchar>

namespace forms {

namespace {

bool printable(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == kInvalidChar) return false;
  // ASCII is settled before wcwidth, whose answer depends on the process locale.
  if (c < 0x7F) return true;
  // Only characters one cell wide keep the columns of the screen honest.
  return wcwidth(static_cast<wchar_t>(c)) == 1;
}

}  // namespace

std::u32string display_chars(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    std::size_t len;
    const char32_t c = decode_char(bytes, pos, &len);
    out.push_back(printable(c) ? c : glyph::kStandIn);
    // The loop ends only if decode_char reports a length of at least 1, for malformed bytes too.
    pos += len;
  }
  return out;
}

void Screen::clear(uint8_t a) {
  cells_.fill(Cell{U' ', a});
}

void Screen::put(int row, int col, char32_t ch, uint8_t a) {
  if (row < 0 || row >= kScreenRows || col < 0 || col >= kScreenCols) return;
  cells_[row * kScreenCols + col] = Cell{ch, a};
}

// col_end is exclusive. Characters left of column 0 are dropped but still use up their columns:
// "abcd" from column -2 shows "cd" at columns 0 and 1.
void Screen::text(int row, int col, std::u32string_view chars, uint8_t a, int col_end) {
  for (char32_t c : chars) {
    if (col >= col_end) break;
    put(row, col++, c, a);
  }
}

void Screen::text(int row, int col, std::string_view bytes, uint8_t a, int col_end) {
  text(row, col, std::u32string_view(display_chars(bytes)), a, col_end);
}

void Screen::fill(int row, int col, int height, int width, char32_t ch, uint8_t a) {
  for (int r = row; r < row + height; ++r)
    for (int c = col; c < col + width; ++c) put(r, c, ch, a);
}

void Screen::box(int row, int col, int height, int width, uint8_t a) {
  // Below two rows or columns, opposite corners would share a cell.
  if (height < 2 || width < 2) return;
  const int bottom = row + height - 1, right = col + width - 1;
  for (int c = col + 1; c < right; ++c) {
    put(row, c, glyph::kHorizontal, a);
    put(bottom, c, glyph::kHorizontal, a);
  }
  for (int r = row + 1; r < bottom; ++r) {
    put(r, col, glyph::kVertical, a);
    put(r, right, glyph::kVertical, a);
  }
  put(row, col, glyph::kTopLeft, a);
  put(row, right, glyph::kTopRight, a);
  put(bottom, col, glyph::kBottomLeft, a);
  put(bottom, right, glyph::kBottomRight, a);
}

std::string Screen::row_text(int row) const {
  std::string out;
  for (int c = 0; c < kScreenCols; ++c) out += utf8(at(row, c).ch);
  return out;
}

}  // namespace forms
