// ptymeter: measures full-screen terminal programs from the outside, the way
// a user at the other end of a link sees them. Each program runs in an 80x25
// pseudo-terminal (TERM=xterm-256color, LANG=C.UTF-8, ESCDELAY=10) inside a
// scratch folder; its output is timed byte by byte and read into libvterm.
// Every screen change is set against two counts: the bytes of a greedy
// encoder of ours that follows the frame writer's plan (replayed into a
// second emulator to prove it makes the same screen), and an independent
// lower bound that follows no plan. Memory is sampled from /proc while the
// program runs.
//
//   ptymeter --meridock PATH [--runs N] [--out FILE] [--trace FILE]
//            [--folders N,N,...]                       the comparison; the trace
//                                                      holds the first round's bytes
//   ptymeter --self-test                               the encoder's and bound's check
//   ptymeter --echo                                    the floor's echo program
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr int kRows = 25, kCols = 80;
using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// The benchmark keeps its own encoder: it measures the product from outside
// and links none of it, so its ideal bytes cannot share the product's faults.
void append_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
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

// Colours: an index 0-255, an RGB value with bit 24 set, or one of the two
// defaults. Reverse video is kept as the program set it.
constexpr int kDefaultFg = -1, kDefaultBg = -2;

struct Pen {
  bool bold = false, italic = false, blink = false, reverse = false, strike = false;
  int underline = 0;
  int fg = kDefaultFg, bg = kDefaultBg;
  bool operator==(const Pen& o) const {
    return bold == o.bold && italic == o.italic && blink == o.blink && reverse == o.reverse &&
           strike == o.strike && underline == o.underline && fg == o.fg && bg == o.bg;
  }
  bool operator!=(const Pen& o) const { return !(*this == o); }
  int shown_fg() const { return reverse ? bg : fg; }
  int shown_bg() const { return reverse ? fg : bg; }
};

struct Cell {
  std::array<uint32_t, VTERM_MAX_CHARS_PER_CELL> ch{};  // 0 = never written (a blank)
  int width = 1;
  Pen pen;
};

bool is_blank(const Cell& c) {
  return c.ch[0] == 0 || (c.ch[0] == ' ' && c.ch[1] == 0);
}

// Two cells a viewer cannot tell apart: a blank shows only its background
// and lines; a character shows its colours and attributes too.
bool same_look(const Cell& a, const Cell& b) {
  const bool ba = is_blank(a), bb = is_blank(b);
  if (ba != bb || a.pen.shown_bg() != b.pen.shown_bg() || a.pen.underline != b.pen.underline ||
      a.pen.strike != b.pen.strike)
    return false;
  if (ba) return true;
  return a.ch == b.ch && a.width == b.width && a.pen.shown_fg() == b.pen.shown_fg() &&
         a.pen.bold == b.pen.bold && a.pen.italic == b.pen.italic && a.pen.blink == b.pen.blink;
}

struct Snap {
  std::vector<Cell> cells = std::vector<Cell>(kRows * kCols);
  int row = 0, col = 0;
  bool cursor_visible = true;
  Pen pen;  // the emulator's pen: where an encoder starts from
  const Cell& at(int r, int c) const { return cells[r * kCols + c]; }
};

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
  if (fg && VTERM_COLOR_IS_DEFAULT_FG(&c)) return kDefaultFg;
  if (!fg && VTERM_COLOR_IS_DEFAULT_BG(&c)) return kDefaultBg;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return 0x1000000 | (c.rgb.red << 16) | (c.rgb.green << 8) | c.rgb.blue;
}

class Emulator {
 public:
  Emulator() {
    vt_ = vterm_new(kRows, kCols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    callbacks_ = VTermScreenCallbacks{};
    callbacks_.settermprop = &Emulator::on_prop;
    callbacks_.moverect = &Emulator::on_move;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
    state_ = vterm_obtain_state(vt_);
    vterm_output_set_callback(vt_, &Emulator::on_output, this);
  }
  ~Emulator() { vterm_free(vt_); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void feed(std::string_view bytes) {
    if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
  }
  // What the emulator would send back: answers to queries, encoded keys.
  std::string take_output() {
    std::string s;
    s.swap(output_);
    return s;
  }
  std::string key(VTermKey k, VTermModifier mod = VTERM_MOD_NONE) {
    take_output();
    vterm_keyboard_key(vt_, k, mod);
    return take_output();
  }
  std::string text(std::string_view utf8_ascii) {
    take_output();
    for (char c : utf8_ascii)
      vterm_keyboard_unichar(vt_, static_cast<unsigned char>(c), VTERM_MOD_NONE);
    return take_output();
  }

  // How many times lines have moved on the screen so far.
  int scrolls() const { return moves_; }

  Snap snap() const {
    Snap s;
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        VTermScreenCell vc;
        vterm_screen_get_cell(screen_, VTermPos{r, c}, &vc);
        Cell& cell = s.cells[r * kCols + c];
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && vc.chars[i]; ++i) cell.ch[i] = vc.chars[i];
        cell.width = vc.width > 0 ? vc.width : 1;
        cell.pen.bold = vc.attrs.bold;
        cell.pen.italic = vc.attrs.italic;
        cell.pen.blink = vc.attrs.blink;
        cell.pen.reverse = vc.attrs.reverse;
        cell.pen.strike = vc.attrs.strike;
        cell.pen.underline = vc.attrs.underline;
        cell.pen.fg = colour_code(vc.fg, true);
        cell.pen.bg = colour_code(vc.bg, false);
      }
    VTermPos pos;
    vterm_state_get_cursorpos(state_, &pos);
    s.row = pos.row;
    s.col = pos.col;
    s.cursor_visible = cursor_visible_;
    VTermValue v;
    vterm_state_get_penattr(state_, VTERM_ATTR_BOLD, &v);
    s.pen.bold = v.boolean;
    vterm_state_get_penattr(state_, VTERM_ATTR_ITALIC, &v);
    s.pen.italic = v.boolean;
    vterm_state_get_penattr(state_, VTERM_ATTR_BLINK, &v);
    s.pen.blink = v.boolean;
    vterm_state_get_penattr(state_, VTERM_ATTR_REVERSE, &v);
    s.pen.reverse = v.boolean;
    vterm_state_get_penattr(state_, VTERM_ATTR_STRIKE, &v);
    s.pen.strike = v.boolean;
    vterm_state_get_penattr(state_, VTERM_ATTR_UNDERLINE, &v);
    s.pen.underline = v.number;
    vterm_state_get_penattr(state_, VTERM_ATTR_FOREGROUND, &v);
    s.pen.fg = colour_code(v.color, true);
    vterm_state_get_penattr(state_, VTERM_ATTR_BACKGROUND, &v);
    s.pen.bg = colour_code(v.color, false);
    return s;
  }

 private:
  // Lines moved on the screen: a scroll, which no encoder here uses.
  static int on_move(VTermRect, VTermRect, void* user) {
    ++static_cast<Emulator*>(user)->moves_;
    return 0;
  }
  static int on_prop(VTermProp prop, VTermValue* val, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE)
      static_cast<Emulator*>(user)->cursor_visible_ = val->boolean;
    return 1;
  }
  static void on_output(const char* s, size_t len, void* user) {
    static_cast<Emulator*>(user)->output_.append(s, len);
  }
  VTerm* vt_;
  VTermScreen* screen_;
  VTermState* state_;
  VTermScreenCallbacks callbacks_;
  bool cursor_visible_ = true;
  int moves_ = 0;
  std::string output_;
};

