#pragma once
// A cell's colours as the terminal numbers them, with the fallbacks for
// eight colours and none, and the colour pairs ncurses draws them with.
#include <array>
#include <cstdint>

#include "cells/screen.h"

namespace term {

enum class ColourMode { Mono, Eight, Sixteen };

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

}  // namespace term
