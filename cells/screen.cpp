#include "cells/screen.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

namespace cells {

namespace {

struct CharRange {
  char32_t first, last;
};
#include "cells/invisible_chars.inc"

// Characters that draw nothing of their own (format characters, default
// ignorables such as the Hangul fillers and the variation selectors) are
// shown as stand-ins although the locale may give them no cell or a wide
// one: terminals disagree on them (one gives a zero-width space a column and
// the row overflows, a variation selector turns the character before it into
// a two-cell emoji, the bidi controls turn the order of what is shown
// around), and a name holding one must not look like another name.
bool invisible_char(char32_t c) {
  const CharRange* end = std::end(kInvisibleChars);
  const CharRange* r = std::upper_bound(std::begin(kInvisibleChars), end, c,
                                        [](char32_t x, const CharRange& k) { return x < k.first; });
  return r != std::begin(kInvisibleChars) && c <= (r - 1)->last;
}

// The cells of a character of the forms layer's own, drawn as it is.
int own_width(char32_t c) {
  if (c < 0xA0) return 1;
  const int w = wcwidth(static_cast<wchar_t>(c));
  return w == 0 || w == 2 ? w : 1;
}

bool is_mark(const TextLocale& locale, std::string_view bytes, std::size_t pos) {
  std::size_t len;
  return drawn(decode_char(locale, bytes, pos, &len)).width == 0;
}

}  // namespace

Drawn drawn(char32_t c) {
  constexpr Drawn kStandIn{glyph::kStandIn, 1};
  if (is_control_char(c) || c == kInvalidChar) return kStandIn;
  if (c < 0x7F) return {c, 1};
  if (invisible_char(c)) return kStandIn;
  const int w = wcwidth(static_cast<wchar_t>(c));
  return w >= 0 && w <= 2 ? Drawn{c, w} : kStandIn;
}

std::size_t next_group(const TextLocale& locale, std::string_view bytes, std::size_t pos) {
  pos = next_char(locale, bytes, pos);
  while (pos < bytes.size() && is_mark(locale, bytes, pos)) pos = next_char(locale, bytes, pos);
  return pos;
}

std::size_t prev_group(const TextLocale& locale, std::string_view bytes, std::size_t pos) {
  do pos = prev_char(locale, bytes, pos);
  while (pos > 0 && is_mark(locale, bytes, pos));
  return pos;
}

int group_width(const TextLocale& locale, std::string_view bytes, std::size_t pos) {
  if (pos >= bytes.size()) return 1;
  std::size_t len;
  return std::max(1, drawn(decode_char(locale, bytes, pos, &len)).width);
}

int text_width(const TextLocale& locale, std::string_view bytes) {
  int n = 0;
  for (std::size_t p = 0; p < bytes.size();) {
    // Printable ASCII not followed by a mark (marks are never ASCII): one cell.
    const auto b = static_cast<unsigned char>(bytes[p]);
    if (b >= 0x20 && b < 0x7F &&
        (p + 1 == bytes.size() || static_cast<unsigned char>(bytes[p + 1]) < 0x80)) {
      ++n;
      ++p;
      continue;
    }
    n += group_width(locale, bytes, p);
    p = next_group(locale, bytes, p);
  }
  return n;
}

std::vector<std::string> wrap_words(const TextLocale& locale, std::string_view text, int width) {
  width = std::max(width, 2);  // a wide character always fits
  std::vector<std::string> rows;
  std::string row;
  int row_cells = 0;
  auto end_row = [&] {
    rows.push_back(std::move(row));
    row.clear();
    row_cells = 0;
  };
  // Word by word; blanks after the first of a run are empty words, kept
  // inside a row.
  for (std::size_t pos = 0; pos <= text.size();) {
    std::size_t end = std::min(text.find(' ', pos), text.size());
    std::string_view word = text.substr(pos, end - pos);
    pos = end + 1;
    int cells = text_width(locale, word);
    if (!row.empty() && row_cells + 1 + cells > width) end_row();
    while (cells > width) {
      if (!row.empty()) end_row();
      std::size_t cut = 0;
      int taken = 0;
      while (cut < word.size() && taken + group_width(locale, word, cut) <= width) {
        taken += group_width(locale, word, cut);
        cut = next_group(locale, word, cut);
      }
      rows.emplace_back(word.substr(0, cut));
      word.remove_prefix(cut);
      cells -= taken;
    }
    if (!row.empty()) {
      row += ' ';
      ++row_cells;
    }
    row += word;
    row_cells += cells;
  }
  if (!row.empty()) rows.push_back(std::move(row));
  return rows;
}

// Lays characters into one row from a column, as Screen::text says.
class Screen::Writer {
 public:
  Writer(Screen& s, int row, int col, int col_end, uint8_t a)
      : s_(s), row_(row), col_(col), end_(std::min(col_end, kScreenCols)), a_(a) {
    if (!s.draws_row(row) || col < 0) end_ = col;
  }
  // False once nothing more fits: the caller stops.
  bool add(char32_t c, int width) {
    if (width == 0) return join(c);
    if (col_ >= end_) return false;
    if (col_ + width > end_) {
      s_.put(row_, col_, U' ', a_);
      col_ = end_;
      return false;
    }
    s_.put(row_, col_, c, a_);
    if (width == 2) {
      s_.unpair(row_, col_ + 1);
      set(s_.cell(row_, col_ + 1), glyph::kWideTail, a_);
    }
    base_ = col_;
    col_ += width;
    return true;
  }
  // Printable ASCII, one cell each: as add() for each byte, with only the
  // run's end cells able to be half of a wide character.
  bool ascii(std::string_view run) {
    const int n = std::min(static_cast<int>(run.size()), end_ - col_);
    if (n <= 0) return false;
    s_.unpair(row_, col_);
    s_.unpair(row_, col_ + n - 1);
    Cell* const at = &s_.cell(row_, col_);
    for (int i = 0; i < n; ++i)
      set(at[i], static_cast<unsigned char>(run[static_cast<std::size_t>(i)]), a_);
    base_ = col_ + n - 1;
    col_ += n;
    return n == static_cast<int>(run.size());
  }
  int col() const { return col_; }

