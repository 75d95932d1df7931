#pragma once
// How a cell of the screen goes out where ncurses draws it: its colours as
// the terminal numbers them, with the fallbacks for eight colours and none,
// and the character, line-set letter or stand-in it is shown as.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "forms/cells/screen.h"
#include "forms/term/probe.h"

namespace forms {

// The colours and attributes of one cell. fg and bg are ANSI colour indexes
// (0-15), -1 on a terminal that shows no colour.
struct CellColours {
  int fg = -1, bg = -1;
  bool bold = false;
  bool reverse = false;
  bool operator==(const CellColours& o) const {
    return fg == o.fg && bg == o.bg && bold == o.bold && reverse == o.reverse;
  }
};

// The screen's attribute byte names the sixteen DOS colours (1 blue, 4 red);
// ANSI terminals number the same hues the other way round. On eight colours
// a bright foreground is bold and a bright background dark; without colour,
// dark backgrounds are reversed so that they still stand out.
CellColours cell_colours(uint8_t attr, ColourMode mode);

// The colours ncurses can give for the probe's choice, on a terminal with
// `colors` colours and `pairs` colour pairs (has_colors: colour could start).
ColourMode usable_colours(ColourMode wanted, bool has_colors, int colors, int pairs);

// The colour pairs of a terminal with `pairs` of them, handed out in the
// order they are first asked for. Pair 0 is the terminal's own colours, or
// light grey on black where the terminal has no pair to spare (and ncurses
// does not leave the colours to a frame writer).
class ColourPairs {
 public:
  ColourPairs(ColourMode mode, int pairs, bool writer);
  // Pair 0 stands for light grey on black.
  bool grey_on_black() const { return pair0_; }
  // The pair for ANSI colours fg on bg; `fresh` is set when the pair is new
  // and must be made. 0 once the pairs run out.
  short get(int fg, int bg, bool* fresh);

 private:
  int stride_, pairs_;
  bool pair0_;
  int next_ = 1;
  std::array<short, 256> pair_;
};

// What a cell is shown as.
struct CellText {
  enum class Kind {
    Text,      // `text`: the character and the combining marks that go with it
    LineSet,   // the terminal's line-set character for `acs`
    WideLine,  // the line glyph for `acs` from ncurses' wide line set
  } kind = Kind::Text;
  char acs = 0;
  std::u32string text;
};

// `wide`: the cell is the left half of a character two cells wide.
CellText cell_text(const Profile& p, const Cell& c, bool wide);

// One cell to send: the character two cells wide at (row, col) with `wide`.
struct CellWrite {
  int row, col;
  bool wide;
  bool operator==(const CellWrite& o) const {
    return row == o.row && col == o.col && wide == o.wide;
  }
};

// The cells of `now` that differ from `shown` (every one with `all`), over
// its first `rows` rows. A wide character goes out whole from its left cell
// when either half changed; one that cannot be shown wide goes out as two
// cells of its own.
std::vector<CellWrite> cells_to_write(const Screen& now, const Screen& shown, bool all, int rows,
                                      bool utf8);

}  // namespace forms
