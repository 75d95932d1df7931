/*
 * Builds the ncurses form of a cell. The constructor fixes the colour mode and what pair 0 means;
 * cell() then combines the colours from cell_colours with the text from cell_text, defining pairs
 * through pair_for on first use.
 */
#include "term/curses_cells.h"

#include "term/cell_style.h"

namespace term {

CursesCells::CursesCells(const Profile& profile, bool writer) : profile_(profile) {
  const bool started = profile_.colours != ColourMode::Mono && has_colors() && start_color() == OK;
  // COLORS and COLOR_PAIRS are set by start_color, so they are read only after it; when colour did
  // not start, the result is Mono whatever they hold.
  colours_ = usable_colours(profile_.colours, started, COLORS, COLOR_PAIRS);
  pairs_ = ColourPairs(colours_, COLOR_PAIRS, writer);
  if (pairs_.grey_on_black()) {
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  } else if (colours_ != ColourMode::Mono) {
    // Pair 0 is then the terminal's own colours, which ncurses restores
    // more cheaply at the end of every update.
    use_default_colors();
  }
}

short CursesCells::pair_for(int fg, int bg) {
  bool fresh = false;
  const short p = pairs_.get(fg, bg, &fresh);
  // A pair is defined once, before the first cell that uses it; later calls reuse its number.
  if (fresh) init_pair(p, static_cast<short>(fg), static_cast<short>(bg));
  return p;
}

cchar_t CursesCells::cell(const cells::Cell& c, bool wide) {
  const CellColours colours = cell_colours(c.attr, colours_);
  attr_t attrs = (colours.bold ? A_BOLD : A_NORMAL) | (colours.reverse ? A_REVERSE : A_NORMAL);
  // Mono leaves fg at -1, which would index outside the pair table.
  const short pair = colours.fg < 0 ? 0 : pair_for(colours.fg, colours.bg);
  const CellText t = cell_text(profile_, c, wide);
  cchar_t cell;
  wchar_t text[CCHARW_MAX + 1] = {};
  switch (t.kind) {
    case CellText::Kind::WideLine: {
      attr_t acs_attrs;
      short ignored;
      getcchar(NCURSES_WACS(t.acs), text, &acs_attrs, &ignored, nullptr);
      // Only the line-set bit is taken from the glyph; its other attributes and its pair are
      // dropped for the cell's own.
      attrs |= acs_attrs & A_ALTCHARSET;
      break;
    }
    case CellText::Kind::LineSet:
      text[0] = static_cast<wchar_t>(NCURSES_ACS(t.acs) & A_CHARTEXT);
      attrs |= A_ALTCHARSET;
      break;
    case CellText::Kind::Text:
      // Marks beyond CCHARW_MAX are dropped, keeping the final zero that setcchar needs.
      for (std::size_t i = 0; i < t.text.size() && i < CCHARW_MAX; ++i)
        text[i] = static_cast<wchar_t>(t.text[i]);
      break;
  }
  setcchar(&cell, text, attrs, pair, nullptr);
  return cell;
}

}  // namespace term
