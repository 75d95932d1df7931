#pragma once
// How a cell of the screen goes out where ncurses draws it: the character,
// line-set letter or stand-in it is shown as (its colours: colours.h).
#include <string>
#include <vector>

#include "cells/screen.h"
#include "term/colours.h"
#include "term/probe.h"

namespace term {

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
CellText cell_text(const Profile& p, const cells::Cell& c, bool wide);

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
std::vector<CellWrite> cells_to_write(const cells::Screen& now, const cells::Screen& shown,
                                      bool all, int rows, const cells::TextLocale& locale);

}  // namespace term
