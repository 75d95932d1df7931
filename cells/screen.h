#pragma once
// The virtual text screen: 80x25 cells of a character and a DOS-style attribute
// (background * 16 + foreground, colours 0-15), and the screen colour scheme.
// On a taller terminal the screen may carry rows under the forms' 25.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "cells/utf8.h"

namespace cells {

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;  // the forms' screen; rows past it lie under the forms
// The fewest rows the screen is shown on: a terminal one row short of it
// (80 by 24, most terminals' first size) shows all but the last row, where a
// form that covers the screen has only its bottom border; the message boxes
// and the forms' other windows lie above it.
constexpr int kMinScreenRows = kScreenRows - 1;
// The most rows a screen has: forms draw at most 8 rows under their 25, so
// that what is drawn, and the memory for it, never grows with the terminal.
constexpr int kMaxScreenRows = kScreenRows + 8;

// Bits for `height` rows from `row` (bit r for row r), as a set of rows.
constexpr uint64_t row_bits(int row, int height) {
  const int first = row < 0 ? 0 : row, end = row + height > 64 ? 64 : row + height;
  if (first >= end) return 0;
  const uint64_t upto = end == 64 ? ~uint64_t{0} : (uint64_t{1} << end) - 1;
  return upto & ~((uint64_t{1} << first) - 1);
}

constexpr uint8_t attr(int bg, int fg) {
  return static_cast<uint8_t>((bg & 15) * 16 + (fg & 15));
}
constexpr int attr_bg(uint8_t a) {
  return a >> 4;
}
constexpr int attr_fg(uint8_t a) {
  return a & 15;
}

// Box-drawing characters are kept as their Unicode code points; the terminal
// backend decides how to send them (UTF-8, the alternate character set or ASCII).
namespace glyph {
constexpr char32_t kHorizontal = 0x2500, kVertical = 0x2502;
constexpr char32_t kTopLeft = 0x250C, kTopRight = 0x2510, kBottomLeft = 0x2514,
                   kBottomRight = 0x2518;
constexpr char32_t kShade = 0x2592, kBlock = 0x2588;
constexpr char32_t kArrowLeft = 0x25C4, kArrowRight = 0x25BA, kArrowUp = 0x25B2,
                   kArrowDown = 0x25BC;
constexpr char32_t kStandIn = 0xB7;  // shown for a control byte or an unprintable character
// The right half of a character drawn two cells wide. It is never sent by
// itself: the character in the cell to its left covers it.
constexpr char32_t kWideTail = 0x110000;
}  // namespace glyph

// One cell. A character two cells wide stands in the left cell and the next
// cell of the same row holds glyph::kWideTail with the same attribute; the
// screen never keeps one half without the other. Zero-width combining marks
// are drawn over the character they follow.
struct Cell {
  char32_t ch = U' ';
  uint8_t attr = 0x07;
  uint8_t unused[3]{};             // no padding: rows of cells compare as bytes
  std::array<char32_t, 2> mark{};  // combining marks, 0 for none
  bool operator==(const Cell& o) const {
    return ch == o.ch && attr == o.attr && mark[0] == o.mark[0] && mark[1] == o.mark[1];
  }
  bool operator!=(const Cell& o) const { return !(*this == o); }
};

// How one decoded character is drawn: the character itself in one or two
// cells, a combining mark (no cell of its own) over the character before it,
// or glyph::kStandIn in one cell for a control, an invalid byte, a
// character the locale cannot show or one that shows nothing of its own, so
// nothing drawn can ever reach the terminal as an escape sequence or hide in
// a text.
struct Drawn {
  char32_t ch;
  int width;  // 1, 2, or 0 for a mark
};
Drawn drawn(char32_t c);

// A text's characters (read in `locale`) in drawn groups: a character with
// the combining marks that follow it (a mark that starts the text is a group
// of its own, drawn over a blank). The caret of a text box stops only between
// groups.
std::size_t next_group(const TextLocale& locale, std::string_view bytes, std::size_t pos);
std::size_t prev_group(const TextLocale& locale, std::string_view bytes, std::size_t pos);
// The cells of the group at pos: 1 or 2, and 1 at the end of the text, where
// the caret takes a blank cell.
int group_width(const TextLocale& locale, std::string_view bytes, std::size_t pos);
// The cells that a text takes when drawn from its start.
int text_width(const TextLocale& locale, std::string_view bytes);
// A text broken into rows of at most `width` cells at its blanks, for a
// message: each break drops the one blank it falls on, and a word longer
// than a row is cut between drawn groups. An empty text gives no rows.
std::vector<std::string> wrap_words(const TextLocale& locale, std::string_view text, int width);

class Screen {
 public:
  explicit Screen(int rows = kScreenRows) : rows_(rows), cells_(cell_count(rows)) {
    clear(attr(0, 7));
  }
  int rows() const { return rows_; }
  // Keeps the rows that stay; rows added are blank, light grey on black.
  void set_rows(int rows);
  // Drawing changes only the rows whose bits are set here (bit r for row r),
  // and leaves the others as they are: a repaint of some rows runs the very
  // drawing code of a whole one. Every row by default.
  void set_drawn_rows(uint64_t rows) { drawn_rows_ = rows; }
  uint64_t drawn_rows() const { return drawn_rows_; }
  bool draws_row(int row) const { return row >= 0 && row < rows_ && (drawn_rows_ >> row & 1) != 0; }
  // Whether any of `height` rows from `row` is drawn.
  bool draws_rows(int row, int height) const { return (drawn_rows_ & row_bits(row, height)) != 0; }
  void clear(uint8_t a);
  const Cell& at(int row, int col) const {
    return cells_[static_cast<std::size_t>(row * kScreenCols + col)];
  }
  // One cell of a one-cell character; writing over either half of a wide
  // character blanks its other half.
  void put(int row, int col, char32_t ch, uint8_t a) {
    if (!draws_row(row) || col < 0 || col >= kScreenCols) return;
    if (in_pair(row, col)) unpair(row, col);
    set(cell(row, col), ch, a);
  }
  // Text from (row, col), clipped to [col, col_end), drawn the way terminals
  // draw it: a wide character takes two cells and one that does not fit whole
  // before the clip is left out with a blank in its place; combining marks
  // join the character before them (up to two; more are dropped). Returns
  // the column after the last cell written.
  // Already decoded characters are drawn as they are (the forms layer's own
  // glyphs); only their widths are the locale's.
  int text(int row, int col, std::u32string_view chars, uint8_t a, int col_end = kScreenCols);
  // A text's bytes read in `locale`, each character as drawn() shows it.
  int text(int row, int col, std::string_view bytes, const TextLocale& locale, uint8_t a,
           int col_end = kScreenCols);
  void fill(int row, int col, int height, int width, char32_t ch, uint8_t a);
  void box(int row, int col, int height, int width, uint8_t a);
  // The UTF-8 text of `len` cells from (row, col): a wide character once, its
  // marks after it. For tests and diagnostics.
  std::string cells_text(int row, int col, int len) const;
  std::string row_text(int row) const { return cells_text(row, 0, kScreenCols); }
  bool operator==(const Screen& o) const { return cells_ == o.cells_; }
  // Row `row` of two screens that both have it.
  bool same_row(const Screen& o, int row) const {
    static_assert(std::has_unique_object_representations_v<Cell>);
    const std::size_t at = static_cast<std::size_t>(row) * kScreenCols;
    return std::memcmp(&cells_[at], &o.cells_[at], kScreenCols * sizeof(Cell)) == 0;
  }
  void copy_row(const Screen& from, int row) {
    const auto at = from.cells_.begin() + row * kScreenCols;
    std::copy(at, at + kScreenCols, cells_.begin() + row * kScreenCols);
  }

