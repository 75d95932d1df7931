#include "bench/encoder.h"

#include <algorithm>
#include <cstring>

namespace bench {

// ============================================================== the encoder
//
// A greedy encoder that knows what xterm-256color offers: cursor moves (CUP,
// CHA, VPA, CUF, CUB, CUD, CR, LF, BS, or rewriting up to six unchanged cells
// already in the current colours), SGR with only the parameters that change
// or a reset plus what is needed, whichever is shorter, the line-drawing set
// for runs where switching to it pays, REP for runs of one character, and
// ECH, EL and a whole-screen ED for blanks. It leaves the cursor where the
// program left it, shows or hides it as the program did, and leaves the
// character set as ASCII; the colours it leaves set.

namespace {

std::string colour_param(int v, bool fg, bool bright) {
  if (v == kDefaultFg || v == kDefaultBg) return fg ? "39" : "49";
  if (v & 0x1000000) {
    return std::string(fg ? "38;2;" : "48;2;") + std::to_string((v >> 16) & 255) + ";" +
           std::to_string((v >> 8) & 255) + ";" + std::to_string(v & 255);
  }
  if (v < 8) return std::string(fg ? "3" : "4") + std::to_string(v);
  if (v < 16 && bright) return std::string(fg ? "9" : "10") + std::to_string(v - 8);
  return std::string(fg ? "38;5;" : "48;5;") + std::to_string(v);
}

}  // namespace

std::string sgr(const Pen& a, const Pen& b, bool bright) {
  if (a == b) return "";
  std::vector<std::string> diff;
  auto flag = [&diff](bool from, bool to, const char* on, const char* off) {
    if (from != to) diff.push_back(to ? on : off);
  };
  flag(a.bold, b.bold, "1", "22");
  flag(a.italic, b.italic, "3", "23");
  if (a.underline != b.underline)
    diff.push_back(b.underline == 0 ? "24" : b.underline == 1 ? "4" : "4:2");
  flag(a.blink, b.blink, "5", "25");
  flag(a.reverse, b.reverse, "7", "27");
  flag(a.strike, b.strike, "9", "29");
  if (a.fg != b.fg) diff.push_back(colour_param(b.fg, true, bright));
  if (a.bg != b.bg) diff.push_back(colour_param(b.bg, false, bright));
  std::vector<std::string> fresh;
  if (b.bold) fresh.push_back("1");
  if (b.italic) fresh.push_back("3");
  if (b.underline) fresh.push_back(b.underline == 1 ? "4" : "4:2");
  if (b.blink) fresh.push_back("5");
  if (b.reverse) fresh.push_back("7");
  if (b.strike) fresh.push_back("9");
  if (b.fg != kDefaultFg) fresh.push_back(colour_param(b.fg, true, bright));
  if (b.bg != kDefaultBg) fresh.push_back(colour_param(b.bg, false, bright));
  auto join = [](const std::vector<std::string>& p, const char* first) {
    std::string s = "\x1b[";
    s += first;
    for (std::size_t i = 0; i < p.size(); ++i) s += (i || *first ? ";" : "") + p[i];
    return s + "m";
  };
  const std::string step = join(diff, "");
  const std::string reset = fresh.empty() ? std::string("\x1b[m") : join(fresh, "0");
  return reset.size() < step.size() ? reset : step;
}

namespace {

std::string csi(int n, char final, int omit_when = 1) {
  return n == omit_when ? std::string("\x1b[") + final : "\x1b[" + std::to_string(n) + final;
}

}  // namespace

Caps caps_for(const std::string& term) {
  static const std::map<std::string, Caps> kTypes = {
      {"xterm-256color", {true, true, true, true}},
      {"xterm", {true, true, true, true}},
      {"tmux-256color", {false, false, false, false, true}},
      {"screen-256color", {false, false, false, false, true}},
      {"linux", {false, true, true, false}},
      {"vt100", {false, false, false, false, true}},
      // Its entry names every colour by its 256-colour index; only the first
      // eight have ECMA-48's shorter form.
      {"rxvt-unicode-256color", {false, true, true, true, false, false}},
  };
  const auto t = kTypes.find(term);
  return t == kTypes.end() ? Caps{} : t->second;
}

namespace {

class Encoder {
 public:
  Encoder(const Snap& from, const Snap& to, bool clear_first, Caps caps = {})
      : cur_(from.cells), to_(to), row_(from.row), col_(from.col), pen_(from.pen), caps_(caps) {
    // In the last column the emulator may be waiting to wrap; from there only
    // absolute moves are safe.
    if (col_ == kCols - 1) col_ = kCols, wrap_known_ = false;
    if (clear_first) clear_screen();
  }