 private:
  bool join(char32_t mark) {
    if (base_ < 0 && !add(U' ', 1)) return false;
    for (char32_t& m : s_.cell(row_, base_).mark)
      if (m == 0) {
        m = mark;
        break;
      }
    return true;
  }
  Screen& s_;
  int row_, col_, end_;
  uint8_t a_;
  int base_ = -1;  // the cell that marks join
};

void Screen::set_rows(int rows) {
  rows_ = rows < 1 ? 1 : rows;
  cells_.resize(cell_count(rows_), Cell{U' ', attr(0, 7)});
}

void Screen::clear(uint8_t a) {
  fill(0, 0, rows_, kScreenCols, U' ', a);
}

void Screen::unpair(int row, int col) {
  if (cell(row, col).ch == glyph::kWideTail) {
    if (col > 0) set(cell(row, col - 1), U' ', cell(row, col - 1).attr);
  } else if (col + 1 < kScreenCols && cell(row, col + 1).ch == glyph::kWideTail) {
    set(cell(row, col + 1), U' ', cell(row, col + 1).attr);
  }
}

int Screen::text(int row, int col, std::u32string_view chars, uint8_t a, int col_end) {
  Writer w(*this, row, col, col_end, a);
  for (char32_t c : chars)
    if (!w.add(c, own_width(c))) break;
  return w.col();
}

int Screen::text(int row, int col, std::string_view bytes, const TextLocale& locale, uint8_t a,
                 int col_end) {
  Writer w(*this, row, col, col_end, a);
  for (std::size_t pos = 0, len; pos < bytes.size(); pos += len) {
    // Printable ASCII, most of every text, is itself one cell wide.
    len = 0;
    while (pos + len < bytes.size() && static_cast<unsigned char>(bytes[pos + len]) >= 0x20 &&
           static_cast<unsigned char>(bytes[pos + len]) < 0x7F)
      ++len;
    if (len > 0) {
      if (!w.ascii(bytes.substr(pos, len))) break;
      continue;
    }
    const Drawn d = drawn(decode_char(locale, bytes, pos, &len));
    if (!w.add(d.ch, d.width)) break;
  }
  return w.col();
}

// Row by row: only the cells at either end can be half of a wide character
// whose other half lies outside.
void Screen::fill(int row, int col, int height, int width, char32_t ch, uint8_t a) {
  const int first = std::max(col, 0), end = std::min(col + width, kScreenCols);
  if (first >= end) return;
  // The cell's bytes as two words, which stay in registers (see set()).
  const Cell cell{ch, a};
  uint64_t words[2];
  std::memcpy(words, &cell, sizeof words);
  for (int r = std::max(row, 0); r < row + height && r < rows_; ++r) {
    if (!draws_row(r)) continue;
    unpair(r, first);
    unpair(r, end - 1);
    Cell* const at = cells_.data() + r * kScreenCols;
    for (int c = first; c < end; ++c) std::memcpy(&at[c], words, sizeof words);
  }
}

void Screen::box(int row, int col, int height, int width, uint8_t a) {
  if (height < 2 || width < 2) return;
  const int bottom = row + height - 1, right = col + width - 1;
  fill(row, col + 1, 1, width - 2, glyph::kHorizontal, a);
  fill(bottom, col + 1, 1, width - 2, glyph::kHorizontal, a);
  for (int r = row + 1; r < bottom; ++r) {
    put(r, col, glyph::kVertical, a);
    put(r, right, glyph::kVertical, a);
  }
  put(row, col, glyph::kTopLeft, a);
  put(row, right, glyph::kTopRight, a);
  put(bottom, col, glyph::kBottomLeft, a);
  put(bottom, right, glyph::kBottomRight, a);
}

std::string Screen::cells_text(int row, int col, int len) const {
  std::string out;
  if (row < 0 || row >= rows_) return out;
  for (int c = std::max(col, 0); c < col + len && c < kScreenCols; ++c) {
    const Cell& cell = at(row, c);
    if (cell.ch == glyph::kWideTail) continue;
    out += utf8(cell.ch);
    for (char32_t m : cell.mark)
      if (m) out += utf8(m);
  }
  return out;
}

}  // namespace cells