 private:
  class Writer;
  static std::size_t cell_count(int rows) {
    return static_cast<std::size_t>(rows < 1 ? 1 : rows) * kScreenCols;
  }
  Cell& cell(int row, int col) { return cells_[static_cast<std::size_t>(row * kScreenCols + col)]; }
  // A cell written as two words: a Cell built and copied as such goes
  // through the stack, and the copy waits for the bytes to land there.
  static void set(Cell& to, char32_t ch, uint8_t a) {
    const Cell c{ch, a};
    uint64_t words[2];
    static_assert(sizeof c == sizeof words);
    std::memcpy(words, &c, sizeof words);
    std::memcpy(&to, words, sizeof words);
  }
  // Whether the cell is a half of a wide character.
  bool in_pair(int row, int col) const {
    return at(row, col).ch == glyph::kWideTail ||
           (col + 1 < kScreenCols && at(row, col + 1).ch == glyph::kWideTail);
  }
  // Before the cell is written: blanks the other half of a wide character
  // that the cell belongs to.
  void unpair(int row, int col);
  int rows_;
  uint64_t drawn_rows_ = ~uint64_t{0};
  std::vector<Cell> cells_;
};

// The 18 screen-wide colour entries; each holds a colour number 0-15.
namespace scheme {
constexpr int kAccessKey = 0;     // foreground of access-key letters
constexpr int kActiveBorder = 1;  // background of the active form's border
constexpr int kDesktopBg = 2;     // screen outside every form
constexpr int kDesktopFg = 3;
constexpr int kScrollBg = 4;  // scroll bar track
constexpr int kScrollFg = 5;
constexpr int kThumbBg = 6;  // scroll bar thumb and arrows
constexpr int kThumbFg = 7;
constexpr int kButtonFg = 8;  // command-button captions
constexpr int kDisabledFg = 9;
constexpr int kFocusBg = 10;  // the focused entry or caption
constexpr int kFocusFg = 11;
constexpr int kSelectBg = 12;  // a selected list entry without the focus
constexpr int kSelectFg = 13;
constexpr int kMessageBg = 14;  // message boxes
constexpr int kMessageFg = 15;
constexpr int kTitleBg = 16;  // the active form's title bar
constexpr int kTitleFg = 17;
constexpr int kEntries = 18;
}  // namespace scheme

struct Scheme {
  std::array<uint8_t, scheme::kEntries> entry{15, 7, 0,  7, 3,  0, 0, 7, 0,
                                              8,  1, 15, 8, 15, 7, 0, 0, 15};
};

}  // namespace cells
