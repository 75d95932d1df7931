#include "forms/term/frame_writer.h"

#include <algorithm>

namespace forms {

namespace {

std::string csi(int n, char final) {
  return n == 1 ? std::string("\x1b[") + final : "\x1b[" + std::to_string(n) + final;
}

bool shorter(const std::string& a, const std::string& b) {
  return a.size() < b.size();
}

}  // namespace

FrameWriter::FrameWriter(FrameCaps caps, std::function<GlyphBytes(char32_t)> glyph)
    : caps_(std::move(caps)), glyph_(std::move(glyph)), shown_(kScreenRows * kScreenCols) {}

// Exact, blanks too: what reads the screen back may look at a blank's
// foreground.
bool FrameWriter::same(const Shown& s, const Cell& c) const {
  return s.ch == c.ch && s.attr == c.attr && s.mark == c.mark;
}

void FrameWriter::mark_changes(const Screen& screen, int row) {
  auto tail = [&](int c) {
    return screen.at(row, c).ch == glyph::kWideTail || shown(row, c).ch == glyph::kWideTail;
  };
  for (int c = 0; c < kScreenCols; ++c) changed_[c] = !same(shown(row, c), screen.at(row, c));
  // Writing either half of a wide character that the terminal shows blanks
  // the other half there; a wide character on the screen goes out whole.
  // Pairs on the two sides may overlap, so a change can travel along a row.
  for (bool again = true; again;) {
    again = false;
    for (int c = 0; c < kScreenCols; ++c) {
      if (!changed_[c]) continue;
      if (c > 0 && !changed_[c - 1] && tail(c)) changed_[c - 1] = again = true;
      if (c + 1 < kScreenCols && tail(c + 1)) changed_[c + 1] = true;  // seen next
    }
  }
}

void FrameWriter::set_pen(uint8_t attr) {
  if (pen_ == attr) return;
  const std::string& fg = caps_.fg[attr_fg(attr)];
  const std::string& bg = caps_.bg[attr_bg(attr)];
  if (pen_ < 0) {
    out_ += "\x1b[0;" + fg + ";" + bg + "m";  // whatever else was set goes too
  } else if (attr_fg(static_cast<uint8_t>(pen_)) == attr_fg(attr)) {
    out_ += "\x1b[" + bg + "m";
  } else if (attr_bg(static_cast<uint8_t>(pen_)) == attr_bg(attr)) {
    out_ += "\x1b[" + fg + "m";
  } else {
    out_ += "\x1b[" + fg + ";" + bg + "m";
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
  if (painted)
    set_pen(common);
  else
    out_ += "\x1b[m";
  out_ += "\x1b[H\x1b[2J";
  row_ = col_ = 0;
  std::fill(shown_.begin(), shown_.end(), painted ? Shown{U' ', common} : Shown{});
  known_ = true;
}

std::string FrameWriter::move_seq(int row, int col) const {
  if (row_ == row && col_ == col) return "";
  std::string best = col == 0
                         ? csi(row + 1, 'H')
                         : "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
  auto consider = [&best](const std::string& s) {
    if (shorter(s, best)) best = s;
  };
  if (row_ == row) {
    consider(csi(col + 1, 'G'));
    if (col == 0) consider("\r");
    if (col_ >= 0 && col > col_) consider(csi(col - col_, 'C'));
    if (col_ >= 0 && col < col_)
      consider(col_ - col <= 3 ? std::string(col_ - col, '\b') : csi(col_ - col, 'D'));
  } else if (row_ >= 0) {
    if (col == 0 && row == row_ + 1) consider("\r\n");
    if (col_ >= 0 && col == col_) {
      consider(row > row_ ? csi(row - row_, 'B') : csi(row_ - row, 'A'));
      if (row == row_ + 1) consider("\n");
    }
  }
  return best;
}

void FrameWriter::move_to(int row, int col) {
  std::string way = move_seq(row, col);
  // A short gap of cells already shown in the present colours is cheaper to
  // write again than to jump.
  if (way.size() > 1 && row == row_ && col_ >= 0 && col > col_ && col - col_ < 4 && !line_set_) {
    std::string again;
    for (int c = col_; c < col; ++c) {
      const Shown& s = shown(row, c);
      if (s.attr != pen_ || s.ch < 0x20 || s.ch >= 0x7F || s.mark[0] != 0) {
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
}

void FrameWriter::put(const GlyphBytes& g) {
  if (g.line_set != line_set_) {
    out_ += g.line_set ? caps_.smacs : caps_.rmacs;
    line_set_ = g.line_set;
  }
  out_ += g.bytes;
}

// A line character goes out in the line set when the run of them ahead pays
// for going in and out, otherwise as its plain bytes.
GlyphBytes FrameWriter::choose(const Screen& screen, int row, int col) {
  GlyphBytes g = glyph_(screen.at(row, col).ch);
  if (!g.line_set || line_set_ || g.plain.empty()) return g;
  std::size_t in_set = caps_.smacs.size() + caps_.rmacs.size(), plain = 0;
  for (int c = col; c < kScreenCols && changed(c); ++c) {
    const GlyphBytes n = glyph_(screen.at(row, c).ch);
    if (!n.line_set || n.plain.empty()) break;
    in_set += n.bytes.size();
    plain += n.plain.size();
  }
  if (plain <= in_set) return GlyphBytes{g.plain, false, {}};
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
  move_to(row, col);
  set_pen(cell.attr);
  GlyphBytes g;
  if (cell.ch == glyph::kWideTail) {
    g.bytes = " ";  // a right half without its left one: nothing to draw
  } else {
    g = choose(screen, row, col);
    // Only a character as wide as its cells keeps the cursor where the
    // screen expects it.
    if (g.width != 1 && !(g.width == 2 && pair)) g = glyph_(glyph::kStandIn);
  }
  put(g);
  if (!g.line_set) {
    for (char32_t m : cell.mark) {
      if (m == 0) continue;
      const GlyphBytes joined = glyph_(m);
      if (joined.width == 0 && !joined.line_set) out_ += joined.bytes;
    }
  }
  shown(row, col) = shown_as(cell);
  int end = col + 1;
  if (pair) {
    if (g.width != 2) out_ += ' ';  // drawn in one cell: the other one blank
    shown(row, col + 1) = shown_as(screen.at(row, col + 1));
    end = col + 2;
  } else if (caps_.rep && cell.mark[0] == 0 && cell.ch != glyph::kWideTail) {
    int run = 0, last = 0;
    for (int c = end; c < kScreenCols && screen.at(row, c) == cell && !pairs(c); ++c) {
      ++run;
      if (changed(c)) last = run;
    }
    // libvterm puts the cursor in the wrong place after a repeat that ends one
    // cell before the last column; such a run stops a cell short.
    if (end + last == kScreenCols - 1) --last;
    if (last > 0 && csi(last, 'b').size() < last * g.bytes.size()) {
      out_ += csi(last, 'b');
      for (int c = end; c < end + last; ++c) shown(row, c) = shown_as(cell);
      end += last;
    }
  }
  col_ = end < kScreenCols ? end : -1;
  return end;
}

// A changed blank and the blanks in its colours after it: spaces, an erase
// of so many characters, or an erase to the end of the line.
int FrameWriter::write_blanks(const Screen& screen, int row, int col) {
  const Cell& cell = screen.at(row, col);
  int run = 0, last = 0;
  for (int c = col; c < kScreenCols && screen.at(row, c) == cell; ++c) {
    ++run;
    if (changed(c)) last = c - col + 1;
  }
  int next = -1;  // the next change on this row after the run
  for (int c = col + last; c < kScreenCols && next < 0; ++c)
    if (changed(c)) next = c;
  auto hop = [next](int from) {
    return next < 0 || next == from ? std::size_t{0} : csi(next - from, 'C').size();
  };
  move_to(row, col);
  set_pen(cell.attr);
  const uint8_t a = cell.attr;
  const bool erase = caps_.bce && !line_set_;
  const std::size_t spaces = static_cast<std::size_t>(last) + hop(col + last);
  const std::size_t ech = erase && caps_.ech ? csi(last, 'X').size() + hop(col) : spaces + 1;
  const bool to_end = erase && full_width_ && col + run == kScreenCols;
  if (to_end && 3 < std::min(spaces, ech)) {
    out_ += "\x1b[K";
    for (int c = col; c < kScreenCols; ++c) shown(row, c) = Shown{U' ', a};
    return kScreenCols;
  }
  if (ech < spaces) {
    out_ += csi(last, 'X');
    for (int c = col; c < col + last; ++c) shown(row, c) = Shown{U' ', a};
    return col + last;
  }
  put(GlyphBytes{" ", line_set_, {}});
  int n = last - 1;
  if (caps_.rep && n > 0 && csi(n, 'b').size() < static_cast<std::size_t>(n) &&
      col + last != kScreenCols - 1) {
    out_ += csi(n, 'b');
  } else {
    out_.append(static_cast<std::size_t>(n), ' ');
  }
  for (int c = col; c < col + last; ++c) shown(row, c) = Shown{U' ', a};
  col_ = col + last < kScreenCols ? col + last : -1;
  return col + last;
}

void FrameWriter::fit_rows(const Screen& screen) {
  const int rows = screen.rows();
  if (known_ && rows < rows_shown_) {
    // Erased in the terminal's own colours, as a clear leaves rows no screen covers.
    if (line_set_) out_ += caps_.rmacs;
    line_set_ = false;
    move_to(rows, 0);
    out_ += "\x1b[m\x1b[J";
    pen_ = -1;
  }
  shown_.resize(static_cast<std::size_t>(rows) * kScreenCols);
  for (std::size_t i = static_cast<std::size_t>(rows_shown_) * kScreenCols; i < shown_.size(); ++i)
    shown_[i] = Shown{};
  rows_shown_ = rows;
}

std::string FrameWriter::frame(const Screen& screen, int cursor_row, int cursor_col) {
  out_.clear();
  if (screen.rows() != rows_shown_) fit_rows(screen);
  if (!known_) clear(screen);
  for (int r = 0; r < screen.rows(); ++r) {
    mark_changes(screen, r);
    int c = 0;
    while (c < kScreenCols) {
      if (!changed(c)) {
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

}  // namespace forms
