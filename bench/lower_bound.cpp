#include "bench/lower_bound.h"

#include <algorithm>

namespace bench {

// ============================================================== the lower bound
//
// The greedy encoder above follows the same plan as the panel's frame writer,
// so a ratio of 1.00 against it means "as good as our own plan", not "the
// least possible". The bound below is an independent floor: what any byte
// stream that writes the changed cells must spend, counted without choosing
// an order or a plan:
//
// - cells: a changed character costs its bytes (1 for ASCII or a line
//   character, else its UTF-8), a row of the same character at most its
//   bytes plus 3 (the shortest REP); a span of one blank look that holds
//   changed blanks costs min(its length from the first changed cell to the
//   last, 3), since a space is one byte and every erase at least 3;
// - moves: each run of changed cells must be entered, from the first cursor
//   or from where another run ended, at 0 bytes when the cursor is already
//   there, else the fewest one-byte controls that get there (CR, LF, BS, HT,
//   or writing a cell again), and never more than 3 (the shortest escape
//   sequence); the same for the cursor's place at the end;
// - colours: every look the changed cells need and the first pen lacks costs
//   its shortest SGR from the nearest other pen in use (reset or change);
// - the cursor shown or hidden: 6 bytes when that changes;
// - a clear: the same count from a screen erased in one colour from the start
//   of some row down (ESC[J, 3 bytes, the move there free) when that is lower.
// Erasing cells that stay the same and drawing them again is left out; none of
// the measured programs gains by it, and the replay check of the greedy
// encoder keeps the bound at or under it (see --self-test).

namespace {

// The parameters' length of the shortest SGR from a to b: the change alone, or
// a reset (an empty first parameter) with all that b needs.
int colour_param_length(int v, bool fg) {
  if (v == kDefaultFg || v == kDefaultBg) return 2;
  if (v & 0x1000000) {
    auto digits = [](int x) { return x >= 100 ? 3 : x >= 10 ? 2 : 1; };
    return 5 + digits((v >> 16) & 255) + digits((v >> 8) & 255) + digits(v & 255) + 2;
  }
  if (v < 8) return 2;
  if (v < 16) return fg ? 2 : 3;  // 90-97, 100-107
  return 5 + (v >= 100 ? 3 : v >= 10 ? 2 : 1);
}

}  // namespace

int sgr_floor(const Pen& a, const Pen& b) {
  if (a == b) return 0;
  int diff = 0, n = 0;
  auto add = [&diff, &n](int len) { diff += len, ++n; };
  if (a.bold != b.bold) add(b.bold ? 1 : 2);
  if (a.italic != b.italic) add(b.italic ? 1 : 2);
  if (a.underline != b.underline) add(b.underline == 0 ? 2 : b.underline == 1 ? 1 : 3);
  if (a.blink != b.blink) add(b.blink ? 1 : 2);
  if (a.reverse != b.reverse) add(b.reverse ? 1 : 2);
  if (a.strike != b.strike) add(b.strike ? 1 : 2);
  if (a.fg != b.fg) add(colour_param_length(b.fg, true));
  if (a.bg != b.bg) add(colour_param_length(b.bg, false));
  const int step = 3 + diff + n - 1;                                  // ESC [ p;p m
  int reset = 3;                                                      // ESC [ m, or ESC [ ; p;p m
  reset += 2 * (b.bold + b.italic + b.blink + b.reverse + b.strike);  // ";1" each
  if (b.underline) reset += 1 + (b.underline == 1 ? 1 : 3);
  if (b.fg != kDefaultFg) reset += 1 + colour_param_length(b.fg, true);
  if (b.bg != kDefaultBg) reset += 1 + colour_param_length(b.bg, false);
  return std::min(step, reset);
}

namespace {

// What a changed cell needs of the pen that writes it.
struct Look {
  bool blank;
  int fg, bg;  // as shown; fg unused for a blank
  bool bold, italic, blink, strike;
  int underline;
  bool operator==(const Look& o) const {
    return blank == o.blank && bg == o.bg && underline == o.underline && strike == o.strike &&
           (blank || (fg == o.fg && bold == o.bold && italic == o.italic && blink == o.blink));
  }
};

Look look_of(const Cell& c) {
  return Look{is_blank(c),  c.pen.shown_fg(), c.pen.shown_bg(), c.pen.bold,
              c.pen.italic, c.pen.blink,      c.pen.strike,     c.pen.underline};
}

bool pen_shows(const Pen& p, const Look& l) {
  if (p.shown_bg() != l.bg || p.underline != l.underline || p.strike != l.strike) return false;
  return l.blank ||
         (p.shown_fg() == l.fg && p.bold == l.bold && p.italic == l.italic && p.blink == l.blink);
}

// The fewest bytes of SGR that take `from` to some pen that shows `l`.
int sgr_to_look(const Pen& from, const Look& l) {
  if (pen_shows(from, l)) return 0;
  int best = 1 << 20;
  for (bool rev : {false, true}) {
    const int fg = rev ? l.bg : l.fg, bg = rev ? l.fg : l.bg;
    // No SGR paints those; a blank's foreground does not matter.
    if ((fg == kDefaultBg && (rev || !l.blank)) || (bg == kDefaultFg && (!rev || !l.blank)))
      continue;
    Pen fresh;
    fresh.reverse = rev;
    fresh.underline = l.underline;
    fresh.strike = l.strike;
    Pen kept = from;
    kept.reverse = rev;
    kept.underline = l.underline;
    kept.strike = l.strike;
    if (l.blank) {
      // Only the shown background matters: keep or drop the rest.
      (rev ? fresh.fg : fresh.bg) = l.bg;
      (rev ? kept.fg : kept.bg) = l.bg;
    } else {
      for (Pen* p : {&fresh, &kept}) {
        p->fg = fg;
        p->bg = bg;
        p->bold = l.bold;
        p->italic = l.italic;
        p->blink = l.blink;
      }
    }
    if (pen_shows(fresh, l)) best = std::min(best, sgr_floor(from, fresh));
    if (pen_shows(kept, l)) best = std::min(best, sgr_floor(from, kept));
  }
  return best;
}

// Places the next character can go: (row, col), col kCols after the last
// column (a wrap pending).
struct Spot {
  int r, c;
};

// The fewest bytes of moves to each spot from the places the cursor can be
// left (where a run ended, the first cursor), in up to two one-byte controls,
// else 3 (any escape sequence). A run cannot be entered from its own end, so
// the nearest place of another source is kept as well.
class Reach {
 public:
  static constexpr int kSpots = kRows * (kCols + 1);
  // Marks what `s` reaches; `source` is the run it belongs to, -1 for none.
  void mark(Spot s, int source) {
    put(s, 0, source);
    Spot one[5], two[5];
    const int n1 = steps(s, one);
    for (int i = 0; i < n1; ++i) {
      put(one[i], 1, source);
      const int n2 = steps(one[i], two);
      for (int k = 0; k < n2; ++k) put(two[k], 2, source);
    }
  }
  // From any source but `run`.
  int to(Spot s, int run) const {
    const std::size_t i = index(s.r, s.c);
    return best_source_[i] == run && run >= 0 ? second_[i] : best_[i];
  }

