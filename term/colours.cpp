/*
 * Turns DOS attribute bytes into terminal colours and numbers the colour pairs. usable_colours
 * settles the mode first, since cell_colours and the table in ColourPairs both depend on it.
 */
#include "term/colours.h"

namespace term {

using cells::attr_bg;
using cells::attr_fg;

namespace {

// The ANSI index of each DOS colour number.
constexpr int kAnsiOfDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Backgrounds that stand out when reversed on a monochrome terminal.
bool dark_background(int bg) {
  return bg == 0 || bg == 1 || bg == 4 || bg == 5 || bg == 6 || bg == 8;
}

}  // namespace

CellColours cell_colours(uint8_t attr, ColourMode mode) {
  const int fg = attr_fg(attr), bg = attr_bg(attr);
  CellColours c;
  switch (mode) {
    case ColourMode::Sixteen:
      // The low three bits pick the hue and bit 8 keeps the brightness: DOS 9 gives 4 + 8 = 12.
      c.fg = kAnsiOfDos[fg & 7] + (fg & 8);
      c.bg = kAnsiOfDos[bg & 7] + (bg & 8);
      break;
    case ColourMode::Eight:
      c.fg = kAnsiOfDos[fg & 7];
      c.bg = kAnsiOfDos[bg & 7];
      c.bold = fg >= 8;
      break;
    case ColourMode::Mono:
      c.reverse = dark_background(bg);
      c.bold = fg >= 8;
      break;
  }
  return c;
}

ColourMode usable_colours(ColourMode wanted, bool has_colors, int colors, int pairs) {
  if (wanted == ColourMode::Mono || !has_colors) return ColourMode::Mono;
  // Every combination needs a pair: 16 * 16 = 256 here, 8 * 8 = 64 below.
  if (wanted == ColourMode::Sixteen && colors >= 16 && pairs >= 256) return ColourMode::Sixteen;
  if (colors >= 8 && pairs >= 64) return ColourMode::Eight;
  return ColourMode::Mono;
}

// With 64 pairs in eight colours, keeping pair 0 aside would leave 63 for 64 combinations, so pair
// 0 has to serve as one of them.
ColourPairs::ColourPairs(ColourMode mode, int pairs, bool writer)
    : stride_(mode == ColourMode::Sixteen ? 16 : 8),
      pairs_(pairs),
      pair0_(mode != ColourMode::Mono && pairs <= stride_ * stride_ && !writer) {
  pair_.fill(-1);
}

short ColourPairs::get(int fg, int bg, bool* fresh) {
  *fresh = false;
  if (pair0_ && fg == 7 && bg == 0) return 0;
  // Both colours must be below the stride; 15 on 15 gives index 255, the last slot.
  short& p = pair_[static_cast<std::size_t>(bg * stride_ + fg)];
  if (p < 0) {
    // The slot stays -1 when pairs run out, and `fresh` stays false, so no pair is made.
    if (next_ >= pairs_) return 0;
    p = static_cast<short>(next_++);
    *fresh = true;
  }
  return p;
}

}  // namespace term