// The characters that the line-drawing set (ESC ( 0) gives for its bytes, as
// this emulator draws them.
const std::map<uint32_t, char>& line_set() {
  static const std::map<uint32_t, char> table = [] {
    std::map<uint32_t, char> t;
    Emulator e;
    std::string in = "\x1b(0";
    for (int b = 0x5F; b <= 0x7E; ++b) in += static_cast<char>(b);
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

std::string colour_param(int v, bool fg) {
  if (v == kDefaultFg || v == kDefaultBg) return fg ? "39" : "49";
  if (v & 0x1000000) {
    return std::string(fg ? "38;2;" : "48;2;") + std::to_string((v >> 16) & 255) + ";" +
           std::to_string((v >> 8) & 255) + ";" + std::to_string(v & 255);
  }
  if (v < 8) return std::string(fg ? "3" : "4") + std::to_string(v);
  if (v < 16) return std::string(fg ? "9" : "10") + std::to_string(v - 8);
  return std::string(fg ? "38;5;" : "48;5;") + std::to_string(v);
}

std::string sgr(const Pen& a, const Pen& b) {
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
  if (a.fg != b.fg) diff.push_back(colour_param(b.fg, true));
  if (a.bg != b.bg) diff.push_back(colour_param(b.bg, false));
  std::vector<std::string> fresh;
  if (b.bold) fresh.push_back("1");
  if (b.italic) fresh.push_back("3");
  if (b.underline) fresh.push_back(b.underline == 1 ? "4" : "4:2");
  if (b.blink) fresh.push_back("5");
  if (b.reverse) fresh.push_back("7");
  if (b.strike) fresh.push_back("9");
  if (b.fg != kDefaultFg) fresh.push_back(colour_param(b.fg, true));
  if (b.bg != kDefaultBg) fresh.push_back(colour_param(b.bg, false));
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

std::string csi(int n, char final, int omit_when = 1) {
  return n == omit_when ? std::string("\x1b[") + final : "\x1b[" + std::to_string(n) + final;
}

// What a terminal type offers past cursor addressing, colours and EL/ED, as
// its terminfo says: REP (rep), ECH (ech), erases in the current background
// (bce), the line set through ESC ( 0 (smacs), and the line set shifted in
// and out with SO/SI once ESC ) 0 has made it the second set (tmux's and
// screen's smacs, which both draw in a UTF-8 locale; the Linux console's
// smacs is the same, but in UTF-8 it ignores the shifts). The five types
// measured:
struct Caps {
  bool rep = true, ech = true, bce = true, acs = true;
  bool shift = false;
  bool line_set() const { return acs || shift; }
  const char* set_in() const { return shift ? "\x0e" : "\x1b(0"; }
  const char* set_out() const { return shift ? "\x0f" : "\x1b(B"; }
};

Caps caps_for(const std::string& term) {
  static const std::map<std::string, Caps> kTypes = {
      {"xterm-256color", {true, true, true, true}},
      {"xterm", {true, true, true, true}},
      {"tmux-256color", {false, false, false, false, true}},
      {"screen-256color", {false, false, false, false, true}},
      {"linux", {false, true, true, false}},
  };
  const auto t = kTypes.find(term);
  return t == kTypes.end() ? Caps{} : t->second;
}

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
        if (same_look(cur(r, c), to_.at(r, c))) {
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
  Cell& cur(int r, int c) { return cur_[r * kCols + c]; }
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
    return sgr(pen_, b).size() < sgr(pen_, a).size() ? b : a;
  }

  void set_pen(const Pen& p) {
    out_ += sgr(pen_, p);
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
      if (sgr(pen_, p).size() < sgr(pen_, best).size()) best = p;
    }
    return best;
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
        if (col_ - c <= 3) ways.push_back(std::string(col_ - c, '\b'));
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
  bool rewritable(const Cell& c) const {
    if (c.width != 1 || c.ch[1] != 0 || !same_look(c, Cell{c.ch, 1, pen_})) return false;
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
        ok = rewritable(cur(r, x));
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
        if (same_look(cur(r, x), n) && x > c) break;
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
      for (int i = 1; i < VTERM_MAX_CHARS_PER_CELL && t.ch[i]; ++i) append_utf8(out_, t.ch[i]);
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
      if (!same_look(cur(r, x), to_.at(r, x))) last = n;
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
    for (int x = c; x < kCols && is_blank(to_.at(r, x)) && same_look(to_.at(r, x), t); ++x) {
      ++run;
      if (!same_look(cur(r, x), to_.at(r, x))) last = x - c + 1;
    }
    int next = -1;  // the next changed cell on this row after the run
    for (int x = c + last; x < kCols; ++x)
      if (!same_look(cur(r, x), to_.at(r, x))) {
        next = x;
        break;
      }
    const Pen p = blank_pen(t);
    const std::string pen_bytes = sgr(pen_, p);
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
    const bool erase = caps_.bce || (p.shown_bg() == kDefaultBg && !p.reverse);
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
        out_ += std::string(last - 1, ' ');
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

std::string ideal_bytes(const Snap& from, const Snap& to, Caps caps = {}) {
  std::string best;
  for (bool clear : {false, true}) {
    Encoder e(from, to, clear, caps);
    e.set_visible(from.cursor_visible);
    std::string s = e.run();
    if (!clear || s.size() < best.size()) best = s;
  }
  return best;
}

// Replays the history and then the encoding; true when that makes `want`.
bool encoding_holds(std::string_view history, std::string_view encoding, const Snap& want) {
  Emulator e;
  e.feed(history);
  e.feed(encoding);
  return same_screen(e.snap(), want);
}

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
    const int i = s.r * (kCols + 1) + s.c;
    return best_source_[i] == run && run >= 0 ? second_[i] : best_[i];
  }

 private:
  void put_at(int i, int d, int source) {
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
    put_at(p.r * (kCols + 1) + p.c, d, source);
    // A pending wrap also stands where the next row begins, and the terminal
    // reports it in the last column.
    if (p.c == kCols && p.r + 1 < kRows) put_at((p.r + 1) * (kCols + 1), d, source);
    if (p.c == kCols) put_at(p.r * (kCols + 1) + kCols - 1, d, source);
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
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && t.ch[i]; ++i)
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

int lower_bound_bytes(const Snap& from, const Snap& to, Caps caps = {}) {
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

// ============================================================== processes

struct Key {
  enum Kind { Tab, BackTab, Enter, Escape, Backspace, Left, Right, Up, Down, End, Text } kind;
  std::string text;
  int times = 1;
};

std::string key_bytes(Emulator& e, const Key& k) {
  std::string one;
  switch (k.kind) {
    case Key::Tab:
      one = e.key(VTERM_KEY_TAB);
      break;
    case Key::BackTab:
      one = e.key(VTERM_KEY_TAB, VTERM_MOD_SHIFT);
      break;
    case Key::Enter:
      one = e.key(VTERM_KEY_ENTER);
      break;
    case Key::Escape:
      one = e.key(VTERM_KEY_ESCAPE);
      break;
    case Key::Backspace:
      one = e.key(VTERM_KEY_BACKSPACE);
      break;
    case Key::Left:
      one = e.key(VTERM_KEY_LEFT);
      break;
    case Key::Right:
      one = e.key(VTERM_KEY_RIGHT);
      break;
    case Key::Up:
      one = e.key(VTERM_KEY_UP);
      break;
    case Key::Down:
      one = e.key(VTERM_KEY_DOWN);
      break;
    case Key::End:
      one = e.key(VTERM_KEY_END);
      break;
    case Key::Text:
      one = e.text(k.text);
      break;
  }
  std::string out;
  for (int i = 0; i < k.times; ++i) out += one;
  return out;
}

// One write to the program. A step with a label is measured; one without
// only brings the program where the next measured step starts.
struct Step {
  Step(std::string l, std::vector<Key> k, std::string a = {}, double first_wait = 300)
      : label(std::move(l)), keys(std::move(k)), action(std::move(a)), first_wait_ms(first_wait) {}
  std::string label;
  std::vector<Key> keys;
  std::string action;          // what the step does in this program, for the tables
  double first_wait_ms = 300;  // for the first byte of the answer
  double quiet_ms = 40;        // silence that ends an unmeasured answer
  bool until_exit = false;     // measured to the moment the program has gone
};

struct Program {
  Program(std::string n, std::vector<std::string> a, std::vector<Step> s,
          std::vector<std::string> r, std::string c = {})
      : name(std::move(n)),
        argv(std::move(a)),
        steps(std::move(s)),
        ready(std::move(r)),
        cwd(std::move(c)) {}
  std::string name;
  std::vector<std::string> argv;
  std::vector<Step> steps;
  // Texts that are all on the screen once the first frame is complete; none:
  // the floor's echo program, which draws nothing.
  std::vector<std::string> ready;
  std::string cwd;  // under the scratch folder; empty: the scratch folder
  std::string term = "xterm-256color";
  bool memory = true;  // sampled (not for the floor)
  // The size the kernel tells the program (0 by 0: one it cannot tell); the
  // emulator stays 80x25 and drops what falls past it, so the bytes of such
  // a run are not set against greedy encodings.
  int rows = kRows, cols = kCols;
  std::vector<std::string> env;  // entries added to the environment
  // An address-space limit in MB, 0 for none: a program that would fill
  // gigabytes at a huge size fails instead of taking the machine's memory.
  long limit_mb = 0;
  bool at_80x25() const { return rows == kRows && cols == kCols; }
};

struct Memory {
  long hwm_kb = 0, pss_kb = 0, private_kb = 0, dirty_kb = 0;  // each its own peak
};

struct Measure {
  std::string label;
  std::size_t bytes = 0;
  std::size_t ideal = 0;
  int bound = -1;  // -1: the screen scrolled, which no bound here covers
  double ms_last = 0;
  double cpu_ms = -1;       // user and system time of the whole process, for an exit
  double step_cpu_ms = -1;  // time the program ran on a CPU for this step
  bool answered = false;
};

struct SessionResult {
  std::vector<Measure> measures;  // the first frame first
  Memory memory;
  int encoder_mismatches = 0;
  std::string problem;
};

struct Options {
  std::string meridock;
  std::string out;
  int runs = 7;
  double first_quiet_ms = 100;  // after the expected screen is there
  double key_quiet_ms = 100;
  int escape_delay_ms = 10;  // the panel's; given to the peers as ESCDELAY
  std::string scratch;
  std::string trace;  // a file for every answer's bytes in the first run, made readable
  std::vector<int> folders = {10, 100000, 300000};
  std::vector<std::string> only;  // run only the programs whose names hold one of these
  int long_text = 20000, short_text = 300;
};

// A byte dump that shows escape sequences as text: ESC as "\e", C0 as "^X".
std::string readable(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 0x1B)
      out += "\\e";
    else if (c < 0x20 || c == 0x7F)
      out += "^" + std::string(1, static_cast<char>(c ^ 0x40));
    else
      out += static_cast<char>(c);
  }
  return out;
}

std::vector<std::string> child_environment(const std::string& term, int escape_delay_ms) {
  static const char* const kDropped[] = {
      "TERM=",     "LANG=",    "LANGUAGE=", "LC_",    "LINES=", "COLUMNS=", "NO_COLOR=",
      "ESCDELAY=", "NCURSES_", "TERMINFO",  "DIALOG", "NEWT_",  "TERMCAP=", "COLORTERM="};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view s(*e);
    bool drop = false;
    for (const char* d : kDropped) drop = drop || s.rfind(d, 0) == 0;
    if (!drop) env.emplace_back(s);
  }
  env.push_back("TERM=" + term);
  env.push_back("LANG=C.UTF-8");
  // Every curses program waits as long for the rest of an escape sequence.
  env.push_back("ESCDELAY=" + std::to_string(escape_delay_ms));
  return env;
}

// Reads a /proc file whole (they are small) with plain system calls.
std::string read_proc(const std::string& path) {
  std::string out;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return out;
}

long proc_field_kb(const std::string& text, const char* field) {
  const std::size_t at = text.find(field);
  return at == std::string::npos ? -1
                                 : std::strtol(text.c_str() + at + std::strlen(field), nullptr, 10);
}

// Samples the program's memory every 2 ms while it runs and keeps each peak:
// VmHWM (the kernel keeps that peak itself), PSS, and private pages
// (Private_Clean + Private_Dirty), which leave out shared libraries' pages.
class MemorySampler {
 public:
  explicit MemorySampler(pid_t pid) : pid_(pid), thread_([this] { loop(); }) {}
  ~MemorySampler() { stop(); }
  MemorySampler(const MemorySampler&) = delete;
  MemorySampler& operator=(const MemorySampler&) = delete;
  void stop() {
    if (thread_.joinable()) {
      done_ = true;
      thread_.join();
    }
  }
  void sample() {
    const std::string base = "/proc/" + std::to_string(pid_);
    const std::string rollup = read_proc(base + "/smaps_rollup");
    const std::string status = read_proc(base + "/status");
    const long hwm = proc_field_kb(status, "VmHWM:");
    const long pss = proc_field_kb(rollup, "\nPss:");
    const long clean = proc_field_kb(rollup, "Private_Clean:");
    const long dirty = proc_field_kb(rollup, "Private_Dirty:");
    std::lock_guard<std::mutex> lock(mutex_);
    if (hwm > 0) peak_.hwm_kb = std::max(peak_.hwm_kb, hwm);
    if (pss > 0) peak_.pss_kb = std::max(peak_.pss_kb, pss);
    if (clean >= 0 && dirty >= 0) peak_.private_kb = std::max(peak_.private_kb, clean + dirty);
    if (dirty >= 0) peak_.dirty_kb = std::max(peak_.dirty_kb, dirty);
  }
  Memory peak() {
    std::lock_guard<std::mutex> lock(mutex_);
    return peak_;
  }

 private:
  void loop() {
    while (!done_) {
      sample();
      const timespec ts{0, 2000000};
      nanosleep(&ts, nullptr);
    }
  }
  pid_t pid_;
  std::atomic<bool> done_{false};
  std::mutex mutex_;
  Memory peak_;
  std::thread thread_;
};

class Child {
 public:
  Child(const Program& prog, const std::string& cwd, int escape_delay_ms) {
    const std::vector<std::string>& argv = prog.argv;
    const bool sample = prog.memory;
    int stamp[2];
    if (pipe2(stamp, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(prog.rows);
    ws.ws_col = static_cast<unsigned short>(prog.cols);
    std::vector<std::string> env = child_environment(prog.term, escape_delay_ms);
    env.insert(env.end(), prog.env.begin(), prog.env.end());
    std::vector<char*> argp, envp;
    for (const auto& a : argv) argp.push_back(const_cast<char*>(a.c_str()));
    argp.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_ = forkpty(&fd_, nullptr, nullptr, &ws);
    if (pid_ < 0) throw std::runtime_error("forkpty");
    if (pid_ == 0) {
      close(stamp[0]);
      if (chdir(cwd.c_str()) != 0) _exit(126);
      if (prog.limit_mb > 0) {
        const rlimit as{static_cast<rlim_t>(prog.limit_mb) << 20, static_cast<rlim_t>(prog.limit_mb)
                                                                      << 20};
        setrlimit(RLIMIT_AS, &as);
      }
      timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      const long long ns = now.tv_sec * 1000000000LL + now.tv_nsec;
      if (write(stamp[1], &ns, sizeof ns) != sizeof ns) _exit(126);
      execvpe(argp[0], argp.data(), envp.data());
      const char msg[] = "ptymeter: cannot start the program\r\n";
      if (write(1, msg, sizeof msg - 1) < 0) _exit(127);
      _exit(127);
    }
    close(stamp[1]);
    long long ns = 0;
    ssize_t got;
    do got = read(stamp[0], &ns, sizeof ns);
    while (got < 0 && errno == EINTR);
    // The pipe closes on exec: from then on /proc shows the program, not our fork.
    char rest;
    while (read(stamp[0], &rest, 1) < 0 && errno == EINTR) {
    }
    close(stamp[0]);
    exec_at_ = Clock::time_point(std::chrono::nanoseconds(ns));
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    if (sample) sampler_ = std::make_unique<MemorySampler>(pid_);
  }
  ~Child() { stop(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  int fd() const { return fd_; }
  Clock::time_point exec_at() const { return exec_at_; }
  Memory memory() {
    if (!sampler_) return {};
    if (pid_ > 0) sampler_->sample();
    return sampler_->peak();
  }

  bool exited() {
    if (pid_ < 0) return true;
    int status;
    rusage ru{};
    if (wait4(pid_, &status, WNOHANG, &ru) == pid_) {
      gone(ru);
      return true;
    }
    return false;
  }
  // Waits up to `ms` for the program to end.
  bool wait_exit(double ms) {
    const Clock::time_point until = Clock::now() + std::chrono::microseconds(long(ms * 1000));
    while (!exited()) {
      if (Clock::now() >= until) return false;
      const timespec ts{0, 50000};
      nanosleep(&ts, nullptr);
    }
    return true;
  }
  Clock::time_point exit_at() const { return exit_at_; }
  double cpu_ms() const { return cpu_ms_; }
  // The time the running program has spent on a CPU, from the scheduler's
  // own count in nanoseconds (user and system time come in 10 ms ticks, too
  // coarse for a key); -1 when the kernel keeps none.
  double cpu_so_far_ms() const {
    if (pid_ <= 0) return -1;
    const std::string stat = read_proc("/proc/" + std::to_string(pid_) + "/schedstat");
    return stat.empty() ? -1 : std::strtod(stat.c_str(), nullptr) / 1e6;
  }

  void stop() {
    if (pid_ > 0 && !exited()) {
      if (sampler_) sampler_->sample();
      kill(-pid_, SIGTERM);
      kill(pid_, SIGTERM);
      for (int i = 0; i < 100 && !exited(); ++i) {
        drain();
        usleep(10000);
      }
      if (!exited()) {
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        int status;
        waitpid(pid_, &status, 0);
        pid_ = -1;
      }
    }
    if (sampler_) sampler_->stop();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  void gone(const rusage& ru) {
    exit_at_ = Clock::now();
    cpu_ms_ = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
              (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
    if (sampler_) sampler_->stop();
    pid_ = -1;
  }
  void drain() {
    char buf[4096];
    pollfd p{fd_, POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN) && ::read(fd_, buf, sizeof buf) > 0) {
    }
  }
  pid_t pid_ = -1;
  int fd_ = -1;
  Clock::time_point exec_at_, exit_at_;
  double cpu_ms_ = -1;
  std::unique_ptr<MemorySampler> sampler_;
};

struct Answer {
  std::string bytes;
  Clock::time_point first, last;
  bool any = false;
  bool ready = false;   // the expected texts were all on the screen
  bool closed = false;  // the terminal closed: the program has gone
};

bool has_query(std::string_view s) {
  static const char* const kQueries[] = {"\x1b[6n",  "\x1b[c",    "\x1b[0c",  "\x1b[>c",
                                         "\x1b[>0c", "\x1b]10;?", "\x1b]11;?"};
  for (const char* q : kQueries)
    if (s.find(q) != std::string_view::npos) return true;
  return false;
}

// The screen as text, a line a row.
std::string screen_text(const Snap& s) {
  std::string out;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      const Cell& cell = s.at(r, c);
      append_utf8(out, cell.ch[0] ? cell.ch[0] : ' ');
    }
    out += '\n';
  }
  return out;
}

bool shows_all(const Snap& s, const std::vector<std::string>& texts) {
  const std::string screen = screen_text(s);
  for (const std::string& t : texts)
    if (screen.find(t) == std::string::npos) return false;
  return true;
}

// Writes `send` and reads the answer until the output has been quiet for
// quiet_ms (or nothing came within first_wait_ms). With `ready` texts, the
// answer lasts at least until they are all on the screen (first_wait_ms is
// then the limit for that) and the quiet period counts from there. Bytes go
// to the emulator once the answer is complete, so its work does not delay
// the clock, unless they ask the terminal something or the screen is watched.
Answer read_answer(Child& child, Emulator& emu, Clock::time_point from, std::string_view send,
                   double first_wait_ms, double quiet_ms,
                   const std::vector<std::string>* ready = nullptr) {
  Answer a;
  std::size_t fed = 0;
  char buf[65536];
  const bool watch = ready && !ready->empty();
  for (;;) {
    const bool waiting = watch && !a.ready;
    const Clock::time_point deadline =
        a.any && !waiting
            ? a.last + std::chrono::microseconds(static_cast<long>(quiet_ms * 1000))
            : from + std::chrono::microseconds(static_cast<long>(first_wait_ms * 1000));
    const Clock::time_point now = Clock::now();
    if (now >= deadline && send.empty()) break;
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::max(deadline - now, Clock::duration::zero()));
    timespec ts{static_cast<time_t>(left.count() / 1000000000),
                static_cast<long>(left.count() % 1000000000)};
    pollfd p{child.fd(), static_cast<short>(POLLIN | (send.empty() ? 0 : POLLOUT)), 0};
    const int r = ppoll(&p, 1, &ts, nullptr);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) continue;
    if ((p.revents & POLLOUT) && !send.empty()) {
      const ssize_t n = ::write(child.fd(), send.data(), send.size());
      if (n > 0) send.remove_prefix(static_cast<std::size_t>(n));
      if (n < 0 && errno != EAGAIN && errno != EINTR) send = {};
    }
    if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
    const ssize_t n = ::read(child.fd(), buf, sizeof buf);
    if (n <= 0) {
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      a.closed = true;  // EIO: the program has gone and the terminal with it
      break;
    }
    const Clock::time_point t = Clock::now();
    if (!a.any) a.first = t;
    a.any = true;
    a.last = t;
    a.bytes.append(buf, static_cast<std::size_t>(n));
    if (watch || has_query(std::string_view(a.bytes).substr(fed > 8 ? fed - 8 : 0))) {
      emu.feed(std::string_view(a.bytes).substr(fed));
      fed = a.bytes.size();
      const std::string reply = emu.take_output();
      if (!reply.empty() && ::write(child.fd(), reply.data(), reply.size()) < 0) {
      }
      if (watch && !a.ready) a.ready = shows_all(emu.snap(), *ready);
    }
  }
  emu.feed(std::string_view(a.bytes).substr(fed));
  const std::string reply = emu.take_output();
  if (!reply.empty() && ::write(child.fd(), reply.data(), reply.size()) < 0) {
  }
  return a;
}

SessionResult run_session(const Program& prog, const Options& opt, bool trace) {
  SessionResult res;
  std::ofstream dump;
  if (trace && !opt.trace.empty()) {
    dump.open(opt.trace, std::ios::app);
    dump << "==== " << prog.name << "\n";
  }
  Emulator emu;
  std::string history;
  Snap before = emu.snap();
  Child child(prog, prog.cwd.empty() ? opt.scratch : opt.scratch + "/" + prog.cwd,
              opt.escape_delay_ms);

  auto record = [&](const std::string& label, const Answer& a, Clock::time_point from,
                    int scrolls_before, double cpu_ms = -1) {
    const Snap after = emu.snap();
    Measure m;
    m.label = label;
    m.step_cpu_ms = cpu_ms;
    m.bytes = a.bytes.size();
    m.answered = a.any;
    m.ms_last = a.any ? ms_between(from, a.last) : 0;
    if (!prog.at_80x25()) {
      // A first frame counts only when it was drawn, not an error message.
      if (label == "first frame") m.answered = a.ready;
      res.measures.push_back(m);
      return;
    }
    const Caps caps = caps_for(prog.term);
    const std::string ideal = ideal_bytes(before, after, caps);
    m.ideal = ideal.size();
    m.bound = emu.scrolls() == scrolls_before ? lower_bound_bytes(before, after, caps) : -1;
    if (dump.is_open())
      dump << "-- " << label << ": " << m.bytes << " bytes, ideal " << m.ideal << ", bound "
           << m.bound << "\n"
           << readable(a.bytes) << "\n-- ideal: " << readable(ideal) << "\n";
    if (!encoding_holds(history, ideal, after)) ++res.encoder_mismatches;
    res.measures.push_back(m);
  };

  if (!prog.ready.empty()) {
    const int scrolls = emu.scrolls();
    const Answer a =
        read_answer(child, emu, child.exec_at(), {}, 60000, opt.first_quiet_ms, &prog.ready);
    if (!a.ready)
      res.problem = prog.limit_mb > 0 ? "no first frame within the address-space limit of " +
                                            std::to_string(prog.limit_mb) + " MB"
                                      : "the first frame never showed all of its expected texts";
    record("first frame", a, child.exec_at(), scrolls);
    history += a.bytes;
    before = emu.snap();
  } else {
    // The echo program is ready once its terminal is raw; give it that moment.
    read_answer(child, emu, child.exec_at(), {}, 200, 50);
  }

  for (const Step& step : prog.steps) {
    std::string bytes;
    for (const Key& k : step.keys) bytes += key_bytes(emu, k);
    const int scrolls = emu.scrolls();
    const bool measured = !step.label.empty();
    const double cpu_before = measured ? child.cpu_so_far_ms() : -1;
    const Clock::time_point sent = Clock::now();
    Answer a = read_answer(child, emu, sent, bytes,
                           measured ? std::max(step.first_wait_ms, 1500.0) : step.first_wait_ms,
                           measured ? opt.key_quiet_ms : step.quiet_ms);
    if (step.until_exit) {
      Measure m;
      m.label = step.label;
      m.bytes = a.bytes.size();
      m.answered = child.wait_exit(3000);
      m.ms_last = m.answered ? ms_between(sent, child.exit_at()) : 0;
      m.cpu_ms = child.cpu_ms();
      res.measures.push_back(m);
      break;
    }
    if (measured) {
      const double cpu_after = child.cpu_so_far_ms();
      record(step.label, a, sent, scrolls,
             cpu_before >= 0 && cpu_after >= cpu_before ? cpu_after - cpu_before : -1);
    }
    history += a.bytes;
    before = emu.snap();
    if (a.closed || child.exited()) break;
  }
  res.memory = child.memory();
  return res;
}

// ============================================================== the programs

Key K(Key::Kind kind, int times = 1) {
  return Key{kind, {}, times};
}
Key T(std::string text) {
  return Key{Key::Text, std::move(text)};
}

void repeat(std::vector<Step>& steps, Key k, int n) {
  for (int i = 0; i < n; ++i) steps.push_back(Step{"", {k}});
}

// Texts on the last rows of the panel's first screen, drawn last.
const std::vector<std::string> kPanelReady = {"End Line:"};
// The buttons' row that the peers draw under their lists.
const std::vector<std::string> kPeerReady = {"Cancel"};

// The panel: Tab order Text1, Text2, Text3, File1, List1, the option groups,
// the check boxes, Text4, Text5, HScroll1, the buttons, About.
Program panel_keys(const std::string& exe) {
  Program p{"meridock", {exe}, {}, kPanelReady};
  auto& s = p.steps;
  s.push_back(Step{"Tab", {K(Key::Tab)}, "focus from Text1 to Text2"});
  repeat(s, K(Key::BackTab), 5);           // -> GO
  s.push_back(Step{"", {K(Key::Enter)}});  // the notice: no input file
  s.push_back(
      Step{"Escape", {K(Key::Escape)}, "closes the notice that GO with an empty Text3 shows"});
  repeat(s, K(Key::BackTab), 3);  // -> HScroll1
  s.push_back(Step{"End", {K(Key::End)}, "HScroll1's thumb to the end"});
  repeat(s, K(Key::Tab), 9);  // -> Text3
  s.push_back(Step{"letter", {T("x")}, "\"x\" typed into the empty Text3"});
  s.push_back(Step{"", {K(Key::Backspace)}});
  s.push_back(Step{"burst", {T("sample_file_0001.kmx")}, "20 characters in one write"});
  s.push_back(Step{"", {K(Key::Tab)}});  // File1: the folder is not there
  s.push_back(Step{"", {K(Key::Escape)}});
  s.push_back(Step{"", {K(Key::Tab)}});  // -> List1
  s.push_back(Step{"Down", {K(Key::Down)}, "next item in List1"});
  return p;
}

// EXIT from the keyboard: Shift-Tab from Text1 to About, Check8, EXIT.
Program panel_exit(const std::string& exe) {
  Program p{"meridock (EXIT)", {exe}, {}, kPanelReady};
  repeat(p.steps, K(Key::BackTab), 3);
  Step exit{"leave", {K(Key::Enter)}, "Enter on EXIT"};
  exit.until_exit = true;
  p.steps.push_back(exit);
  return p;
}

std::string count(long v);

// Keys in one write for the CPU a key costs: so many that the one drawing at
// the end is lost in them.
constexpr int kBurstKeys = 1001;

// A restored samples folder: the settings file names it, so the first frame
// lists it; Tab from Text1 to Text2, Text3 and into File1, which finds it
// unchanged since start-up and keeps its list.
// Then type-ahead against the arrow keys: `letter` begins two names or more,
// and typed again it goes to the next of them, a row down as Down goes;
// `other` begins other names, far from them in a big folder.
Program panel_folder(const std::string& exe, const std::string& cwd, const std::string& first,
                     int files, char letter, char other) {
  Program p{"meridock, " + std::to_string(files) + " files", {exe}, {}, kPanelReady, cwd};
  p.ready.push_back(first);
  auto& s = p.steps;
  repeat(s, K(Key::Tab), 2);
  s.push_back(Step{"Tab into list",
                   {K(Key::Tab)},
                   "Text3 to File1: the folder found unchanged and drawn",
                   20000});
  for (int i = 0; i < 3; ++i) s.push_back(Step{"Down in list", {K(Key::Down)}, "next name"});
  s.push_back(Step{"End in list", {K(Key::End)}, "last name"});
  const std::string typed(1, letter);
  s.push_back(Step{"", {T(typed)}});  // round from the end to the first name with the letter
  for (int i = 0; i < 3; ++i)
    s.push_back(Step{"letter in list", {T(typed)}, "the next name with that first letter"});
  // Each key of a burst selects the next name, a new one each time (there
  // are more names with the letter than keys in a big folder), as the
  // letter does; the burst ends in one drawing.
  // The jumps: the two letters by turns, each a prefix of its own (Left,
  // which does nothing in a list, ends it), so every one is a search of
  // the whole list that lands far from where the last one did.
  std::vector<Key> arrows, letters, jumps;
  for (int i = 0; i < kBurstKeys; ++i) {
    arrows.push_back(K(Key::Down));
    letters.push_back(T(typed));
    jumps.push_back(T(std::string(1, i % 2 ? other : letter)));
    jumps.push_back(K(Key::Left));
  }
  s.push_back(Step{"Down burst", arrows, count(kBurstKeys) + " times Down, in one write"});
  s.push_back(Step{"jump burst", jumps,
                   count(kBurstKeys) + " times one of two letters and Left, in one write"});
  s.push_back(Step{"letter burst", letters,
                   count(kBurstKeys) + " times the letter, in one write: type-ahead"});
  return p;
}

Program dialog_fselect(const std::string& folder, const std::string& first, int files) {
  Program p{"dialog --fselect, " + std::to_string(files) + " files",
            {"dialog", "--fselect", folder + "/", "20", "76"},
            {},
            kPeerReady};
  p.ready.push_back(first);
  return p;
}

// A long text in Text3: typed in one write, then keys at its end.
Program panel_text(const std::string& exe, int chars) {
  Program p{"meridock, text of " + std::to_string(chars), {exe}, {}, kPanelReady};
  // Letters, digits, blanks and a two-byte letter now and then.
  std::string text;
  for (int i = 0; i < chars; ++i)
    text += i % 10 == 9 ? "\xc3\xa9" : std::string(1, "abcXYZ 123"[i % 10]);
  auto& s = p.steps;
  repeat(s, K(Key::Tab), 2);  // -> Text3
  Step type{"", {T(text)}};
  type.first_wait_ms = 5000;
  type.quiet_ms = 100;
  s.push_back(type);
  // One key, then 2,001 in one write: pairs that leave the text and caret as
  // they were, so the cost is the keys' own and not the round trip's, and one
  // more key whose change on the screen ends the answer.
  std::vector<Key> typed, moved;
  for (int i = 0; i < 1000; ++i) {
    typed.push_back(T("x"));
    typed.push_back(K(Key::Backspace));
    moved.push_back(K(Key::Left));
    moved.push_back(K(Key::Right));
  }
  typed.push_back(K(Key::Backspace));
  moved.push_back(K(Key::Left));
  s.push_back(Step{"Backspace", {K(Key::Backspace)}, "one character off the end"});
  s.push_back(Step{"x, Backspace x1000", typed,
                   "a letter typed and taken off 1,000 times, then Backspace, in one write"});
  s.push_back(Step{"Left", {K(Key::Left)}, "caret one character back"});
  s.push_back(
      Step{"Left, Right x1000", moved, "caret back and on 1,000 times, then Left, in one write"});
  return p;
}

// The panel under another terminal type: its first frame, then a letter
// typed into the empty Text3, each against the greedy encoding and the bound
// for what that type offers.
const std::vector<std::string> kOtherTerms = {"tmux-256color", "screen-256color", "xterm", "linux"};

Program panel_term(const std::string& exe, const std::string& term) {
  Program p{"meridock, TERM=" + term, {exe}, {}, kPanelReady};
  p.term = term;
  p.memory = false;
  repeat(p.steps, K(Key::Tab), 2);
  p.steps.push_back(Step{"letter", {T("x")}, "\"x\" typed into the empty Text3"});
  return p;
}

Program dialog_form() {
  Program p{
      "dialog --form", {"dialog", "--form", "Fill in the form", "20", "70", "10"}, {}, kPeerReady};
  for (int i = 1; i <= 10; ++i) {
    const std::string row = std::to_string(i);
    for (const std::string& a :
         std::vector<std::string>{"Field " + row + ":", row, "1", "", row, "12", "40", "0"})
      p.argv.push_back(a);
  }
  p.steps = {Step{"letter", {T("x")}, "\"x\" into field 1"},
             Step{"Down", {K(Key::Down)}, "to field 2"},
             Step{"End", {K(Key::End)}, "in field 2 (nothing moves)"},
             Step{"Tab", {K(Key::Tab)}, "to the buttons"},
             Step{"Escape", {K(Key::Escape)}, "leaves dialog", 3000}};
  return p;
}

std::vector<std::string> checklist_items() {
  static const char* const kTags[] = {"alpha", "bravo",   "charlie", "delta",
                                      "echo",  "foxtrot", "golf",    "hotel"};
  std::vector<std::string> v;
  for (const char* t : kTags) {
    v.push_back(t);
    v.push_back(std::string("item ") + t);
    v.push_back("off");
  }
  return v;
}

Program checklist(const std::string& tool) {
  Program p{tool + " --checklist",
            {tool, "--checklist", "Choose items", "20", "60", "8"},
            {},
            kPeerReady};
  for (const std::string& a : checklist_items()) p.argv.push_back(a);
  const bool newt = tool == "whiptail";
  p.steps = {Step{"letter", {T("c")}, newt ? "\"c\" (no answer)" : "\"c\": to charlie"},
             Step{"Down", {K(Key::Down)}, "next item"},
             Step{"End", {K(Key::End)}, newt ? "(no answer)" : "last item"},
             Step{"Tab", {K(Key::Tab)}, "to the buttons"},
             Step{"Escape", {K(Key::Escape)}, "leaves " + tool, 3000}};
  return p;
}

Program checklist_exit(const std::string& tool) {
  Program p = checklist(tool);
  p.name += " (OK)";
  Step exit{"leave", {K(Key::Enter)}, "Enter on OK"};
  exit.until_exit = true;
  p.steps = {exit};
  return p;
}

// Huge terminals: the size the kernel tells the program, or none with LINES
// and COLUMNS at their largest. The first frame, then Ctrl-C to the process
// gone. dialog's box is put at the top left, where the emulator shows it.
struct HugeSize {
  const char* name;
  int rows, cols;
  bool env;  // LINES=COLUMNS=32767
};
const HugeSize kHugeSizes[] = {{"80x25", kRows, kCols, false},
                               {"1000x1000", 1000, 1000, false},
                               {"3000x3000", 3000, 3000, false},
                               {"10000x10000", 10000, 10000, false},
                               {"0x0, LINES=COLUMNS=32767", 0, 0, true}};
constexpr long kHugeLimitMb = 2048;

Program at_huge_size(Program p, const HugeSize& size) {
  p.name += " at " + std::string(size.name);
  p.rows = size.rows;
  p.cols = size.cols;
  if (size.env) p.env = {"LINES=32767", "COLUMNS=32767"};
  p.limit_mb = kHugeLimitMb;
  Step stop{"Ctrl-C", {T("\x03")}, "ends the program"};
  stop.until_exit = true;
  p.steps = {stop};
  return p;
}

Program panel_huge(const std::string& exe, const HugeSize& size) {
  return at_huge_size(Program{"meridock", {exe}, {}, kPanelReady}, size);
}

Program dialog_huge(const HugeSize& size) {
  Program p{"dialog --checklist",
            {"dialog", "--begin", "0", "0", "--checklist", "Choose items", "20", "60", "8"},
            {},
            kPeerReady};
  for (const std::string& a : checklist_items()) p.argv.push_back(a);
  return at_huge_size(p, size);
}

Program echo_floor(const std::string& self) {
  Program p{"floor (echo)", {self, "--echo"}, {}, {}};
  p.memory = false;
  for (int i = 0; i < 20; ++i) p.steps.push_back(Step{"round trip", {T("x")}, "one byte back"});
  return p;
}

// ============================================================== statistics

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

struct Stats {
  double min = 0, median = 0, max = 0;
  int n = 0;
};

// Over the values that are there (NaN: that run had none).
Stats stats(const std::vector<double>& all) {
  std::vector<double> v;
  for (double x : all)
    if (!std::isnan(x)) v.push_back(x);
  Stats s;
  s.n = static_cast<int>(v.size());
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.min = v.front();
  s.max = v.back();
  const std::size_t m = v.size() / 2;
  s.median = v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
  return s;
}

// Round by round, a over b where both are there.
std::vector<double> paired(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> out;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    out.push_back(!std::isnan(a[i]) && !std::isnan(b[i]) && b[i] > 0 ? a[i] / b[i] : kNone);
  return out;
}

// Every measure of one program and label, one slot a run (NaN where missing).
struct Series {
  std::vector<double> bytes, ideal, bound, ms_last, cpu_ms, step_cpu_ms;
  int unanswered = 0;
  std::string action;
  std::vector<double> ratio_ideal() const { return paired(bytes, ideal); }
  std::vector<double> ratio_bound() const { return paired(bytes, bound); }
};

struct MemorySeries {
  std::vector<double> hwm, pss, priv, dirty;
};

struct Results {
  int runs = 0;
  std::map<std::string, std::map<std::string, Series>> by_program;
  std::map<std::string, MemorySeries> memory;
  std::vector<std::string> order;  // program names in run order
  std::map<std::string, std::vector<std::string>> labels;
  int mismatches = 0;
  std::vector<std::string> problems;

  void add(const Program& prog, int run, const SessionResult& r) {
    const std::string& name = prog.name;
    if (std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);
    auto slot = [run, this](std::vector<double>& v, double x) {
      v.resize(static_cast<std::size_t>(runs), kNone);
      v[static_cast<std::size_t>(run)] = x;
    };
    for (const Measure& m : r.measures) {
      auto& l = labels[name];
      if (std::find(l.begin(), l.end(), m.label) == l.end()) l.push_back(m.label);
      Series& s = by_program[name][m.label];
      for (const Step& st : prog.steps)
        if (st.label == m.label) s.action = st.action;
      slot(s.bytes, static_cast<double>(m.bytes));
      slot(s.ideal, m.ideal > 0 ? static_cast<double>(m.ideal) : kNone);
      slot(s.bound, m.bound > 0 ? static_cast<double>(m.bound) : kNone);
      slot(s.ms_last, m.answered ? m.ms_last : kNone);
      slot(s.cpu_ms, m.cpu_ms >= 0 ? m.cpu_ms : kNone);
      slot(s.step_cpu_ms, m.step_cpu_ms >= 0 ? m.step_cpu_ms : kNone);
      if (!m.answered) ++s.unanswered;
    }
    if (prog.memory && r.memory.hwm_kb > 0) {
      MemorySeries& ms = memory[name];
      slot(ms.hwm, static_cast<double>(r.memory.hwm_kb));
      slot(ms.pss, r.memory.pss_kb > 0 ? static_cast<double>(r.memory.pss_kb) : kNone);
      slot(ms.priv, r.memory.private_kb > 0 ? static_cast<double>(r.memory.private_kb) : kNone);
      slot(ms.dirty, r.memory.dirty_kb > 0 ? static_cast<double>(r.memory.dirty_kb) : kNone);
    }
    mismatches += r.encoder_mismatches;
    const std::string problem = name + ": " + r.problem;
    if (!r.problem.empty() &&
        std::find(problems.begin(), problems.end(), problem) == problems.end())
      problems.push_back(problem);
  }
  const Series* find(const std::string& prog, const std::string& label) const {
    auto p = by_program.find(prog);
    if (p == by_program.end()) return nullptr;
    auto l = p->second.find(label);
    return l == p->second.end() ? nullptr : &l->second;
  }
  const MemorySeries* mem(const std::string& prog) const {
    auto m = memory.find(prog);
    return m == memory.end() ? nullptr : &m->second;
  }
};

std::string fmt(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// With thousands separated: 300,000.
std::string count(long v) {
  std::string s = std::to_string(v);
  for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3)
    s.insert(static_cast<std::size_t>(i), ",");
  return s;
}

std::string range(const std::vector<double>& v, int decimals) {
  const Stats s = stats(v);
  if (s.n == 0) return "-";
  if (s.min == s.max) return fmt(s.median, decimals);
  return fmt(s.median, decimals) + " (" + fmt(s.min, decimals) + "-" + fmt(s.max, decimals) + ")";
}

int time_decimals(double v) {
  return v < 10 ? 2 : 1;
}

std::string kb(const std::vector<double>& v) {
  const Stats s = stats(v);
  if (s.n == 0) return "-";
  return fmt(s.min, 0) + " / " + fmt(s.median, 0) + " / " + fmt(s.max, 0);
}

std::string times(const std::vector<double>& v) {
  const Stats s = stats(v);
  if (s.n == 0) return "no answer";
  const int d = time_decimals(s.median);
  return fmt(s.min, d) + " / " + fmt(s.median, d) + " / " + fmt(s.max, d);
}

// "median of a / median of b", then the paired rounds' min / median / max.
std::string ratios(const std::vector<double>& a, const std::vector<double>& b) {
  const Stats sa = stats(a), sb = stats(b);
  if (sa.n == 0 || sb.n == 0 || sb.median <= 0) return "- | -";
  const Stats p = stats(paired(a, b));
  return fmt(sa.median / sb.median, 2) + "x | " +
         (p.n ? fmt(p.min, 2) + " / " + fmt(p.median, 2) + " / " + fmt(p.max, 2) : "-");
}

std::string ratio_median(const std::vector<double>& v) {
  const Stats s = stats(v);
  return s.n ? fmt(s.median, 2) : "-";
}

// ============================================================== the run

std::string machine() {
  std::string cpu = "unknown";
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("model name", 0) == 0) {
      cpu = line.substr(line.find(':') + 2);
      break;
    }
  utsname u{};
  uname(&u);
  return "nproc " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + ", CPU \"" + cpu +
         "\", kernel " + u.sysname + " " + u.release;
}

std::string self_path() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string("ptymeter");
}