  std::string run() {
    for (int r = 0; r < kRows; ++r) {
      int c = 0;
      while (c < kCols) {
        if (same_at(r, c, cur(r, c), to_.at(r, c))) {
          ++c;
          continue;
        }
        c = is_blank(to_.at(r, c)) ? blanks(r, c) : chars(r, c);
      }
    }
    if (row_ != to_.row || col_ != to_.col) move_to(to_.row, to_.col, false);
    if (acs_) out_ += caps_.set_out();
    if (visible_ != to_.cursor_visible) out_ += to_.cursor_visible ? "\x1b[?25h" : "\x1b[?25l";
    return out_;
  }

  void set_visible(bool v) { visible_ = v; }

 private:
  Cell& cur(int r, int c) { return cur_[static_cast<std::size_t>(r * kCols + c)]; }
  // Where the cursor is left shown: a block cursor is drawn there in the
  // cell's own foreground on many terminals, so that a blank's foreground
  // shows too.
  bool cursor_cell(int r, int c) const {
    return to_.cursor_visible && r == to_.row && c == to_.col;
  }
  bool same_at(int r, int c, const Cell& a, const Cell& b) const {
    return same_look(a, b) &&
           (!cursor_cell(r, c) || !is_blank(a) || a.pen.shown_fg() == b.pen.shown_fg());
  }
  bool pending() const { return col_ >= kCols; }  // after the last column: the next character wraps

  void clear_screen() {
    // The background most blanks want.
    std::map<int, int> count;
    for (const Cell& c : to_.cells)
      if (is_blank(c) && !c.pen.underline && !c.pen.strike) ++count[c.pen.shown_bg()];
    int best = kDefaultBg, most = -1;
    for (const auto& [bg, n] : count)
      if (n > most) best = bg, most = n;
    if (best == kDefaultFg || !caps_.bce)
      best = kDefaultBg;  // no SGR paints that; without bce an erase gives the default
    Pen p = pen_;
    p.reverse = false;
    p.underline = 0;
    p.strike = false;
    p.bg = best;
    set_pen(cheaper(p, Pen{p.bold, p.italic, p.blink, false, false, 0, kDefaultFg, best}));

    out_ += "\x1b[2J";
    for (Cell& c : cur_) c = Cell{{}, 1, pen_};
  }

  Pen cheaper(const Pen& a, const Pen& b) const {
    return sgr(pen_, b, caps_.bright).size() < sgr(pen_, a, caps_.bright).size() ? b : a;
  }

  void set_pen(const Pen& p) {
    out_ += sgr(pen_, p, caps_.bright);
    pen_ = p;
  }

  // The cheapest pen that paints a blank the way target looks.
  Pen blank_pen(const Cell& target) const {
    const Cell probe_now{{}, 1, pen_};
    if (same_look(probe_now, target)) return pen_;
    Pen best = target.pen;
    if (target.pen.shown_bg() != kDefaultFg) {
      Pen p = pen_;
      p.reverse = false;
      p.bg = target.pen.shown_bg();
      p.underline = target.pen.underline;
      p.strike = target.pen.strike;
      if (sgr(pen_, p, caps_.bright).size() < sgr(pen_, best, caps_.bright).size()) best = p;
    }
    return best;
  }

  // The same for the blank under the cursor, in its own foreground too.
  Pen blank_pen_at_cursor(const Cell& target) const {
    const Pen p = blank_pen(target);
    if (p.shown_fg() == target.pen.shown_fg()) return p;
    Pen q = pen_;
    q.reverse = false;
    q.fg = target.pen.shown_fg();
    q.bg = target.pen.shown_bg();
    q.underline = target.pen.underline;
    q.strike = target.pen.strike;
    return sgr(pen_, q, caps_.bright).size() < sgr(pen_, target.pen, caps_.bright).size()
               ? q
               : target.pen;
  }

  std::string move_seq(int r, int c, bool for_char) const {
    if (!pending() && row_ == r && col_ == c) return "";
    if (pending() && wrap_known_ && for_char && r == row_ + 1 && c == 0) return "";  // the wrap
    std::vector<std::string> ways;
    ways.push_back(c == 0 ? csi(r + 1, 'H')
                          : "\x1b[" + std::to_string(r + 1) + ";" + std::to_string(c + 1) + "H");
    if (r == row_) {
      ways.push_back(csi(c + 1, 'G'));
      if (c == 0) ways.push_back("\r");
      if (!pending() && c > col_) ways.push_back(csi(c - col_, 'C'));
      if (!pending() && c < col_) {
        ways.push_back(csi(col_ - c, 'D'));
        if (col_ - c <= 3) ways.push_back(std::string(static_cast<std::size_t>(col_ - c), '\b'));
      }
    } else {
      if (c == 0 && r == row_ + 1) ways.push_back("\r\n");
      if (!pending() && c == col_) {
        ways.push_back(csi(r + 1, 'd'));
        ways.push_back(r > row_ ? csi(r - row_, 'B') : csi(row_ - r, 'A'));
        if (r == row_ + 1) ways.push_back("\n");
      }
    }
    std::string best = ways.front();
    for (const std::string& w : ways)
      if (w.size() < best.size()) best = w;
    return best;
  }

