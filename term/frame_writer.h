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
  // The printable ASCII characters that the line set shows as themselves:
  // text of them goes out without leaving the set.
  std::array<bool, 128> line_set_keeps{};
  // The SGR parameters of each colour, such as "30" or "97" and "47" or "104";
  // empty on a terminal without colours.
  std::array<std::string, 16> fg, bg;
  // The foregrounds drawn bold (bright on a terminal of eight colours or
  // none), and the SGR parameters that turn bold on and off (empty: only a
  // reset does).
  std::array<bool, 16> fg_bold{};
  std::string bold_on, bold_off;
  // Without colours: the backgrounds shown in reverse video, and the SGR
  // parameters that turn it on and off.
  std::array<bool, 16> bg_reverse{};
  std::string reverse_on, reverse_off;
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
  // `told`: the terminal said its size; a guessed one may be wider than it
  // says, and a character after the last column would not wrap.
  void set_terminal_size(int rows, int cols, bool told = true) {
    term_rows_ = rows;
    full_width_ = cols == cells::kScreenCols;
    wraps_ = full_width_ && told;
  }
  // The bytes from the last frame to this one; the cursor ends at (row, col).
  // Only the rows with their bit set in `changed` can differ from the last
  // frame (all of them after a clear).
  std::string frame(const cells::Screen& screen, int cursor_row, int cursor_col,
                    uint64_t changed = ~uint64_t{0});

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
  void show_blank(int row, int col, uint8_t attr) { show(row, col, cells::Cell{U' ', attr}); }
  // Exact, blanks too: what reads the screen back may look at a blank's
  // foreground.
  bool same(int row, int col, const cells::Cell& c) const {
    const Shown& s = shown(row, col);
    if (s.ch != c.ch || look_[s.attr] != look_[c.attr] || s.marked != (c.mark[0] != 0))
      return false;
    return !s.marked || marks_.at(row * cells::kScreenCols + col) == c.mark;
  }
  void clear(const cells::Screen& screen);
  // The screen has gained or lost rows since the last frame: rows it lost are
  // erased, rows it gained are unknown.
  void fit_rows(const cells::Screen& screen);
  void set_pen(uint8_t attr);
  bool same_pen(uint8_t attr) const {
    return pen_ >= 0 && look_[static_cast<std::size_t>(pen_)] == look_[attr];
  }
  std::string move_seq(int row, int col);
  // `printing`: a character is written next, with the pen and set as they
  // are, so a wrap waiting after the last column takes it to the next row.
  void move_to(int row, int col, bool printing = false);
  bool wraps_to(int row, int col) const { return wrap_ && row == row_ + 1 && col == 0; }
  // Whether the glyph goes out in the line set as the set stands.
  bool in_set(const GlyphBytes& g, bool marked) const;
  void put(const GlyphBytes& g, bool marked = false);
  const GlyphBytes& glyph(char32_t ch);
  GlyphBytes choose(const cells::Screen& screen, int row, int col);
  int write_chars(const cells::Screen& screen, int row, int col);
  int write_blanks(const cells::Screen& screen, int row, int col);
  const Shown& shown(int row, int col) const {
    return shown_[static_cast<std::size_t>(row * cells::kScreenCols + col)];
  }

  FrameCaps caps_;
  std::function<GlyphBytes(char32_t)> glyph_;
  std::unordered_map<char32_t, GlyphBytes> glyphs_;  // what glyph_ gave
  // Each attribute's look: itself where there are colours; without them the
  // first attribute with the same bold and reverse video, and `plain_` the
  // one with neither, what a reset and a clear leave.
  std::array<uint8_t, 256> look_{};
  int plain_ = -1;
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
  bool wrap_ = false;                   // a character went into the last column: the next one wraps
  bool wraps_ = true;                   // the terminal is known to be 80 columns wide
  bool line_set_ = false;
  uint64_t changed_ = ~uint64_t{0};  // the rows this frame may change
  std::string out_;
};

}  // namespace term
