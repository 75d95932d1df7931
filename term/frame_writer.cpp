#include "term/frame_writer.h"

#include <algorithm>
#include <iterator>

namespace term {

using cells::attr_bg;
using cells::attr_fg;
using cells::Cell;
using cells::kScreenCols;
using cells::kScreenRows;
using cells::Screen;
namespace glyph = cells::glyph;

namespace {

// Entry n of a table of sequences; empty where the table has none.
const std::string& entry(const std::vector<std::string>& table, int n) {
  static const std::string none;
  return n > 0 && n < static_cast<int>(table.size()) ? table[static_cast<std::size_t>(n)] : none;
}

bool shorter(const std::string& a, const std::string& b) {
  return a.size() < b.size();
}

}  // namespace

FrameWriter::FrameWriter(FrameCaps caps, std::function<GlyphBytes(char32_t)> glyph)
    : caps_(std::move(caps)), glyph_(std::move(glyph)), shown_(kScreenRows * kScreenCols) {
  const bool colours = !caps_.fg[0].empty();
  std::array<int, 4> first{-1, -1, -1, -1};
  for (int a = 0; a < 256; ++a) {
    const auto attr = static_cast<uint8_t>(a);
    const int kind = (caps_.fg_bold[static_cast<std::size_t>(attr_fg(attr))] ? 1 : 0) |
                     (caps_.bg_reverse[static_cast<std::size_t>(attr_bg(attr))] ? 2 : 0);
    if (first[static_cast<std::size_t>(kind)] < 0) first[static_cast<std::size_t>(kind)] = a;
    look_[static_cast<std::size_t>(a)] =
        colours ? attr : static_cast<uint8_t>(first[static_cast<std::size_t>(kind)]);
  }
  if (!colours) plain_ = first[0];
}

void FrameWriter::show(int row, int col, const Cell& c) {
  const int i = row * kScreenCols + col;
  Shown& s = shown_[static_cast<std::size_t>(i)];
  if (s.marked) marks_.erase(i);
  s = Shown{c.ch, c.attr, c.mark[0] != 0};
  if (s.marked) marks_[i] = c.mark;
}

// The glyph function is asked once for each character: a frame asks again
// for most of them.
const GlyphBytes& FrameWriter::glyph(char32_t ch) {
  auto it = glyphs_.find(ch);
  if (it == glyphs_.end()) it = glyphs_.emplace(ch, glyph_(ch)).first;
  return it->second;
}

// One SGR sequence with what differs from the pen; where the pen is not
// known, or bold or reverse video cannot be turned off alone, a reset first.
void FrameWriter::set_pen(uint8_t attr) {
  if (pen_ >= 0 && look_[static_cast<std::size_t>(pen_)] == look_[attr]) return;
  const auto f = static_cast<std::size_t>(attr_fg(attr));
  const auto b = static_cast<std::size_t>(attr_bg(attr));
  const bool bold = caps_.fg_bold[f], reverse = caps_.bg_reverse[b];
  std::string params;
  auto add = [&params](const std::string& p) {
    if (p.empty()) return;
    if (!params.empty()) params += ';';
    params += p;
  };
  const auto pf = static_cast<std::size_t>(pen_ < 0 ? 0 : attr_fg(static_cast<uint8_t>(pen_)));
  const auto pb = static_cast<std::size_t>(pen_ < 0 ? 0 : attr_bg(static_cast<uint8_t>(pen_)));
  const bool was_bold = caps_.fg_bold[pf], was_reverse = caps_.bg_reverse[pb];
  if (pen_ < 0 || (was_bold && !bold && caps_.bold_off.empty()) ||
      (was_reverse && !reverse && caps_.reverse_off.empty())) {
    add("0");  // whatever else was set goes too
    add(caps_.fg[f]);
    add(caps_.bg[b]);
    if (bold) add(caps_.bold_on);
    if (reverse) add(caps_.reverse_on);
    if (params == "0") params.clear();  // a reset alone: ESC [ m
    out_ += "\x1b[" + params + "m";
  } else {
    if (caps_.fg[pf] != caps_.fg[f]) add(caps_.fg[f]);
    if (caps_.bg[pb] != caps_.bg[b]) add(caps_.bg[b]);
    if (was_bold != bold) add(bold ? caps_.bold_on : caps_.bold_off);
    if (was_reverse != reverse) add(reverse ? caps_.reverse_on : caps_.reverse_off);
    if (!params.empty()) out_ += "\x1b[" + params + "m";
  }
  pen_ = attr;
}

// The screen cleared in the colours most of its blanks have, so that those
// need no bytes at all.
void FrameWriter::clear(const Screen& screen) {
  if (line_set_) out_ += caps_.rmacs;
  line_set_ = false;
  pen_ = -1;
  std::array<int, 256> count{};
  for (int r = 0; r < screen.rows(); ++r)
    for (int c = 0; c < kScreenCols; ++c)
      if (screen.at(r, c).ch == U' ') ++count[screen.at(r, c).attr];
  const uint8_t common =
      static_cast<uint8_t>(std::max_element(count.begin(), count.end()) - count.begin());
  // Without bce, or on a larger terminal whose rest keeps its own colours,
  // the cleared cells have colours no attribute names: they count as unknown
  // and are all drawn.
  const bool painted = caps_.bce && full_width_ && term_rows_ == screen.rows();
  if (painted) {
    set_pen(common);
  } else {
    out_ += caps_.sgr0;
    pen_ = plain_;
  }
  out_ += caps_.clear;
  // Another program may have pointed the line set elsewhere.
  if (!caps_.smacs.empty()) out_ += caps_.enacs;
  row_ = col_ = 0;
  wrap_ = false;
  // Without colours the cleared cells look like blanks of any plain attribute.
  const Shown cleared = painted       ? Shown{U' ', common}
                        : plain_ >= 0 ? Shown{U' ', static_cast<uint8_t>(plain_)}
                                      : Shown{};
  std::fill(shown_.begin(), shown_.end(), cleared);
  marks_.clear();
  known_ = true;
}

std::string FrameWriter::move_seq(int row, int col) {
  if (row_ == row && col_ == col) return "";
  std::string best = caps_.cup(row, col);
  auto consider = [&best](const std::string& s) {
    if (!s.empty() && shorter(s, best)) best = s;
  };
  if (row_ == row) {
    if (!caps_.hpa.empty()) consider(caps_.hpa[static_cast<std::size_t>(col)]);
    if (col == 0) consider(caps_.cr);
    if (col_ >= 0 && col > col_) consider(entry(caps_.cuf, col - col_));
    if (col_ >= 0 && col < col_) consider(entry(caps_.cub, col_ - col));
  } else if (row_ >= 0) {
    // A carriage return also ends a wait to wrap after the last column.
    if (col == 0 && row == row_ + 1 && !caps_.cr.empty() && !entry(caps_.cud, 1).empty())
      consider(caps_.cr + entry(caps_.cud, 1));
    if (col_ >= 0 && col == col_)
      consider(row > row_ ? entry(caps_.cud, row - row_) : entry(caps_.cuu, row_ - row));
  }
  return best;
}

void FrameWriter::move_to(int row, int col, bool printing) {
  if (printing && wraps_to(row, col)) {
    // Written after the last column, the character wraps there by itself.
    row_ = row;
    col_ = col;
    wrap_ = false;
    return;
  }
  std::string way = move_seq(row, col);
  // A short gap of cells already shown in the present colours is cheaper to
  // write again than to jump.
  if (way.size() > 1 && row == row_ && col_ >= 0 && col > col_ && col - col_ < 4) {
    std::string again;
    for (int c = col_; c < col; ++c) {
      const Shown& s = shown(row, c);
      const bool as_is = s.ch >= 0x20 && s.ch < 0x7F && (!line_set_ || caps_.line_set_keeps[s.ch]);
      if (pen_ < 0 || look_[s.attr] != look_[static_cast<std::size_t>(pen_)] || !as_is ||
          s.marked) {
        again.clear();
        break;
      }
      again += static_cast<char>(s.ch);
    }
    if (!again.empty() && shorter(again, way)) way = again;
  }
  out_ += way;
  row_ = row;
  col_ = col;
  wrap_ = false;
}

// A character the line set shows as itself stays in the set; a line
// character goes in.
bool FrameWriter::in_set(const GlyphBytes& g, bool marked) const {
  if (g.line_set) return true;
  if (!line_set_ || marked || g.bytes.size() != 1) return false;
  const auto b = static_cast<unsigned char>(g.bytes[0]);
  return b < 0x80 && caps_.line_set_keeps[b];
}

void FrameWriter::put(const GlyphBytes& g, bool marked) {
  const bool set = in_set(g, marked);
  if (set != line_set_) {
    out_ += set ? caps_.smacs : caps_.rmacs;
    line_set_ = set;
  }
  out_ += g.bytes;
}

// A line character goes out in the line set when what the set saves on the
// line characters ahead pays for going in and out: the changed cells after
// it are looked at in the order they are written, up to the first that the
// set would not show (text that leaves it again).
GlyphBytes FrameWriter::choose(const Screen& screen, int row, int col) {
  const Cell& cell = screen.at(row, col);
  GlyphBytes g = glyph(cell.ch);
  // Marks cannot follow a character of the line set.
  if (g.line_set && cell.mark[0] != 0 && !g.plain.empty()) return GlyphBytes{g.plain, false, {}};
  if (!g.line_set || line_set_ || g.plain.empty()) return g;
  const std::size_t cost = caps_.smacs.size() + caps_.rmacs.size();
  std::size_t saved = 0;
  for (int i = row * kScreenCols + col; i < screen.rows() * kScreenCols && saved <= cost; ++i) {
    const int r = i / kScreenCols, c = i % kScreenCols;
    if ((changed_ >> r & 1) == 0) {
      i += kScreenCols - 1 - c;  // a row the frame leaves as it is
      continue;
    }
    const Cell& next = screen.at(r, c);
    if (same(r, c, next) || (next.ch == U' ' && next.mark[0] == 0)) continue;
    const GlyphBytes& n = glyph(next.ch);
    const bool marked = next.mark[0] != 0;
    if (n.line_set && !n.plain.empty() && !marked) {
      saved += n.plain.size() - std::min(n.plain.size(), n.bytes.size());
    } else if (marked || n.bytes.size() != 1 || static_cast<unsigned char>(n.bytes[0]) >= 0x80 ||
               !caps_.line_set_keeps[static_cast<unsigned char>(n.bytes[0])]) {
      break;  // text that leaves the set again
    }
  }
  if (saved <= cost) return GlyphBytes{g.plain, false, {}};
  return g;
}

// A character with its marks (a wide one with both its cells), and the same
// character after it as one repeat.
int FrameWriter::write_chars(const Screen& screen, int row, int col) {
  const Cell& cell = screen.at(row, col);
  auto pairs = [&](int c) {
    return c + 1 < kScreenCols && screen.at(row, c + 1).ch == glyph::kWideTail;
  };
  const bool pair = pairs(col);
  const bool marked = cell.mark[0] != 0;
  GlyphBytes g = choose(screen, row, col);
  // Only a character as wide as its cells keeps the cursor where the screen
  // expects it.
  if (g.width != 1 && !(g.width == 2 && pair)) g = glyph(glyph::kStandIn);
  move_to(row, col, same_pen(cell.attr) && in_set(g, marked) == line_set_);
  set_pen(cell.attr);
  put(g, marked);
  if (!g.line_set) {
    for (char32_t m : cell.mark) {
      if (m == 0) continue;
      const GlyphBytes& joined = glyph(m);
      if (joined.width == 0 && !joined.line_set) out_ += joined.bytes;
    }
  }
  show(row, col, cell);
  int end = col + 1;
  if (pair) {
    if (g.width != 2) out_ += ' ';  // drawn in one cell: the other one blank
    show(row, col + 1, screen.at(row, col + 1));
    end = col + 2;
  } else if (!caps_.rep.empty() && !marked) {
    int run = 0, last = 0;
    for (int c = end; c < kScreenCols && screen.at(row, c) == cell && !pairs(c); ++c) {
      ++run;
      if (!same(row, c, screen.at(row, c))) last = run;
    }
    // libvterm puts the cursor in the wrong place after a repeat that ends one
    // cell before the last column; such a run stops a cell short.
    if (end + last == kScreenCols - 1) --last;
    const std::string& more = entry(caps_.rep, last);
    if (!more.empty() && more.size() < static_cast<std::size_t>(last) * g.bytes.size()) {
      out_ += more;
      for (int c = end; c < end + last; ++c) show(row, c, cell);
      end += last;
      col_ = end < kScreenCols ? end : -1;
      return end;
    }
  }
  col_ = end < kScreenCols ? end : -1;
  // A character of one cell written into the last column leaves the cursor
  // waiting to wrap, where the next character goes on the next row.
  wrap_ = end == kScreenCols && !pair && !marked && wraps_;
  return end;
}

// A changed blank and the blanks in its colours after it: spaces, an erase
// of so many characters, or an erase to the end of the line.
int FrameWriter::write_blanks(const Screen& screen, int row, int col) {
  const Cell& cell = screen.at(row, col);
  int run = 0, last = 0;
  for (int c = col; c < kScreenCols && screen.at(row, c) == cell; ++c) {
    ++run;
    if (!same(row, c, screen.at(row, c))) last = c - col + 1;
  }
  int next = -1;  // the next change on this row after the run
  for (int c = col + last; c < kScreenCols && next < 0; ++c)
    if (!same(row, c, screen.at(row, c))) next = c;
  auto hop = [&](int from) {
    if (next < 0 || next == from) return std::size_t{0};
    const std::string& right = entry(caps_.cuf, next - from);
    return right.empty() ? caps_.cup(row, next).size() : right.size();
  };
  const uint8_t a = cell.attr;
  const bool erase = caps_.bce;
  const std::size_t spaces = static_cast<std::size_t>(last) + hop(col + last);
  const std::string& erase_n = entry(caps_.ech, last);
  // Spaces written where a wrap waits need no move; an erase does.
  const std::size_t jump = wraps_to(row, col) && same_pen(a) ? move_seq(row, col).size() : 0;
  const std::size_t ech = erase && !erase_n.empty() ? erase_n.size() + hop(col) + jump : spaces + 1;
  const bool to_end = erase && !caps_.el.empty() && full_width_ && col + run == kScreenCols;
  const bool el = to_end && caps_.el.size() + jump < std::min(spaces, ech);
  move_to(row, col, !el && ech >= spaces && same_pen(a));
  set_pen(a);
  if (el) {
    out_ += caps_.el;
    for (int c = col; c < kScreenCols; ++c) show_blank(row, c, a);
    return kScreenCols;
  }
  if (ech < spaces) {
    out_ += erase_n;
    for (int c = col; c < col + last; ++c) show_blank(row, c, a);
    return col + last;
  }
  put(GlyphBytes{" ", line_set_, {}});
  int n = last - 1;
  const std::string& more = entry(caps_.rep, n);
  const bool repeated =
      !more.empty() && more.size() < static_cast<std::size_t>(n) && col + last != kScreenCols - 1;
  if (repeated) {
    out_ += more;
  } else {
    out_.append(static_cast<std::size_t>(n), ' ');
  }
  for (int c = col; c < col + last; ++c) show_blank(row, c, a);
  col_ = col + last < kScreenCols ? col + last : -1;
  wrap_ = col + last == kScreenCols && !repeated && wraps_;
  return col + last;
}

void FrameWriter::fit_rows(const Screen& screen) {
  const int rows = screen.rows();
  if (known_ && rows < rows_shown_) {
    // Erased in the terminal's own colours, as a clear leaves rows no screen covers.
    if (line_set_) out_ += caps_.rmacs;
    line_set_ = false;
    move_to(rows, 0);
    out_ += caps_.sgr0;
    pen_ = -1;
    if (!caps_.ed.empty()) {
      out_ += caps_.ed;
    } else {
      for (int r = rows; r < rows_shown_; ++r) {
        move_to(r, 0);
        if (!caps_.el.empty()) {
          out_ += caps_.el;
        } else {
          out_.append(kScreenCols, ' ');
          col_ = -1;
        }
      }
    }
  }
  for (auto it = marks_.begin(); it != marks_.end();)
    it = it->first >= rows * kScreenCols ? marks_.erase(it) : std::next(it);
  shown_.resize(static_cast<std::size_t>(rows) * kScreenCols);
  for (std::size_t i = static_cast<std::size_t>(rows_shown_) * kScreenCols; i < shown_.size(); ++i)
    shown_[i] = Shown{};
  rows_shown_ = rows;
}

std::string FrameWriter::frame(const Screen& screen, int cursor_row, int cursor_col,
                               uint64_t changed) {
  out_.clear();
  if (screen.rows() != rows_shown_) {
    fit_rows(screen);
    changed = ~uint64_t{0};
  }
  if (!known_) {
    clear(screen);
    changed = ~uint64_t{0};
  }
  changed_ = changed;
  // The screen keeps a wide character's halves together: a right half
  // changes only with its left half, which draws both, and a cell written
  // over half of one on the terminal comes with a change to the other half.
  for (int r = 0; r < screen.rows(); ++r) {
    if ((changed >> r & 1) == 0) continue;
    int c = 0;
    while (c < kScreenCols) {
      if (same(r, c, screen.at(r, c))) {
        ++c;
        continue;
      }
      const Cell& cell = screen.at(r, c);
      c = cell.ch == U' ' && cell.mark[0] == 0 ? write_blanks(screen, r, c)
                                               : write_chars(screen, r, c);
    }
  }
  // Out of the line-drawing set, so that anything else written reads as text.
  if (line_set_) out_ += caps_.rmacs;
  line_set_ = false;
  move_to(cursor_row, cursor_col);
  return out_;
}

}  // namespace term