  // Cells that can be written again as they are, in the present pen and set:
  // a cheaper way over a short gap than a cursor move.
  bool rewritable(int r, int x, const Cell& c) const {
    if (c.width != 1 || c.ch[1] != 0 || !same_at(r, x, c, Cell{c.ch, 1, pen_})) return false;
    const uint32_t u = c.ch[0] == 0 ? ' ' : c.ch[0];
    if (acs_) return u < 0x5F || line_set().count(u);
    return u >= 0x20 && u < 0x7F;
  }

  void move_to(int r, int c, bool for_char) {
    std::string way = move_seq(r, c, for_char);
    if (!way.empty() && r == row_ && !pending() && c > col_ && c - col_ <= 6) {
      std::string over;
      bool ok = true;
      for (int x = col_; x < c && ok; ++x) {
        ok = rewritable(r, x, cur(r, x));
        if (ok) over += glyph_byte(cur(r, x));
      }
      if (ok && over.size() < way.size()) way = over;
    }
    out_ += way;
    row_ = r;
    col_ = c;
    wrap_known_ = true;
  }

  // One cell's bytes in the present set (for rewriting; the caller checked).
  std::string glyph_byte(const Cell& c) const {
    const uint32_t u = c.ch[0] == 0 ? ' ' : c.ch[0];
    if (acs_ && u >= 0x80) return std::string(1, line_set().at(u));
    return std::string(1, static_cast<char>(u));
  }

  int utf8_len(uint32_t u) const { return u < 0x80 ? 1 : u < 0x800 ? 2 : u < 0x10000 ? 3 : 4; }

  // Writes the character of `t` at the cursor, switching the set when that pays.
  void put(const Cell& t, int r, int c) {
    const uint32_t u = is_blank(t) ? ' ' : t.ch[0];
    const auto& ls = line_set();
    const bool single = t.ch[1] == 0;
    const auto line = single ? ls.find(u) : ls.end();
    // Out of the line set for a letter it would turn into a line, and for
    // any other non-ASCII character: libvterm stops translating the ASCII
    // that follows one.
    if (acs_ && line == ls.end() && u >= 0x5F) {
      out_ += caps_.set_out();
      acs_ = false;
    }
    if (!acs_ && caps_.line_set() && line != ls.end()) {
      // Switch when the run of line characters ahead is long enough.
      int plain = 0, run = 0;
      for (int x = c; x < kCols; ++x) {
        const Cell& n = to_.at(r, x);
        if (n.ch[1] != 0 || !ls.count(n.ch[0])) break;
        if (same_at(r, x, cur(r, x), n) && x > c) break;
        plain += utf8_len(n.ch[0]);
        ++run;
      }
      // The second set is made the line set once in an encoding: the state
      // the program left it in is not taken for granted.
      const int designate = caps_.shift && !designated_ ? 3 : 0;
      const int in_out =
          static_cast<int>(std::strlen(caps_.set_in()) + std::strlen(caps_.set_out()));
      if (designate + in_out + run < plain) {
        if (designate) out_ += "\x1b)0";
        designated_ = designated_ || designate;
        out_ += caps_.set_in();
        acs_ = true;
      }
    }
    if (acs_ && line != ls.end()) {
      out_ += line->second;
    } else {
      append_utf8(out_, u);
      for (std::size_t i = 1; i < VTERM_MAX_CHARS_PER_CELL && t.ch[i]; ++i)
        append_utf8(out_, t.ch[i]);
    }
    cur(r, c) = Cell{t.ch, t.width, pen_};
    if (is_blank(t)) cur(r, c).ch = {};
    for (int i = 1; i < t.width && c + i < kCols; ++i) cur(r, c + i) = to_.at(r, c + i);
    col_ = c + t.width;
  }

