/*
 * Works out what ncurses should draw without calling it: colours, pair numbers, characters and the
 * list of changed cells. usable_colours settles a mode, and the colours cell_colours gives under
 * it index the table in ColourPairs, so both need the same mode. cells_to_write supplies the
 * `wide` flag that cell_text expects. Only ColourPairs keeps state between calls.
 */
#include "forms/term/cell_style.h"

namespace forms {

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
      // Only the low three bits are remapped; bit 3, brightness, carries over: DOS 12 becomes 1 +
      // 8 = 9.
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
  // Every foreground on every background takes 16 * 16 = 256 pairs; with 16 colours but only 64
  // pairs the result is Eight.
  if (wanted == ColourMode::Sixteen && colors >= 16 && pairs >= 256) return ColourMode::Sixteen;
  if (colors >= 8 && pairs >= 64) return ColourMode::Eight;
  return ColourMode::Mono;
}

// Numbering starts at 1, so 64 pairs leave 63 for the 64 combinations of eight colours; grey on
// black then takes pair 0.
ColourPairs::ColourPairs(ColourMode mode, int pairs, bool writer)
    : stride_(mode == ColourMode::Sixteen ? 16 : 8),
      pairs_(pairs),
      pair0_(mode != ColourMode::Mono && pairs <= stride_ * stride_ && !writer) {
  pair_.fill(-1);
}

short ColourPairs::get(int fg, int bg, bool* fresh) {
  *fresh = false;
  if (pair0_ && fg == 7 && bg == 0) return 0;
  // The stride must exceed every fg: with 8, fg 15 on bg 0 would share slot 15 with fg 7 on bg 1.
  // The -1 of Mono would fall outside the array.
  short& p = pair_[static_cast<std::size_t>(bg * stride_ + fg)];
  if (p < 0) {
    // The slot stays -1 and `fresh` false, so the caller makes no pair; pairs handed out earlier
    // still work.
    if (next_ >= pairs_) return 0;
    p = static_cast<short>(next_++);
    *fresh = true;
  }
  return p;
}

CellText cell_text(const Profile& p, const Cell& c, bool wide) {
  CellText t;
  if (const Glyph* g = find_glyph(c.ch)) {
    const bool has_acs = p.acs[static_cast<unsigned char>(g->acs)] != 0;
    if (g->line && (p.utf8 || has_acs)) {
      // Unicode, or the terminal's line set where the locale or the terminal
      // needs that: ncurses' wide line set chooses.
      t.kind = CellText::Kind::WideLine;
      t.acs = g->acs;
    } else if (p.utf8 && !g->line) {
      t.text = c.ch;
    } else if (has_acs) {
      t.kind = CellText::Kind::LineSet;
      t.acs = g->acs;
    } else {
      t.text = static_cast<char32_t>(static_cast<unsigned char>(g->ascii));
    }
    return t;
  }
  // A width other than the cells reserved would shift the rest of the row, so `?` holds the place,
  // without marks.
  if (shown_width(c.ch, p.utf8) != (wide ? 2 : 1)) {
    t.text.push_back(U'?');
    return t;
  }
  t.text = c.ch;
  // The marks join it where the locale can show them.
  for (char32_t m : c.mark)
    if (m != 0 && shown_width(m, p.utf8) == 0) t.text += m;
  return t;
}

std::vector<CellWrite> cells_to_write(const Screen& now, const Screen& shown, bool all, int rows,
                                      bool utf8) {
  std::vector<CellWrite> out;
  // Rows missing from `shown` are skipped even with `all`.
  for (int r = 0; r < now.rows() && r < shown.rows() && r < rows; ++r) {
    for (int c = 0; c < kScreenCols; ++c) {
      const Cell& cell = now.at(r, c);
      const bool pair = c + 1 < kScreenCols && now.at(r, c + 1).ch == glyph::kWideTail;
      const bool wide = pair && shown_width(cell.ch, utf8) == 2;
      const bool same = cell == shown.at(r, c) && (!pair || now.at(r, c + 1) == shown.at(r, c + 1));
      if (all || !same) {
        out.push_back({r, c, wide});
        if (pair && !wide) out.push_back({r, c + 1, false});
      }
      // The right half is already dealt with; visiting it again would write over the wide
      // character.
      if (pair) ++c;
    }
  }
  return out;
}

}  // namespace forms
