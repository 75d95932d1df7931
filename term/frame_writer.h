#pragma once
// Brings an ANSI (xterm-style) terminal from the frame it shows to the next
// one in as few bytes as it can: only the changed cells, the cheapest cursor
// move to each, colours only where they change and left set between frames,
// runs of one character as a repeat, blanks as an erase, line characters from
// the terminal's line-drawing set where that set is trusted. A character two
// cells wide goes out whole from its left cell, its combining marks right
// after it.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "cells/screen.h"

namespace term {

// What the terminal offers, as its own bytes: the capability probe builds
// them from terminfo. An empty table or string is something the terminal
// does not have.
struct FrameCaps {
  // The cursor to a cell; every cell of the terminal has one. Asked at
  // each move the writer weighs.
  std::function<std::string(int row, int col)> cup;
  std::vector<std::string> hpa;       // to column [col] on the same row
  std::vector<std::string> cuf, cub;  // [n]: n columns right or left (n >= 1)
  std::vector<std::string> cud, cuu;  // [n]: n rows down or up (n >= 1)
  std::string cr;                     // to column 0
  std::vector<std::string> ech;       // [n]: erase n characters
  std::vector<std::string> rep;       // [n]: after a character, n more of it
  std::string el;                     // erase to the end of the line
  std::string ed;                     // erase to the end of the screen
  std::string clear;                  // clear the screen, the cursor at the top left
  std::string sgr0;                   // every attribute off
  bool bce = false;                   // erasing paints the current background
  std::string smacs, rmacs;           // into and out of the line-drawing set
  std::string enacs;                  // makes the line set ready to go into
  // The SGR parameters of each colour, such as "30" or "97" and "47" or "104".
  std::array<std::string, 16> fg, bg;
  // The foregrounds drawn bold (bright on a terminal of eight colours), and
  // the SGR parameters that turn bold on and off.
  std::array<bool, 16> fg_bold{};
  std::string bold_on, bold_off;
};

// How one character goes out: its bytes, whether they are meant for the
// line-drawing set, and the cells the terminal advances over them: 2 for a
// wide character, 0 for a combining mark that joins the character before it.
struct GlyphBytes {
  std::string bytes;
  bool line_set = false;
  std::string plain;  // for a line-set glyph: its bytes outside the set, if any
  int width = 1;
};

class FrameWriter {
 public:
  FrameWriter(FrameCaps caps, std::function<GlyphBytes(char32_t)> glyph);

  // The terminal's contents, colours and cursor are no longer known: the next
  // frame starts by clearing the screen.
  void invalidate() { known_ = false; }
  // The terminal's own size. On a larger one the screen sits at its top-left
  // corner, and erases that would paint past the screen's cells are not used.
  void set_terminal_size(int rows, int cols) {
    term_rows_ = rows;
    full_width_ = cols == cells::kScreenCols;
  }
  // The bytes from the last frame to this one; the cursor ends at (row, col).
  std::string frame(const cells::Screen& screen, int cursor_row, int cursor_col);

 private:
  // Eight bytes a cell: the few cells with combining marks keep them in
  // marks_.
  struct Shown {
    char32_t ch = 0;  // 0: unknown
    uint8_t attr = 0;
    bool marked = false;
  };
  // Records the cell as shown at (row, col).
  void show(int row, int col, const cells::Cell& c);
  void show_blank(int row, int col, uint8_t attr) { show(row, col, cells::Cell{U' ', attr, {}}); }
  bool same(int row, int col, const cells::Cell& c) const;
  void clear(const cells::Screen& screen);
  // The screen has gained or lost rows since the last frame: rows it lost are
  // erased, rows it gained are unknown.
  void fit_rows(const cells::Screen& screen);
  void set_pen(uint8_t attr);
  std::string move_seq(int row, int col);
  void move_to(int row, int col);
  void put(const GlyphBytes& g);
  GlyphBytes choose(const cells::Screen& screen, int row, int col);
  int write_chars(const cells::Screen& screen, int row, int col);
  int write_blanks(const cells::Screen& screen, int row, int col);
  const Shown& shown(int row, int col) const {
    return shown_[static_cast<std::size_t>(row * cells::kScreenCols + col)];
  }

  FrameCaps caps_;
  std::function<GlyphBytes(char32_t)> glyph_;
  std::vector<Shown> shown_;
  std::unordered_map<int, std::array<char32_t, 2>> marks_;  // by cell index
  int rows_shown_ = cells::kScreenRows;  // the rows of the screen that shown_ holds
  bool known_ = false;
  int term_rows_ = cells::kScreenRows;  // with 80 columns and as many rows as the screen, a
                                        // clear may paint all of the terminal
  bool full_width_ = true;              // 80 columns: an erase to the end of a line stays inside
  int pen_ = -1;                        // the attribute the terminal draws with; -1 unknown
  int row_ = -1;                        // the cursor; -1 unknown
  int col_ = -1;                        // -1 also after the last column, where a wrap may wait
  bool line_set_ = false;
  std::string out_;
};

}  // namespace term