 private:
  static std::size_t index(int r, int c) { return static_cast<std::size_t>(r * (kCols + 1) + c); }
  void put_at(std::size_t i, int d, int source) {
    if (source == best_source_[i]) {
      best_[i] = std::min(best_[i], d);
    } else if (d < best_[i]) {
      second_[i] = best_[i];
      best_[i] = d;
      best_source_[i] = source;
    } else {
      second_[i] = std::min(second_[i], d);
    }
  }
  void put(Spot p, int d, int source) {
    put_at(index(p.r, p.c), d, source);
    // A pending wrap also stands where the next row begins, and the terminal
    // reports it in the last column.
    if (p.c == kCols && p.r + 1 < kRows) put_at(index(p.r + 1, 0), d, source);
    if (p.c == kCols) put_at(index(p.r, kCols - 1), d, source);
  }
  static int steps(Spot p, Spot* out) {
    int n = 0;
    if (p.c == kCols) {  // a pending wrap: a character goes to the next row; BS, CR stay
      if (p.r + 1 < kRows) out[n++] = {p.r + 1, 1}, out[n++] = {p.r + 1, kCols - 1};
      out[n++] = {p.r, 0};
      out[n++] = {p.r, kCols - 2};
      return n;
    }
    out[n++] = {p.r, p.c + 1};                                 // a cell written again
    out[n++] = {p.r, 0};                                       // CR
    if (p.c > 0) out[n++] = {p.r, p.c - 1};                    // BS
    if (p.r + 1 < kRows) out[n++] = {p.r + 1, p.c};            // LF
    out[n++] = {p.r, std::min(kCols - 1, (p.c / 8 + 1) * 8)};  // HT
    return n;
  }
  std::array<int, kSpots> best_ = filled(3), second_ = filled(3), best_source_ = filled(-2);
  static std::array<int, kSpots> filled(int v) {
    std::array<int, kSpots> a;
    a.fill(v);
    return a;
  }
};

// The bound for one plan: no clear (clear_row == kRows), or everything from
// the start of clear_row down erased in the background clear_bg first.
int bound_walk(const Snap& from, const Snap& to, int clear_row, int clear_bg, Caps caps,
               int give_up = 1 << 30) {
  Pen cleared_pen;
  cleared_pen.bg = clear_bg;
  const Cell cleared{{}, 1, cleared_pen};
  auto before = [&](int r, int c) -> const Cell& {
    return r >= clear_row ? cleared : from.at(r, c);
  };
  auto changed = [&](int r, int c) { return !same_look(before(r, c), to.at(r, c)); };
  Reach reach;
  std::vector<Spot> starts, ends;
  std::vector<int> entry_from;               // the first column a run can be entered at
  std::vector<std::pair<Spot, int>> erased;  // where an erase began, and its run
  std::vector<Look> looks;
  int cells = 0;
  auto need = [&looks](const Look& l) {
    if (std::find(looks.begin(), looks.end(), l) == looks.end()) looks.push_back(l);
  };
  int cost = 0;
  if (clear_row < kRows) {
    need(Look{true, 0, clear_bg, false, false, false, false, 0});
    cost += 3;  // ESC[J; the move to where it starts is not charged
    reach.mark(Spot{clear_row, 0}, -1);
  }
  for (int r = 0; r < kRows; ++r) {
    int c = 0;
    while (c < kCols) {
      if (!changed(r, c)) {
        ++c;
        continue;
      }
      // A run of changed cells. One that begins with blanks can be erased from
      // further left, over blanks that already look the same.
      starts.push_back({r, c});
      int lo = c;
      if (is_blank(to.at(r, c)))
        while (lo > 0 && is_blank(to.at(r, lo - 1)) &&
               look_of(to.at(r, lo - 1)) == look_of(to.at(r, c)))
          --lo;
      entry_from.push_back(lo);
      if (lo < c) erased.push_back({Spot{r, lo}, static_cast<int>(starts.size()) - 1});
      while (c < kCols && changed(r, c)) {
        const Cell& t = to.at(r, c);
        const Look l = look_of(t);
        need(l);
        if (l.blank) {
          // The blank span of this look, through unchanged blanks of it too.
          int last = c, x = c;
          for (; x < kCols && is_blank(to.at(r, x)) && look_of(to.at(r, x)) == l; ++x)
            if (changed(r, x)) last = x;
          // Without bce only a blank in the default background can be erased;
          // others are spaces, or one and a REP.
          const int span = last - c + 1;
          const bool erase = caps.bce || l.bg == kDefaultBg;
          cells += erase ? std::min(span, 3) : caps.rep ? std::min(span, 4) : span;
          // An erase leaves the cursor where it began.
          erased.push_back({Spot{r, c}, static_cast<int>(starts.size()) - 1});
          c = last + 1;
          continue;
        }
        const uint32_t u = t.ch[0];
        int unit = 0;
        for (std::size_t i = 0; i < VTERM_MAX_CHARS_PER_CELL && t.ch[i]; ++i)
          unit += i == 0 && (u < 0x80 || line_set().count(u)) ? 1
                  : t.ch[i] < 0x800                           ? 2
                  : t.ch[i] < 0x10000                         ? 3
                                                              : 4;
        const int w = std::max(1, t.width);
        int same = 1;
        while (c + w * same < kCols && changed(r, c + w * same) &&
               same_look(to.at(r, c + w * same), t))
          ++same;
        cells += unit + (caps.rep ? std::min((same - 1) * unit, 3) : (same - 1) * unit);
        c += w * same;
      }
      ends.push_back({r, c});
    }
  }
  // Moves and colours only add: a plan already dearer than the best is done.
  if (cells + cost >= give_up) return cells + cost;
  const bool cursor_moves = to.row != from.row || to.col != from.col;
  if (!starts.empty() || cursor_moves) {
    reach.mark(Spot{from.row, from.col}, -1);
    if (from.col == kCols - 1) reach.mark(Spot{from.row, kCols}, -1);  // a wrap may be pending
    for (std::size_t k = 0; k < ends.size(); ++k) reach.mark(ends[k], static_cast<int>(k));
    for (const auto& [spot, run] : erased) reach.mark(spot, run);
    // A run may be drawn in pieces; the first piece drawn is entered from
    // elsewhere, at any of its cells.
    for (std::size_t k = 0; k < starts.size(); ++k) {
      int entry = 3;
      const int last = ends[k].r == starts[k].r ? ends[k].c : kCols;
      for (int c = entry_from[k]; c < last && entry > 0; ++c)
        entry = std::min(entry, reach.to(Spot{starts[k].r, c}, static_cast<int>(k)));
      cost += entry;
    }
    if (cursor_moves) cost += reach.to(Spot{to.row, to.col}, -1);
  }
  // Colours: each look the first pen lacks, from the nearest pen in use.
  for (const Look& l : looks) {
    if (pen_shows(from.pen, l)) continue;
    int best = sgr_to_look(from.pen, l);
    for (const Look& m : looks) {
      if (m == l) continue;
      // A blank's pen may have any foreground and attributes: those of l, at best.
      const Look& a = m.blank && !l.blank ? l : m;
      Pen p;
      p.bg = m.bg;
      p.fg = a.blank ? kDefaultFg : a.fg;
      p.bold = a.bold && !a.blank;
      p.italic = a.italic && !a.blank;
      p.blink = a.blink && !a.blank;
      p.underline = m.underline;
      p.strike = m.strike;
      if (p.fg == kDefaultBg || p.bg == kDefaultFg) std::swap(p.fg, p.bg), p.reverse = true;
      best = std::min(best, sgr_to_look(p, l));
    }
    cost += best;
  }
  return cells + cost;
}

}  // namespace

int lower_bound_bytes(const Snap& from, const Snap& to, Caps caps) {
  const int shown = from.cursor_visible != to.cursor_visible ? 6 : 0;
  int best = bound_walk(from, to, kRows, kDefaultBg, caps);
  // A clear in one background first, from the start of some row down.
  std::vector<int> bgs = {kDefaultBg};
  for (const Cell& c : to.cells)
    if (is_blank(c) && std::find(bgs.begin(), bgs.end(), c.pen.shown_bg()) == bgs.end())
      bgs.push_back(c.pen.shown_bg());
  for (int bg : bgs) {
    if (bg == kDefaultFg || (!caps.bce && bg != kDefaultBg)) continue;  // no erase paints that
    for (int row = 0; row < kRows; ++row)
      best = std::min(best, bound_walk(from, to, row, bg, caps, best));
  }
  return best + shown;
}

}  // namespace bench
