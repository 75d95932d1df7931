/*
 * Compares screen snapshots, turns emulator colours into plain ints and writes code points as
 * UTF-8. The comparisons build on one another: same_screen asks changed_cells, which asks
 * same_look about each pair of cells. line_set runs an Emulator of its own once and then hands out
 * the same table.
 */
#include "bench/screen_model.h"

namespace bench {

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

void append_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+2500 comes out as E2 94 80: the top 4 bits, then two groups of 6.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// ============================================================== screen model

bool is_blank(const Cell& c) {
  return c.ch[0] == 0 || (c.ch[0] == ' ' && c.ch[1] == 0);
}

bool same_look(const Cell& a, const Cell& b) {
  const bool ba = is_blank(a), bb = is_blank(b);
  // The two defaults have different codes, so a reversed blank in default colours (-1) differs
  // from a plain one (-2).
  if (ba != bb || a.pen.shown_bg() != b.pen.shown_bg() || a.pen.underline != b.pen.underline ||
      a.pen.strike != b.pen.strike)
    return false;
  if (ba) return true;
  return a.ch == b.ch && a.width == b.width && a.pen.shown_fg() == b.pen.shown_fg() &&
         a.pen.bold == b.pen.bold && a.pen.italic == b.pen.italic && a.pen.blink == b.pen.blink;
}

int changed_cells(const Snap& a, const Snap& b) {
  int n = 0;
  for (std::size_t i = 0; i < a.cells.size(); ++i) n += !same_look(a.cells[i], b.cells[i]);
  return n;
}

bool same_screen(const Snap& a, const Snap& b) {
  return changed_cells(a, b) == 0 && a.row == b.row && a.col == b.col &&
         a.cursor_visible == b.cursor_visible;
}

int colour_code(const VTermColor& c, bool fg) {
  // Tested first, because a default colour in libvterm also carries an index or RGB type.
  if (fg && VTERM_COLOR_IS_DEFAULT_FG(&c)) return kDefaultFg;
  if (!fg && VTERM_COLOR_IS_DEFAULT_BG(&c)) return kDefaultBg;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  // Bit 24 keeps RGB black (0x1000000) apart from index 0.
  return 0x1000000 | (c.rgb.red << 16) | (c.rgb.green << 8) | c.rgb.blue;
}

const std::map<uint32_t, char>& line_set() {
  static const std::map<uint32_t, char> table = [] {
    std::map<uint32_t, char> t;
    Emulator e;
    std::string in = "\x1b(0";
    for (int b = 0x5F; b <= 0x7E; ++b) in += static_cast<char>(b);
    // The 32 bytes land in columns 0 to 31 of row 0, so byte b is read back at b - 0x5F: 'q'
    // (0x71) at column 18.
    e.feed(in + "\x1b(B");
    const Snap s = e.snap();
    for (int b = 0x5F; b <= 0x7E; ++b) {
      const uint32_t u = s.at(0, b - 0x5F).ch[0];
      if (u >= 0x80) t[u] = static_cast<char>(b);
    }
    return t;
  }();
  return table;
}

}  // namespace bench
