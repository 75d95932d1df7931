#include "term/cell_style.h"

namespace term {

using cells::Cell;
using cells::kScreenCols;
using cells::Screen;
using cells::TextLocale;
namespace glyph = cells::glyph;

CellText cell_text(const Profile& p, const Cell& c, bool wide) {
  CellText t;
  if (const Glyph* g = find_glyph(c.ch)) {
    const bool has_acs = p.acs[static_cast<unsigned char>(g->acs)] != 0;
    if (g->line && (p.locale.is_utf8() || has_acs)) {
      // Unicode, or the terminal's line set where the locale or the terminal
      // needs that: ncurses' wide line set chooses.
      t.kind = CellText::Kind::WideLine;
      t.acs = g->acs;
    } else if (p.locale.is_utf8() && !g->line) {
      t.text = c.ch;
    } else if (has_acs) {
      t.kind = CellText::Kind::LineSet;
      t.acs = g->acs;
    } else {
      t.text = static_cast<char32_t>(static_cast<unsigned char>(g->ascii));
    }
    return t;
  }
  // A character of any other width would shift the rest of the row. A two-column character sent
  // with `wide` false measures 2, not 1, and so becomes '?'.
  if (shown_width(c.ch, p.locale) != (wide ? 2 : 1)) {
    t.text.push_back(U'?');
    return t;
  }
  t.text = c.ch;
  // The marks join it where the locale can show them.
  for (char32_t m : c.mark)
    if (m != 0 && shown_width(m, p.locale) == 0) t.text += m;
  return t;
}

std::vector<CellWrite> cells_to_write(const Screen& now, const Screen& shown, bool all, int rows,
                                      const TextLocale& locale) {
  std::vector<CellWrite> out;
  for (int r = 0; r < now.rows() && r < shown.rows() && r < rows; ++r) {
    for (int c = 0; c < kScreenCols; ++c) {
      const Cell& cell = now.at(r, c);
      const bool pair = c + 1 < kScreenCols && now.at(r, c + 1).ch == glyph::kWideTail;
      const bool wide = pair && shown_width(cell.ch, locale) == 2;
      // Both halves are compared, so a change in the tail alone still resends the pair from its
      // left cell.
      const bool same = cell == shown.at(r, c) && (!pair || now.at(r, c + 1) == shown.at(r, c + 1));
      if (all || !same) {
        out.push_back({r, c, wide});
        if (pair && !wide) out.push_back({r, c + 1, false});
      }
      // The tail was handled with its left cell and must not start a write of its own.
      if (pair) ++c;
    }
  }
  return out;
}

}  // namespace term
