#pragma once
// The screen as the benchmark sees it: cells, pens and snapshots read out of
// a libvterm emulator that the measured program's bytes are fed into.
#include <vterm.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

constexpr int kRows = 25, kCols = 80;
using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point a, Clock::time_point b);

// The benchmark keeps its own encoder: it measures the product from outside
// and links none of it, so its ideal bytes cannot share the product's faults.
void append_utf8(std::string& out, uint32_t c);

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

bool is_blank(const Cell& c);

// Two cells a viewer cannot tell apart: a blank shows only its background
// and lines; a character shows its colours and attributes too.
bool same_look(const Cell& a, const Cell& b);

struct Snap {
  std::vector<Cell> cells = std::vector<Cell>(kRows * kCols);
  int row = 0, col = 0;
  bool cursor_visible = true;
  Pen pen;  // the emulator's pen: where an encoder starts from
  const Cell& at(int r, int c) const { return cells[static_cast<std::size_t>(r * kCols + c)]; }
};

int changed_cells(const Snap& a, const Snap& b);

bool same_screen(const Snap& a, const Snap& b);

int colour_code(const VTermColor& c, bool fg);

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
        Cell& cell = s.cells[static_cast<std::size_t>(r * kCols + c)];
        for (std::size_t i = 0; i < VTERM_MAX_CHARS_PER_CELL && vc.chars[i]; ++i)
          cell.ch[i] = vc.chars[i];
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
const std::map<uint32_t, char>& line_set();

}  // namespace bench