// A samples folder of `n` empty files: "00000.kmx", which sorts first in any
// order, and names of 5 to 79 characters in mixed case, digits, '-' and '_',
// every one ending in ".kmx" in some case so the panel's pattern lists them
// all, as dialog does. Returns the bytes of all the names.
long make_folder(const std::string& folder, int n, char* letter, char* other) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  static const char kRest[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";
  static const char* const kEnds[] = {".kmx", ".KMX", ".Kmx", ".kMx"};
  mkdir(folder.c_str(), 0755);
  std::mt19937 rng(static_cast<unsigned>(n));
  std::set<std::string> names = {"00000.kmx"};
  while (static_cast<int>(names.size()) < n) {
    const int length = 5 + static_cast<int>(rng() % 75);  // 5..79 with the ending
    std::string name(1, kLetters[rng() % 52]);
    while (static_cast<int>(name.size()) < length - 4) name += kRest[rng() % 64];
    name += kEnds[rng() % 4];
    names.insert(name);
  }
  // The first letters of the most names and of the most after them, either
  // case, for type-ahead.
  int begins[26] = {};
  for (const std::string& name : names)
    if (std::isalpha(static_cast<unsigned char>(name[0])))
      ++begins[std::tolower(static_cast<unsigned char>(name[0])) - 'a'];
  *letter = static_cast<char>('a' + (std::max_element(begins, begins + 26) - begins));
  begins[*letter - 'a'] = 0;
  *other = static_cast<char>('a' + (std::max_element(begins, begins + 26) - begins));
  long bytes = 0;
  for (const std::string& name : names) {
    bytes += static_cast<long>(name.size());
    const int fd = open((folder + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
  }
  return bytes;
}

// The settings file of the panel's design values with `samples` as the
// samples folder: one line of 25 fields.
void write_settings(const std::string& folder, const std::string& samples) {
  mkdir(folder.c_str(), 0755);
  std::ofstream(folder + "/MERIDOCK.CFG", std::ios::binary)
      << "\"c:\\kormax\\include\",\"" << samples
      << "\",-1,0,-1,0,0,-1,0,0,0,0,-1,0,0,1,0,0,1,1,0,1,0,\"\",\"\"\r\n";
}

void remove_tree(const std::string& path) {
  if (DIR* d = opendir(path.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      const std::string full = path + "/" + n;
      if (e->d_type == DT_DIR)
        remove_tree(full);
      else
        unlink(full.c_str());
    }
    closedir(d);
  }
  rmdir(path.c_str());
}

struct Verdict {
  std::string target, figure, limit;
  bool met;
};

struct FolderRun {
  int files;
  long name_bytes;
  std::string panel, dialog;       // program names
  int reads_at_start = -1;         // -1: not counted
  char letter = 'a', other = 'b';  // typed in the type-ahead steps
};

std::string report(const Results& res, const Options& opt, const std::vector<FolderRun>& folders) {
  std::ostringstream o;
  const std::string panel = "meridock";
  const std::vector<std::string> key_labels = {"Tab", "letter", "Down", "End", "Escape"};
  auto is_small = [](const std::string& prog) {
    return prog.find(", ") == std::string::npos && prog.find("(") == std::string::npos &&
           prog.find(" at ") == std::string::npos;
  };
  o << "Machine: " << machine() << "  \n";
  o << "Runs: " << opt.runs << " rounds, every program once a round in the same order; times in"
    << " ms as min / median / max; bytes as median (min-max). greedy = bytes of our greedy"
    << " encoding of the same screen change (it follows the frame writer's plan); bound = the"
    << " independent lower bound (changed cells, cheapest moves into their runs, colours"
    << " needed). Ratios: of the medians, then min / median / max of the same ratio taken"
    << " round by round. Peers run with ESCDELAY=" << opt.escape_delay_ms
    << ", the panel's own escape delay.\n\n";

  const Series* pf = res.find(panel, "first frame");
  o << "### First frame (until every expected text is on the screen, then 100 ms quiet)\n\n";
  o << "| program | bytes | greedy | bytes / greedy | bound | bytes / bound | ms to last byte |"
    << " vs meridock | paired |\n";
  o << "|---|---:|---:|---:|---:|---:|---:|---:|---|\n";
  for (const std::string& prog : res.order) {
    const Series* s = res.find(prog, "first frame");
    if (!s || !is_small(prog)) continue;
    o << "| " << prog << " | " << range(s->bytes, 0) << " | " << range(s->ideal, 0) << " | "
      << ratio_median(s->ratio_ideal()) << " | " << range(s->bound, 0) << " | "
      << ratio_median(s->ratio_bound()) << " | " << times(s->ms_last) << " | "
      << (pf ? ratios(s->ms_last, pf->ms_last) : "- | -") << " |\n";
  }

  o << "\n### Keys\n\n";
  o << "| program | key | action | bytes | greedy | bytes / greedy | bound | bytes / bound |"
    << " ms to last byte | vs meridock | paired | vs floor |\n";
  o << "|---|---|---|---:|---:|---:|---:|---:|---:|---:|---|---:|\n";
  const Series* floor = res.find("floor (echo)", "round trip");
  const double floor_ms = floor ? stats(floor->ms_last).median : 0;
  for (const std::string& prog : res.order) {
    if (!is_small(prog) || prog == "floor (echo)") continue;
    for (const std::string& k : key_labels) {
      const Series* s = res.find(prog, k);
      if (!s) continue;
      const Series* ps = res.find(panel, k);
      const Stats st = stats(s->ms_last);
      o << "| " << prog << " | " << k << " | " << s->action << " | " << range(s->bytes, 0) << " | "
        << range(s->ideal, 0) << " | " << ratio_median(s->ratio_ideal()) << " | "
        << range(s->bound, 0) << " | " << ratio_median(s->ratio_bound()) << " | "
        << times(s->ms_last) << " | " << (ps ? ratios(s->ms_last, ps->ms_last) : "- | -") << " | "
        << (floor_ms > 0 && st.n ? fmt(st.median / floor_ms, 1) + "x" : "-") << " |\n";
    }
  }
  if (floor)
    o << "| floor (echo) | one byte | written back | " << range(floor->bytes, 0)
      << " | - | - | - | - | " << times(floor->ms_last) << " | - | - | 1.0x |\n";

  o << "\n### Burst: 20 keys in one write (a file name typed into Text3)\n\n";
  const Series* burst = res.find(panel, "burst");
  if (burst) {
    o << "| program | bytes | net change (greedy) | bytes / greedy | bound | bytes / bound |"
      << " ms to last byte |\n";
    o << "|---|---:|---:|---:|---:|---:|---:|\n";
    o << "| meridock | " << range(burst->bytes, 0) << " | " << range(burst->ideal, 0) << " | "
      << ratio_median(burst->ratio_ideal()) << " | " << range(burst->bound, 0) << " | "
      << ratio_median(burst->ratio_bound()) << " | " << times(burst->ms_last) << " |\n";
  }

  o << "\n### Leaving: from the key to the process gone (reaped)\n\n";
  o << "| program | action | ms | CPU ms of the whole process (user + system) | ms vs meridock |"
    << " paired |\n|---|---|---:|---:|---:|---|\n";
  const Series* pexit = res.find("meridock (EXIT)", "leave");
  for (const std::string& prog : res.order) {
    const Series* s = res.find(prog, "leave");
    if (!s) continue;
    o << "| " << prog << " | " << s->action << " | " << times(s->ms_last) << " | "
      << times(s->cpu_ms) << " | " << (pexit ? ratios(s->ms_last, pexit->ms_last) : "- | -")
      << " |\n";
  }

  o << "\n### Peak memory, KB (sampled every 2 ms while the program runs; each figure its own"
    << " peak)\n\n";
  o << "| program | VmHWM | PSS | private | of it dirty | VmHWM vs meridock | paired |"
    << " PSS vs meridock | private vs meridock |\n|---|---:|---:|---:|---:|---:|---|---:|---:|\n";
  const MemorySeries* pm = res.mem(panel);
  for (const std::string& prog : res.order) {
    const MemorySeries* m = res.mem(prog);
    if (!m || !is_small(prog)) continue;
    o << "| " << prog << " | " << kb(m->hwm) << " | " << kb(m->pss) << " | " << kb(m->priv) << " | "
      << kb(m->dirty) << " | " << (pm ? ratios(m->hwm, pm->hwm) : "- | -") << " | "
      << (pm ? ratios(m->pss, pm->pss).substr(0, ratios(m->pss, pm->pss).find(" |")) : "-") << " | "
      << (pm ? ratios(m->priv, pm->priv).substr(0, ratios(m->priv, pm->priv).find(" |")) : "-")
      << " |\n";
  }

  o << "\n### Samples folder at scale: the settings file names a folder of N files (names of 5"
    << " to 79 characters, mixed case), restored at start-up\n\n";
  o << "| files | names' bytes | meridock first frame ms | dialog --fselect first frame ms |"
    << " meridock vs dialog | paired | Tab into File1 until drawn, ms | Tab vs dialog's first"
    << " frame | paired |\n|---:|---:|---:|---:|---:|---|---:|---:|---|\n";
  for (const FolderRun& f : folders) {
    const Series* a = res.find(f.panel, "first frame");
    const Series* d = res.find(f.dialog, "first frame");
    const Series* t = res.find(f.panel, "Tab into list");
    if (!a) continue;
    o << "| " << count(f.files) << " | " << count(f.name_bytes) << " | " << times(a->ms_last)
      << " | " << (d ? times(d->ms_last) : "-") << " | "
      << (d ? ratios(a->ms_last, d->ms_last) : "- | -") << " | " << (t ? times(t->ms_last) : "-")
      << " | " << (t && d ? ratios(t->ms_last, d->ms_last) : "- | -") << " |\n";
  }
  o << "\n| files | program | VmHWM KB | PSS KB | private KB | of it dirty | VmHWM vs dialog |"
    << " paired | PSS vs dialog | private vs dialog "
       "|\n|---:|---|---:|---:|---:|---:|---:|---|---:|---:|\n";
  for (const FolderRun& f : folders) {
    const MemorySeries* d = res.mem(f.dialog);
    for (const std::string& prog : {f.panel, f.dialog}) {
      const MemorySeries* m = res.mem(prog);
      if (!m) continue;
      auto first = [](const std::string& r) { return r.substr(0, r.find(" |")); };
      o << "| " << count(f.files) << " | " << prog.substr(0, prog.find(',')) << " | " << kb(m->hwm)
        << " | " << kb(m->pss) << " | " << kb(m->priv) << " | " << kb(m->dirty) << " | "
        << (d ? ratios(m->hwm, d->hwm) : "- | -") << " | "
        << (d ? first(ratios(m->pss, d->pss)) : "-") << " | "
        << (d ? first(ratios(m->priv, d->priv)) : "-") << " |\n";
    }
  }
  // Memory a listed name costs: the growth over the smallest folder, per name.
  const FolderRun* smallest = folders.empty() ? nullptr : &folders.front();
  std::vector<Verdict> per_name;
  if (smallest && res.mem(smallest->panel)) {
    o << "\n| files | meridock VmHWM growth per name, bytes | private growth per name, bytes |"
      << " bytes of a name, mean | VmHWM growth / name bytes | private growth / name bytes |\n"
      << "|---:|---:|---:|---:|---:|---:|\n";
    const MemorySeries* base = res.mem(smallest->panel);
    for (const FolderRun& f : folders) {
      if (&f == smallest || !res.mem(f.panel)) continue;
      const MemorySeries* m = res.mem(f.panel);
      const double names = f.files - smallest->files;
      const double name_bytes = static_cast<double>(f.name_bytes - smallest->name_bytes) / names;
      const double hwm = (stats(m->hwm).median - stats(base->hwm).median) * 1024 / names;
      const double priv = (stats(m->priv).median - stats(base->priv).median) * 1024 / names;
      o << "| " << count(f.files) << " | " << fmt(hwm, 1) << " | " << fmt(priv, 1) << " | "
        << fmt(name_bytes, 1) << " | " << fmt(hwm / name_bytes, 2) << "x | "
        << fmt(priv / name_bytes, 2) << "x |\n";
      if (&f == &folders.back())
        per_name.push_back({count(f.files) + " files: peak memory (VmHWM) per listed name",
                            fmt(hwm / name_bytes, 2) + "x the name's bytes", "2x",
                            hwm / name_bytes <= 2});
    }
  }
  o << "\n| files | step | action | bytes | greedy | bound | ms "
       "|\n|---:|---|---|---:|---:|---:|---:|\n";
  for (const FolderRun& f : folders)
    for (const char* k : {"Tab into list", "Down in list", "End in list"})
      if (const Series* s = res.find(f.panel, k))
        o << "| " << count(f.files) << " | " << k << " | " << s->action << " | "
          << range(s->bytes, 0) << " | " << range(s->ideal, 0) << " | " << range(s->bound, 0)
          << " | " << times(s->ms_last) << " |\n";

  // A key's CPU from a burst's, in microseconds.
  auto per_key_us = [](const std::vector<double>& burst_ms) {
    std::vector<double> v = burst_ms;
    for (double& x : v) x = x * 1000 / kBurstKeys;
    return v;
  };
  o << "\n### Type-ahead against an arrow key in the file list\n\n"
    << "The letter begins two names or more; typed again it goes to the next of them, a row"
    << " down, as Down goes, so the single keys make the same change on the screen. CPU: the"
    << " program's time on a CPU (the scheduler's count) over " << count(kBurstKeys)
    << " keys in one write, per key: Down; the letter again; and jumps, the letter and a second"
    << " one by turns, each a new prefix that searches the whole list, counted with the Left"
    << " that ends it.\n\n";
  o << "| files | letters | Down bytes | greedy | bytes / greedy | letter bytes | greedy |"
    << " bytes / greedy | Down ms | letter ms | Down: CPU µs per key | letter: CPU µs per key |"
    << " letter / Down | paired | jump and Left: CPU µs | jump / Down | paired |\n"
    << "|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|---:|---:|---|\n";
  for (const FolderRun& f : folders) {
    const Series* d = res.find(f.panel, "Down in list");
    const Series* l = res.find(f.panel, "letter in list");
    const Series* db = res.find(f.panel, "Down burst");
    const Series* lb = res.find(f.panel, "letter burst");
    const Series* jb = res.find(f.panel, "jump burst");
    if (!d || !l || !db || !lb || !jb) continue;
    o << "| " << count(f.files) << " | " << f.letter << ", " << f.other << " | "
      << range(d->bytes, 0) << " | " << range(d->ideal, 0) << " | "
      << ratio_median(d->ratio_ideal()) << " | " << range(l->bytes, 0) << " | "
      << range(l->ideal, 0) << " | " << ratio_median(l->ratio_ideal()) << " | " << times(d->ms_last)
      << " | " << times(l->ms_last) << " | " << times(per_key_us(db->step_cpu_ms)) << " | "
      << times(per_key_us(lb->step_cpu_ms)) << " | " << ratios(lb->step_cpu_ms, db->step_cpu_ms)
      << " | " << times(per_key_us(jb->step_cpu_ms)) << " | "
      << ratios(jb->step_cpu_ms, db->step_cpu_ms) << " |\n";
  }

  const std::string short_text = "meridock, text of " + std::to_string(opt.short_text);
  const std::string long_text = "meridock, text of " + std::to_string(opt.long_text);
  const std::vector<std::string> text_keys = {"Backspace", "x, Backspace x1000", "Left",
                                              "Left, Right x1000"};
  o << "\n### Long text in Text3: keys at the end of " << count(opt.short_text) << " and of "
    << count(opt.long_text) << " characters\n\n";
  o << "| key | action | " << count(opt.short_text) << ": ms | bytes | " << count(opt.long_text)
    << ": ms | bytes | long vs short | paired |\n|---|---|---:|---:|---:|---:|---:|---|\n";
  for (const std::string& k : text_keys) {
    const Series* a = res.find(short_text, k);
    const Series* b = res.find(long_text, k);
    if (!a || !b) continue;
    o << "| " << k << " | " << a->action << " | " << times(a->ms_last) << " | "
      << range(a->bytes, 0) << " | " << times(b->ms_last) << " | " << range(b->bytes, 0) << " | "
      << ratios(b->ms_last, a->ms_last) << " |\n";
  }

  o << "\n### Other terminal types: the panel's bytes against what each type offers\n\n"
    << "| TERM | what the greedy encoding may use | first frame bytes | greedy | bytes / greedy |"
    << " bound | bytes / bound | letter bytes | greedy | bytes / greedy |\n"
    << "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|\n";
  std::vector<std::string> terms = {"xterm-256color"};
  for (const std::string& t : kOtherTerms) terms.push_back(t);
  auto term_program = [&panel](const std::string& t) {
    return t == "xterm-256color" ? panel : "meridock, TERM=" + t;
  };
  for (const std::string& t : terms) {
    const Series* f = res.find(term_program(t), "first frame");
    const Series* l = res.find(term_program(t), "letter");
    if (!f || !l) continue;
    const Caps c = caps_for(t);
    std::string uses = "cursor moves, SGR, EL, ED";
    if (c.rep) uses += ", REP";
    if (c.ech) uses += ", ECH";
    if (c.bce) uses += ", bce";
    if (c.acs) uses += ", ESC ( 0";
    if (c.shift) uses += ", SO/SI after ESC ) 0";
    o << "| " << t << " | " << uses << " | " << range(f->bytes, 0) << " | " << range(f->ideal, 0)
      << " | " << ratio_median(f->ratio_ideal()) << " | " << range(f->bound, 0) << " | "
      << ratio_median(f->ratio_bound()) << " | " << range(l->bytes, 0) << " | "
      << range(l->ideal, 0) << " | " << ratio_median(l->ratio_ideal()) << " |\n";
  }

  o << "\n### Huge terminals: the size the kernel tells the program (the emulator stays 80x25),"
    << " under an address-space limit of " << kHugeLimitMb << " MB\n\n"
    << "| size | meridock VmHWM KB | first frame ms | Ctrl-C to gone, ms | dialog --checklist"
    << " VmHWM KB | first frame ms | meridock VmHWM vs its 80x25 | paired |\n"
    << "|---|---:|---:|---:|---:|---:|---:|---|\n";
  const std::string huge_base = "meridock at " + std::string(kHugeSizes[0].name);
  const MemorySeries* hb = res.mem(huge_base);
  auto first_frame_ms = [&res](const std::string& prog) {
    const Series* s = res.find(prog, "first frame");
    return s && s->unanswered == 0 && stats(s->ms_last).n ? times(s->ms_last) : std::string("-");
  };
  for (const HugeSize& size : kHugeSizes) {
    const std::string pn = "meridock at " + std::string(size.name);
    const std::string dn = "dialog --checklist at " + std::string(size.name);
    const MemorySeries* pmh = res.mem(pn);
    const MemorySeries* dmh = res.mem(dn);
    const Series* stop = res.find(pn, "Ctrl-C");
    const bool dialog_drew = res.find(dn, "first frame") && first_frame_ms(dn) != "-";
    o << "| " << size.name << " | " << (pmh ? kb(pmh->hwm) : "-") << " | " << first_frame_ms(pn)
      << " | " << (stop ? times(stop->ms_last) : "-") << " | " << (dmh ? kb(dmh->hwm) : "-")
      << (dmh && !dialog_drew ? " (no frame)" : "") << " | " << first_frame_ms(dn) << " | "
      << (pmh && hb ? ratios(pmh->hwm, hb->hwm) : "- | -") << " |\n";
  }

  // ---- the targets
  std::vector<Verdict> v;
  if (pf) {
    const double r = stats(pf->ratio_ideal()).median;
    v.push_back({"first frame bytes", fmt(r, 2) + "x greedy", "1.3x", r <= 1.3});
    const Series* df = res.find("dialog --form", "first frame");
    if (df) {
      const double a = stats(pf->ms_last).median, b = stats(df->ms_last).median;
      v.push_back({"first frame median time", fmt(a, 2) + " ms",
                   "dialog --form " + fmt(b, 2) + " ms", a <= b});
    }
  }
  for (const std::string& k : key_labels) {
    const Series* s = res.find(panel, k);
    if (!s) continue;
    const Stats rs = stats(s->ratio_ideal());
    v.push_back({k + " bytes", fmt(rs.median, 2) + "x greedy", "1.3x", rs.n && rs.median <= 1.3});
    if (k != "Escape" && floor_ms > 0) {
      const double m = stats(s->ms_last).median;
      v.push_back({k + " median time", fmt(m, 3) + " ms",
                   "2x floor = " + fmt(2 * floor_ms, 3) + " ms", m <= 2 * floor_ms});
    }
  }
  if (const Series* e = res.find(panel, "Escape")) {
    const double m = stats(e->ms_last).max;
    v.push_back({"Escape answered (slowest run)", fmt(m, 1) + " ms", "30 ms",
                 e->unanswered == 0 && m <= 30});
  }
  if (burst) {
    const double r = stats(burst->ratio_ideal()).median;
    v.push_back({"burst bytes", fmt(r, 2) + "x net change", "2x", r <= 2});
  }
  // EXIT's whole-process time: the CPU the process used from start to end (a
  // first exception that sorted the unwind table showed there). The key to
  // the process gone is in the table above; the two run neck and neck there.
  if (pexit)
    if (const Series* s = res.find("dialog --checklist (OK)", "leave")) {
      const double ca = stats(pexit->cpu_ms).median, cb = stats(s->cpu_ms).median;
      v.push_back({"EXIT: CPU of the whole process (user + system), median", fmt(ca, 2) + " ms",
                   "dialog --checklist (OK) " + fmt(cb, 2) + " ms",
                   pexit->unanswered == 0 && ca <= cb});
    }
  if (pm)
    for (const char* d : {"dialog --form", "dialog --checklist"})
      if (const MemorySeries* m = res.mem(d)) {
        // Every measure: VmHWM favours a program with fewer pages of shared
        // libraries touched, PSS and the dirty pages one that shares them.
        const std::pair<const char*, std::vector<double> MemorySeries::*> measures[] = {
            {"VmHWM", &MemorySeries::hwm},
            {"PSS", &MemorySeries::pss},
            {"private dirty", &MemorySeries::dirty}};
        for (const auto& [what, field] : measures) {
          const double a = stats((*pm).*field).median, b = stats((*m).*field).median;
          v.push_back({std::string("peak memory (") + what + ") vs " + d, fmt(a, 0) + " KB",
                       fmt(b, 0) + " KB", a <= b});
        }
      }
  if (!folders.empty()) {
    const FolderRun& big = folders.back();
    const std::string n = count(big.files) + " files: ";
    const Series* a = res.find(big.panel, "first frame");
    const Series* d = res.find(big.dialog, "first frame");
    const Series* t = res.find(big.panel, "Tab into list");
    if (a && d) {
      const double r = stats(a->ms_last).median / stats(d->ms_last).median;
      v.push_back({n + "start-up to the first frame", fmt(r, 2) + "x dialog --fselect's", "0.5x",
                   r <= 0.5});
    }
    if (t && d) {
      const double r = stats(t->ms_last).median / stats(d->ms_last).median;
      v.push_back({n + "Tab into the list until drawn",
                   fmt(r, 4) + "x dialog --fselect's first frame", "0.02x",
                   t->unanswered == 0 && r <= 0.02});
    }
    if (big.reads_at_start >= 0)
      v.push_back({n + "folder reads at start-up and two focus entries into the list (strace: "
                       "getdents64 to its end)",
                   std::to_string(big.reads_at_start), "1", big.reads_at_start == 1});
    const MemorySeries* pmem = res.mem(big.panel);
    const MemorySeries* dmem = res.mem(big.dialog);
    if (pmem && dmem) {
      const double r = stats(pmem->hwm).median / stats(dmem->hwm).median;
      v.push_back(
          {n + "peak memory (VmHWM)", fmt(r, 2) + "x dialog --fselect's", "1.0x", r <= 1.0});
    }
    for (const Verdict& x : per_name) v.push_back(x);
    const Series* down_burst = res.find(big.panel, "Down burst");
    const Series* letter_burst = res.find(big.panel, "letter burst");
    if (down_burst && letter_burst && stats(down_burst->step_cpu_ms).n &&
        stats(letter_burst->step_cpu_ms).n) {
      const double r =
          stats(letter_burst->step_cpu_ms).median / stats(down_burst->step_cpu_ms).median;
      v.push_back({n + "type-ahead key: CPU", fmt(r, 2) + "x an arrow key's", "1.0x",
                   down_burst->unanswered == 0 && letter_burst->unanswered == 0 && r <= 1.0});
    }
    const Series* jump_burst = res.find(big.panel, "jump burst");
    if (down_burst && jump_burst && stats(down_burst->step_cpu_ms).n &&
        stats(jump_burst->step_cpu_ms).n) {
      const double r =
          stats(jump_burst->step_cpu_ms).median / stats(down_burst->step_cpu_ms).median;
      v.push_back({n + "type-ahead jump and Left: CPU", fmt(r, 2) + "x an arrow key's", "1.0x",
                   jump_burst->unanswered == 0 && r <= 1.0});
    }
    // Bytes against the greedy encoding of the same change: the names a
    // letter and Down land on differ in length, and so do their rows.
    const Series* d1 = res.find(big.panel, "Down in list");
    const Series* l1 = res.find(big.panel, "letter in list");
    if (d1 && l1 && stats(d1->ratio_ideal()).n && stats(l1->ratio_ideal()).n) {
      const double mine = stats(l1->ratio_ideal()).median, down = stats(d1->ratio_ideal()).median;
      v.push_back({n + "type-ahead key: bytes", fmt(mine, 2) + "x greedy",
                   "Down's " + fmt(down, 2) + "x", l1->unanswered == 0 && mine <= down});
    }
    for (const FolderRun& f : folders) {
      const Series* da = res.find(folders.front().panel, "Down in list");
      const Series* db = res.find(f.panel, "Down in list");
      if (&f == &folders.front() || !da || !db) continue;
      const double a = stats(da->ms_last).median, b = stats(db->ms_last).median;
      v.push_back({count(f.files) + " files: Down in list median", fmt(b, 3) + " ms",
                   "1.5x " + count(folders.front().files) + " files = " + fmt(1.5 * a, 3) + " ms",
                   b <= 1.5 * a});
    }
  }
  for (const std::string& k : text_keys) {
    const Series* a = res.find(short_text, k);
    const Series* b = res.find(long_text, k);
    // One key's time is the round trip's; the 2,001 keys show their own cost.
    if (!a || !b || k.find("x1000") == std::string::npos) continue;
    const double r = stats(b->ms_last).median / stats(a->ms_last).median;
    v.push_back({k + " at " + count(opt.long_text) + " characters",
                 fmt(r, 2) + "x the time at " + count(opt.short_text), "1.5x",
                 a->unanswered == 0 && b->unanswered == 0 && r <= 1.5});
  }
  for (const std::string& t : kOtherTerms)
    for (const char* step : {"first frame", "letter"})
      if (const Series* f = res.find("meridock, TERM=" + t, step)) {
        const Stats r = stats(f->ratio_ideal());
        v.push_back({"TERM=" + t + ": " + step + " bytes", fmt(r.median, 2) + "x greedy", "1.3x",
                     r.n && r.median <= 1.3});
      }
  // Memory bounded by what is drawn: at the huge sizes as at 80x25.
  const Series* hf = res.find(huge_base, "first frame");
  for (const HugeSize& size : kHugeSizes) {
    if (&size == &kHugeSizes[0] || !hb || !hf) continue;
    const std::string pn = "meridock at " + std::string(size.name);
    const MemorySeries* m = res.mem(pn);
    const Series* f = res.find(pn, "first frame");
    const Series* stop = res.find(pn, "Ctrl-C");
    if (!m || !f) {
      v.push_back({std::string(size.name) + ": the panel drawn", "no", "yes", false});
      continue;
    }
    const double r = stats(m->hwm).median / stats(hb->hwm).median;
    v.push_back({std::string(size.name) + ": peak memory (VmHWM)", fmt(r, 2) + "x at 80x25", "1.5x",
                 r <= 1.5});
    const double a = stats(f->ms_last).median, b = stats(hf->ms_last).median;
    v.push_back({std::string(size.name) + ": first frame median", fmt(a, 2) + " ms",
                 "1.5x 80x25 = " + fmt(1.5 * b, 2) + " ms", f->unanswered == 0 && a <= 1.5 * b});
    if (stop) {
      const double slow = stats(stop->ms_last).max;
      v.push_back({std::string(size.name) + ": Ctrl-C to the process gone (slowest run)",
                   fmt(slow, 2) + " ms", "50 ms", stop->unanswered == 0 && slow <= 50});
    }
  }
  o << "\n### Targets\n\n| target | figure | limit | met |\n|---|---:|---:|---|\n";
  for (const Verdict& x : v)
    o << "| " << x.target << " | " << x.figure << " | " << x.limit << " | "
      << (x.met ? "yes" : "**no**") << " |\n";
  o << "\nGreedy encodings checked by replay: "
    << (res.mismatches == 0 ? std::string("all made the same screen")
                            : std::to_string(res.mismatches) + " did NOT make the same screen")
    << ".\n";
  for (const std::string& p : res.problems) o << "\nProblem: " << p << "\n";
  return o.str();
}

// How many times the panel reads a folder through to its end while it starts
// with a restored samples folder and the focus then goes into the file list
// twice (Tab from Text1 to File1, Shift-Tab out, Tab in): it runs under
// strace, and every getdents64 that returns 0 ends one read of a folder. -1
// when that cannot be told.
int folder_reads_at_start(const Options& opt, const std::string& cwd) {
  const std::string log = opt.scratch + "/getdents.log";
  Program p{"strace",
            {"strace", "-f", "-qq", "-e", "trace=getdents64", "-o", log, opt.meridock},
            {},
            kPanelReady,
            cwd};
  repeat(p.steps, K(Key::Tab), 3);
  repeat(p.steps, K(Key::BackTab), 1);
  repeat(p.steps, K(Key::Tab), 1);
  p.memory = false;
  const SessionResult r = run_session(p, opt, false);
  if (!r.problem.empty()) return -1;
  std::ifstream in(log);
  std::string line;
  int reads = 0, calls = 0;
  while (std::getline(in, line)) {
    if (line.find("getdents64(") == std::string::npos) continue;
    ++calls;
    if (line.size() >= 4 && line.compare(line.size() - 4, 4, " = 0") == 0) ++reads;
  }
  return calls ? reads : -1;
}

bool on_path(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::stringstream ss(path ? path : "");
  std::string dir;
  while (std::getline(ss, dir, ':'))
    if (access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
  return false;
}

int compare(Options opt) {
  char tmpl[] = "/tmp/ptymeter.XXXXXX";
  if (!mkdtemp(tmpl)) {
    std::perror("ptymeter: mkdtemp");
    return 1;
  }
  opt.scratch = tmpl;
  const bool dialog = on_path("dialog"), whiptail = on_path("whiptail");
  for (const char* tool : {"dialog", "whiptail"})
    if (!on_path(tool)) std::fprintf(stderr, "ptymeter: %s is not installed; left out\n", tool);

  // A program just built has its file's pages still waiting to be written
  // out, and while they wait its mapped code counts as dirty memory.
  const int exe = open(opt.meridock.c_str(), O_RDONLY | O_CLOEXEC);
  if (exe >= 0) {
    fsync(exe);
    close(exe);
  }

  std::vector<Program> progs = {panel_keys(opt.meridock)};
  if (dialog) progs.push_back(dialog_form());
  if (dialog) progs.push_back(checklist("dialog"));
  if (whiptail) progs.push_back(checklist("whiptail"));
  progs.push_back(echo_floor(self_path()));
  progs.push_back(panel_exit(opt.meridock));
  if (dialog) progs.push_back(checklist_exit("dialog"));
  if (whiptail) progs.push_back(checklist_exit("whiptail"));

  std::vector<FolderRun> folders;
  for (int n : opt.folders) {
    const std::string tag = std::to_string(n);
    const std::string folder = opt.scratch + "/samples-" + tag;
    std::fprintf(stderr, "ptymeter: making a samples folder of %d files\n", n);
    char letter, other;
    const long bytes = make_folder(folder, n, &letter, &other);
    write_settings(opt.scratch + "/restore-" + tag, folder);
    const Program p = panel_folder(opt.meridock, "restore-" + tag, "00000.kmx", n, letter, other);
    FolderRun f{n, bytes, p.name, "", -1, letter, other};
    progs.push_back(p);
    if (dialog) {
      progs.push_back(dialog_fselect(folder, "00000.kmx", n));
      f.dialog = progs.back().name;
    }
    folders.push_back(f);
  }
  progs.push_back(panel_text(opt.meridock, opt.short_text));
  progs.push_back(panel_text(opt.meridock, opt.long_text));
  for (const HugeSize& size : kHugeSizes) {
    progs.push_back(panel_huge(opt.meridock, size));
    if (dialog) progs.push_back(dialog_huge(size));
  }
  for (const std::string& term : kOtherTerms) progs.push_back(panel_term(opt.meridock, term));

  if (!opt.only.empty()) {
    auto chosen = [&opt](const Program& p) {
      for (const std::string& o : opt.only)
        if (p.name.find(o) != std::string::npos) return true;
      return false;
    };
    progs.erase(
        std::remove_if(progs.begin(), progs.end(), [&](const Program& p) { return !chosen(p); }),
        progs.end());
  }

  Results res;
  res.runs = opt.runs;
  for (int run = 0; run < opt.runs; ++run) {
    for (const Program& p : progs) {
      std::fprintf(stderr, "ptymeter: round %d/%d: %s\n", run + 1, opt.runs, p.name.c_str());
      res.add(p, run, run_session(p, opt, run == 0));
    }
  }
  if (on_path("strace") && !folders.empty() && opt.only.empty()) {
    std::fprintf(stderr, "ptymeter: counting the folder reads at start-up under strace\n");
    folders.back().reads_at_start =
        folder_reads_at_start(opt, "restore-" + std::to_string(folders.back().files));
  }
  remove_tree(opt.scratch);
  const std::string text = report(res, opt, folders);
  std::fputs(text.c_str(), stdout);
  if (!opt.out.empty()) std::ofstream(opt.out) << text;
  return res.mismatches == 0 ? 0 : 2;
}

// ============================================================== the floor

int echo_main() {
  termios t;
  if (tcgetattr(0, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(0, TCSANOW, &t);
  }
  char buf[4096];
  for (;;) {
    const ssize_t n = read(0, buf, sizeof buf);
    if (n <= 0) return 0;
    if (write(1, buf, static_cast<std::size_t>(n)) < 0) return 1;
  }
}

// ============================================================== self-test

// Random screens made by random drawing, then the encoder asked to go from one
// to the next; every encoding must replay to the very same screen.
std::string random_drawing(std::mt19937& rng, bool full) {
  const char* const kGlyphs[] = {"a", "b", "Z", " ", "q", "x", "─", "│", "┌",
                                 "┘", "▒", "·", "►", "é", "█", "~", "_", "`"};
  std::string out;
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const int ops = full ? 400 : 1 + pick(40);
  for (int i = 0; i < ops; ++i) {
    switch (pick(8)) {
      case 0:
        out +=
            "\x1b[" + std::to_string(1 + pick(kRows)) + ";" + std::to_string(1 + pick(kCols)) + "H";
        break;
      case 1: {
        static const char* const kSgr[] = {"0",  "1",  "7",   "4",        "31",
                                           "47", "97", "104", "38;5;200", "48;5;17",
                                           "39", "49", "22",  "27",       "5"};
        out += std::string("\x1b[") + kSgr[pick(15)] + "m";
        break;
      }
      case 2:
        out += "\x1b[" + std::to_string(pick(12)) + "X";
        break;
      case 3:
        out += pick(2) ? "\x1b[K" : "\x1b(0lqqk\x1b(B";
        break;
      default: {
        const int n = 1 + pick(full ? 30 : 6);
        const std::string g = kGlyphs[pick(18)];
        for (int k = 0; k < n; ++k) out += pick(3) ? g : kGlyphs[pick(18)];
      }
    }
  }
  if (pick(4) == 0) out += pick(2) ? "\x1b[?25l" : "\x1b[?25h";
  return out;
}

int self_test() {
  std::mt19937 rng(7);
  int failures = 0, cases = 0;
  for (int i = 0; i < 400; ++i) {
    Emulator e;
    std::string history = i % 5 == 0 ? "\x1b[?1049h" : random_drawing(rng, true);
    e.feed(history);
    const Snap a = e.snap();
    const std::string change = random_drawing(rng, i % 7 == 0);
    const int scrolls = e.scrolls();
    e.feed(change);
    const bool scrolled = e.scrolls() != scrolls;
    const Snap b = e.snap();
    const std::string enc = ideal_bytes(a, b);
    ++cases;
    if (!encoding_holds(history, enc, b)) {
      ++failures;
      if (failures <= 3) std::fprintf(stderr, "self-test: case %d does not replay\n", i);
    }
    // The bound is a floor: under the drawing that made the change and under
    // the greedy encoding alike.
    const int floor_bytes = lower_bound_bytes(a, b);
    const std::size_t witness = scrolled ? enc.size() : std::min(enc.size(), change.size());
    if (floor_bytes > static_cast<int>(witness)) {
      ++failures;
      if (failures <= 3)
        std::fprintf(stderr, "self-test: case %d: bound %d over %zu (encoding) or %zu (drawing)\n",
                     i, floor_bytes, enc.size(), change.size());
    }
    // The encoding of a change never needs more than the change itself plus
    // the repairs a greedy walk may make (moves back over untouched cells).
    if (enc.size() > change.size() + 64 && changed_cells(a, b) < 200) {
      ++failures;
      if (failures <= 3)
        std::fprintf(stderr, "self-test: case %d: %zu bytes for a %zu-byte drawing\n", i,
                     enc.size(), change.size());
    }
    // A terminal type without REP, ECH, bce or the ESC ( 0 line set: the
    // encoding still replays, and the bound stays under it. (The drawing
    // used them, so it is no witness here.)
    if (i % 4 == 1) {
      const Caps bare{false, false, false, false};
      const std::string plain = ideal_bytes(a, b, bare);
      ++cases;
      if (!encoding_holds(history, plain, b) ||
          lower_bound_bytes(a, b, bare) > static_cast<int>(plain.size()) ||
          plain.find("\x1b(0") != std::string::npos || plain.find('X') != std::string::npos ||
          plain.size() < enc.size()) {
        ++failures;
        if (failures <= 3) std::fprintf(stderr, "self-test: case %d, a bare terminal\n", i);
      }
      // The same with the line set shifted in and out (SO/SI): it replays too.
      const Caps shifted{false, false, false, false, true};
      const std::string so = ideal_bytes(a, b, shifted);
      ++cases;
      if (!encoding_holds(history, so, b) || so.find("\x1b(0") != std::string::npos ||
          so.size() > plain.size() ||
          lower_bound_bytes(a, b, shifted) > static_cast<int>(so.size())) {
        ++failures;
        if (failures <= 3) std::fprintf(stderr, "self-test: case %d, SO/SI\n", i);
      }
    }
  }
  // The shortest SGR, counted: a change alone, or a reset with an empty first
  // parameter when that is shorter.
  {
    Pen plain, red, bold_red, green, rev;
    red.fg = 1;
    bold_red = red;
    bold_red.bold = true;
    green.fg = 2;
    rev.reverse = true;
    struct {
      Pen a, b;
      int bytes;
    } const kCases[] = {
        {plain, red, 5},       // ESC[31m
        {red, plain, 3},       // ESC[m
        {bold_red, green, 6},  // ESC[;32m, not ESC[22;32m
        {red, bold_red, 4},    // ESC[1m
        {plain, rev, 4},       // ESC[7m
        {red, red, 0},
        {rev, Pen{false, false, false, true, false, 0, 15, kDefaultBg}, 5},     // ESC[97m
        {plain, Pen{false, false, false, false, false, 0, kDefaultFg, 12}, 6},  // ESC[104m
    };
    for (const auto& c : kCases) {
      ++cases;
      if (sgr_floor(c.a, c.b) != c.bytes ||
          sgr_floor(c.a, c.b) > static_cast<int>(sgr(c.a, c.b).size()))
        ++failures, std::fprintf(stderr, "self-test: SGR of %d bytes counted as %d\n", c.bytes,
                                 sgr_floor(c.a, c.b));
    }
  }
  // A known change with a known cost: one letter at the cursor, colours already set.
  {
    Emulator e;
    e.feed("\x1b[31m");
    const Snap a = e.snap();
    e.feed("a");
    if (ideal_bytes(a, e.snap()) != "a" || lower_bound_bytes(a, e.snap()) != 1)
      ++failures, std::fprintf(stderr, "self-test: one letter\n");
    // Far from any run: a move costs at least an escape sequence's 3 bytes.
    const Snap b = e.snap();
    e.feed("\x1b[12;40Hb\x1b[?25l");
    if (lower_bound_bytes(b, e.snap()) != 3 + 1 + 6)
      ++failures, std::fprintf(stderr, "self-test: a letter far away, cursor hidden: %d\n",
                               lower_bound_bytes(b, e.snap()));
  }
  std::printf("ptymeter self-test: %d cases, %d passed, %d failed\n", cases + 1,
              cases + 1 - failures, failures);
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "ptymeter: %s needs a value\n", a.c_str());
        std::exit(64);
      }
      return argv[++i];
    };
    if (a == "--echo") return echo_main();
    if (a == "--self-test") return self_test();
    if (a == "--meridock") {
      opt.meridock = value();
    } else if (a == "--runs") {
      opt.runs = std::max(1, std::atoi(value().c_str()));
    } else if (a == "--folders") {
      // A shorter trial: --folders 10,1000
      opt.folders.clear();
      std::stringstream list(value());
      std::string n;
      while (std::getline(list, n, ','))
        if (std::atoi(n.c_str()) > 0) opt.folders.push_back(std::atoi(n.c_str()));
    } else if (a == "--only") {
      // Some programs alone, by a part of their names; again for more:
      // --only "meridock, 300000"
      opt.only.push_back(value());
    } else if (a == "--out") {
      opt.out = value();
    } else if (a == "--trace") {
      opt.trace = value();
      std::ofstream(opt.trace, std::ios::trunc);
    } else {
      std::fprintf(stderr,
                   "usage: ptymeter --meridock PATH [--runs N] [--out FILE] [--trace FILE]\n"
                   "                [--folders N,N,...] [--only PART]...\n"
                   "       ptymeter --self-test | --echo\n");
      return 64;
    }
  }
  if (opt.meridock.empty()) {
    std::fprintf(stderr, "ptymeter: --meridock PATH is needed\n");
    return 64;
  }
  if (opt.meridock.find('/') == std::string::npos) opt.meridock = "./" + opt.meridock;
  char real[4096];
  if (realpath(opt.meridock.c_str(), real)) opt.meridock = real;
  return compare(opt);
}