  // A character cell and the cells after it that repeat it.
  int chars(int r, int c) {
    const Cell& t = to_.at(r, c);
    move_to(r, c, true);
    set_pen(t.pen);
    put(t, r, c);
    int end = col_;
    if (t.width != 1 || t.ch[1] != 0) return end;
    // REP over the same character in the same pen, up to the last changed one.
    int n = 0, last = 0;
    for (int x = end; x < kCols && same_look(to_.at(r, x), Cell{t.ch, 1, pen_}); ++x) {
      ++n;
      if (!same_at(r, x, cur(r, x), to_.at(r, x))) last = n;
    }
    // libvterm 0.1 misplaces the cursor after a REP that ends one short of
    // the last column; such a run stops a cell earlier.
    if (end + last - 1 == kCols - 2) --last;
    const int unit = acs_ ? 1 : utf8_len(t.ch[0]);
    if (caps_.rep && last > 0 && static_cast<int>(csi(last, 'b').size()) < last * unit) {
      out_ += csi(last, 'b');
      for (int x = end; x < end + last; ++x) cur(r, x) = Cell{t.ch, 1, pen_};
      col_ = end + last;
      end = col_;
    }
    return end;
  }

  // A changed blank and the blanks of the same look after it: spaces, ECH or EL.
  int blanks(int r, int c) {
    const Cell& t = to_.at(r, c);
    int run = 0, last = 0;
    // The cursor's cell, whose foreground shows, is a run of its own.
    const bool under_cursor = cursor_cell(r, c);
    for (int x = c; x < kCols && is_blank(to_.at(r, x)) && same_look(to_.at(r, x), t); ++x) {
      if (x > c && (under_cursor || cursor_cell(r, x))) break;
      ++run;
      if (!same_at(r, x, cur(r, x), to_.at(r, x))) last = x - c + 1;
    }
    int next = -1;  // the next changed cell on this row after the run
    for (int x = c + last; x < kCols; ++x)
      if (!same_at(r, x, cur(r, x), to_.at(r, x))) {
        next = x;
        break;
      }
    const Pen p = under_cursor ? blank_pen_at_cursor(t) : blank_pen(t);
    const std::string pen_bytes = sgr(pen_, p, caps_.bright);
    const int reach_end = c + run == kCols;
    // Costs past the shared pen change, with the move to the next change.
    auto within_row = [&](int from) -> int {
      if (next < 0 || next == from) return 0;
      return static_cast<int>(std::min(csi(next - from, 'C').size(), csi(next + 1, 'G').size()));
    };
    const int spaces = (last == 1 || !caps_.rep
                            ? last
                            : std::min(last, 1 + static_cast<int>(csi(last - 1, 'b').size()))) +
                       within_row(c + last);
    // Without bce an erase leaves the default background only.
    const bool erase = !under_cursor && (caps_.bce || (p.shown_bg() == kDefaultBg && !p.reverse));
    const int ech =
        erase && caps_.ech ? static_cast<int>(csi(last, 'X').size()) + within_row(c) : 1 << 30;
    const int el = erase && reach_end ? 3 : 1 << 30;
    move_to(r, c, spaces <= std::min(ech, el));
    set_pen(p);
    if (el <= ech && el < spaces) {
      out_ += "\x1b[K";
      for (int x = c; x < kCols; ++x) cur(r, x) = Cell{{}, 1, pen_};
      return kCols;
    }
    if (ech < spaces) {
      out_ += csi(last, 'X');
      for (int x = c; x < c + last; ++x) cur(r, x) = Cell{{}, 1, pen_};
      return c + last;
    }
    Cell space;
    space.ch[0] = ' ';
    put(space, r, c);
    if (last > 1) {
      if (caps_.rep && last - 1 > static_cast<int>(csi(last - 1, 'b').size()) &&
          c + last - 1 != kCols - 2) {
        out_ += csi(last - 1, 'b');
      } else {
        out_ += std::string(static_cast<std::size_t>(last - 1), ' ');
      }
      for (int x = c + 1; x < c + last; ++x) cur(r, x) = Cell{{}, 1, pen_};
      col_ = c + last;
    }
    return c + last;
  }

  std::vector<Cell> cur_;
  const Snap& to_;
  int row_, col_;
  Pen pen_;
  bool wrap_known_ = true;  // false: a pending wrap may or may not be there
  bool acs_ = false;
  bool designated_ = false;  // ESC ) 0 sent
  bool visible_ = true;
  Caps caps_;
  std::string out_;
};

}  // namespace

std::string ideal_bytes(const Snap& from, const Snap& to, Caps caps) {
  std::string best;
  for (bool clear : {false, true}) {
    Encoder e(from, to, clear, caps);
    e.set_visible(from.cursor_visible);
    std::string s = e.run();
    if (!clear || s.size() < best.size()) best = s;
  }
  return best;
}

bool encoding_holds(std::string_view history, std::string_view encoding, const Snap& want) {
  Emulator e;
  e.feed(history);
  e.feed(encoding);
  return same_screen(e.snap(), want);
}

}  // namespace bench
