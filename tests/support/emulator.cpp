/*
 * Wraps one libvterm instance, so that a program's bytes go in and the screen, modes and replies
 * can be read back. Bytes given to feed reach the parser through to_vterm, after any handling of
 * the alternate-screen modes, and libvterm calls EmulatorCallbacks while it parses, which updates
 * the mode fields. Replies, encoded keys, clicks and pastes gather in one buffer, to_program_, in
 * the order they were made, until take_answers empties it. The screen readers ask libvterm for its
 * cells at each call, so they show all that was fed except a sequence start still waiting in
 * held_.
 */
#include "tests/support/emulator.h"

#include <vterm.h>

#include <climits>
#include <cstdio>
#include <sstream>
#include <vector>

namespace support {
namespace {

// The harness keeps its own encoder: it reads the emulator's screen
// independently of the product, so a fault in the product's codec cannot
// cancel itself out in a comparison.
void append_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+20AC gives E2 82 AC: 0x20AC >> 12 is 2, the middle six bits are 0x02 and the low six are
    // 0x2C.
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

// ANSI colour index 0-7 to the DOS number of the same colour; the table is
// its own inverse (red and blue, yellow/brown and cyan swap places).
constexpr int kAnsiToDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Takes 0-15 only, which callers check first. The bright half reuses the table and adds 8: 9,
// bright red, becomes 4 + 8 = 12.
int ansi_to_dos(int idx) {
  return idx < 8 ? kAnsiToDos[idx] : kAnsiToDos[idx - 8] + 8;
}

// A continuation cell of a double-width character.
constexpr uint32_t kWideTail = static_cast<uint32_t>(-1);

// Space has no key code in libvterm and yields VTERM_KEY_NONE, so encode_key sends it as a
// character before it gets here.
VTermKey vterm_key(Key k) {
  switch (k) {
    case Key::Tab:
    case Key::ShiftTab:
      return VTERM_KEY_TAB;
    case Key::Enter:
      return VTERM_KEY_ENTER;
    case Key::Escape:
      return VTERM_KEY_ESCAPE;
    case Key::Backspace:
      return VTERM_KEY_BACKSPACE;
    case Key::Delete:
      return VTERM_KEY_DEL;
    case Key::Up:
      return VTERM_KEY_UP;
    case Key::Down:
      return VTERM_KEY_DOWN;
    case Key::Left:
      return VTERM_KEY_LEFT;
    case Key::Right:
      return VTERM_KEY_RIGHT;
    case Key::Home:
      return VTERM_KEY_HOME;
    case Key::End:
      return VTERM_KEY_END;
    case Key::PageUp:
      return VTERM_KEY_PAGEUP;
    case Key::PageDown:
      return VTERM_KEY_PAGEDOWN;
    case Key::Insert:
      return VTERM_KEY_INS;
    case Key::Space:
      break;
    default:
      // Relies on F1 to F12 standing next to each other in Key: F5 is four after F1 and gives
      // function key 5.
      if (k >= Key::F1 && k <= Key::F12)
        return static_cast<VTermKey>(
            VTERM_KEY_FUNCTION(1 + static_cast<int>(k) - static_cast<int>(Key::F1)));
      break;
  }
  return VTERM_KEY_NONE;
}

// "ESC [ ? digits" at the start of `s`: where its digits end (0 when it is
// no such sequence) and their number, or that the text ends before the
// sequence could be told (its digits, final byte or "$p" still to come).
struct PrivateMode {
  std::size_t digits_end = 0;
  bool cut = false;
  std::string number;
};

// "ESC[?1049h" gives number "1049", digits_end 7 and cut false, as the byte at 7 is there to be
// read. "ESC[?10" and "ESC[?1049$" are both cut. digits_end is set for these too, so a caller must
// look at cut first.
PrivateMode private_mode(std::string_view s) {
  PrivateMode m;
  const std::string_view lead = "\033[?";
  if (s.size() < lead.size()) {
    // A text shorter than the lead is cut only if it agrees with the lead so far: a lone ESC is,
    // "ESC[A" is not.
    m.cut = lead.substr(0, s.size()) == s;
    return m;
  }
  if (s.substr(0, lead.size()) != lead) return m;
  std::size_t j = lead.size();
  while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
  m.number = std::string(s.substr(lead.size(), j - lead.size()));
  m.cut = j >= s.size() || (s[j] == '$' && j + 1 >= s.size());
  m.digits_end = j;
  return m;
}

// Compares squared RGB distances to the 16 palette entries; on a tie the lower index wins. The
// colour is taken by value because the conversion to RGB overwrites it.
int nearest_palette(VTermState* state, VTermScreen* screen, VTermColor c) {
  vterm_screen_convert_color_to_rgb(screen, &c);
  int best = 0;
  long best_d = LONG_MAX;
  for (int i = 0; i < 16; ++i) {
    VTermColor p;
    vterm_state_get_palette_color(state, i, &p);
    vterm_screen_convert_color_to_rgb(screen, &p);
    long dr = c.rgb.red - p.rgb.red, dg = c.rgb.green - p.rgb.green, db = c.rgb.blue - p.rgb.blue;
    long d = dr * dr + dg * dg + db * db;
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return ansi_to_dos(best);
}

}  // namespace

// The functions libvterm calls back. `user` is the Emulator that the constructor registered, and
// the header makes this struct a friend so that it can write the private fields. Returning 1 tells
// libvterm that the event was handled.
struct EmulatorCallbacks {
  static int settermprop(VTermProp prop, VTermValue* val, void* user) {
    auto* e = static_cast<Emulator*>(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE:
        e->cursor_visible_ = val->boolean != 0;
        break;
      case VTERM_PROP_ALTSCREEN:
        e->alt_screen_ = val->boolean != 0;
        break;
      case VTERM_PROP_TITLE:
        e->title_ = val->string ? val->string : "";
        break;
      case VTERM_PROP_MOUSE:
        e->mouse_mode_ = val->number;
        break;
      default:
        break;
    }
    return 1;
  }
  static int bell(void* user) {
    ++static_cast<Emulator*>(user)->bells_;
    return 1;
  }
  static void output(const char* s, size_t len, void* user) {
    static_cast<Emulator*>(user)->to_program_.append(s, len);
  }
};

namespace {
// The entries are positional and must keep the order of libvterm's struct. libvterm keeps the
// pointer and not a copy, so the table has to outlive every Emulator.
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr,                         // damage
    nullptr,                         // moverect
    nullptr,                         // movecursor
    EmulatorCallbacks::settermprop,  // settermprop
    EmulatorCallbacks::bell,         // bell
    nullptr,                         // resize
    nullptr,                         // sb_pushline
    nullptr,                         // sb_popline
};
}  // namespace

// The callbacks are in place before the reset, so the properties it reports reach this object's
// fields. libvterm holds `this` from here on, which is why an Emulator must stay at its address.
// Without the enable call libvterm would not give the alternate screen a buffer of its own.
Emulator::Emulator(int rows, int cols, EmulatorOptions options)
    : rows_(rows), cols_(cols), vt_(vterm_new(rows, cols)), options_(options) {
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, EmulatorCallbacks::output, this);
  state_ = vterm_obtain_state(vt_);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_screen_reset(screen_, 1);
}

// The state and the screen belong to the VTerm and go with it; they must not be freed separately.
Emulator::~Emulator() {
  vterm_free(vt_);
}

void Emulator::to_vterm(const char* bytes, std::size_t len) {
  if (len > 0) vterm_input_write(vt_, bytes, len);
}

// With neither option set the bytes go straight through. Otherwise the text is scanned for the
// alternate-screen sequences, and the stretches between those taken out are passed on in order.
void Emulator::feed(std::string_view bytes) {
  if (!options_.ignore_alt_screen && !options_.answer_alt_screen) {
    to_vterm(bytes.data(), bytes.size());
    return;
  }
  // What the last call held back goes in front, so a sequence split as "ESC[?10" and "49h" is seen
  // whole.
  const std::string s = held_ + std::string(bytes);
  held_.clear();
  std::size_t done = 0;  // bytes of s already with the emulator
  // Passes on what lies between `done` and `end`. Moving `done` past a sequence without this call
  // is what keeps that sequence from the emulator.
  auto pass_until = [&](std::size_t end) {
    if (end > done) to_vterm(s.data() + done, end - done);
    done = end;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\033') continue;
    const PrivateMode m = private_mode(std::string_view(s).substr(i));
    const bool alternate = m.number == "47" || m.number == "1047" || m.number == "1049";
    // The sequence cannot be judged yet: all before it goes in now, and the rest waits for the
    // next feed. This return also guarantees that s[end] below exists, and s[end + 1] too when
    // s[end] is '$'.
    if (m.cut) {
      pass_until(i);
      held_ = s.substr(i);
      return;
    }
    if (m.digits_end == 0 || !alternate) continue;
    const std::size_t end = i + m.digits_end;
    const char final_byte = s[end];
    // In "a", "ESC[?1049h", "b" the ESC is at 1 and the 'h' at 8, so `done` becomes 9 and only "a"
    // and "b" reach libvterm.
    if (options_.ignore_alt_screen && (final_byte == 'h' || final_byte == 'l')) {
      pass_until(i);
      done = end + 1;
    } else if (options_.answer_alt_screen && m.number == "1049" && final_byte == '$' &&
               s[end + 1] == 'p') {
      pass_until(i);  // the state the question finds
      // alt_screen_ is current here, because the bytes before the question were just parsed and
      // their callbacks have run. In the reply 1 means set and 2 means reset.
      to_program_ += std::string("\033[?1049;") + (alt_screen_ ? "1" : "2") + "$y";
      done = end + 2;
    }
  }
  pass_until(s.size());
}

std::string Emulator::take_answers() {
  std::string out;
  out.swap(to_program_);
  return out;
}

// rows_ and cols_ bound the loops of the screen readers, so they must change together with
// libvterm's size.
void Emulator::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
}

// The modifier bits are cast unchanged, so the values in namespace mod must stay equal to
// libvterm's: shift 1, alt 2, ctrl 4.
void Emulator::encode_key(Key k, int mods) {
  const auto m = static_cast<VTermModifier>(mods);
  switch (k) {
    case Key::Space:
      vterm_keyboard_unichar(vt_, ' ', m);
      break;
    case Key::ShiftTab:
      vterm_keyboard_key(vt_, VTERM_KEY_TAB, static_cast<VTermModifier>(mods | VTERM_MOD_SHIFT));
      break;
    default:
      vterm_keyboard_key(vt_, vterm_key(k), m);
      break;
  }
}

// libvterm reports a button at the last position it was told, so the move comes first. In a mode
// that reports motion, the move can send bytes of its own.
void Emulator::encode_mouse(int row, int col, int button, Button what) {
  vterm_mouse_move(vt_, row, col, VTERM_MOD_NONE);
  if (what != Button::Release) vterm_mouse_button(vt_, button, true, VTERM_MOD_NONE);
  // A wheel step has no release: a click with button 4 or 5 sends the press alone.
  if (what == Button::Release || (what == Button::Click && button <= 3))
    vterm_mouse_button(vt_, button, false, VTERM_MOD_NONE);
}

// The start and end calls add their markers through the output callback, and only while the
// program has the mode on. The text goes into the same buffer between them, unchanged.
void Emulator::encode_paste(std::string_view text) {
  vterm_keyboard_start_paste(vt_);
  to_program_.append(text.data(), text.size());
  vterm_keyboard_end_paste(vt_);
}

// Tries an empty paste and sees whether the buffer grew, then cuts it back to its old length, so
// answers already waiting there are kept.
bool Emulator::bracketed_paste() {
  const size_t before = to_program_.size();
  vterm_keyboard_start_paste(vt_);
  vterm_keyboard_end_paste(vt_);
  const bool bracketed = to_program_.size() > before;
  to_program_.resize(before);
  return bracketed;
}

// Stops at the right edge and skips cells libvterm does not have, so a row off the screen gives
// "". A wide character adds its text once, at its left cell.
std::string Emulator::text(int row, int col, int len) const {
  std::string out;
  for (int c = col; c < col + len && c < cols_; ++c) {
    VTermScreenCell cell;
    if (!vterm_screen_get_cell(screen_, VTermPos{row, c}, &cell)) continue;
    if (cell.chars[0] == kWideTail) continue;
    if (cell.chars[0] == 0) {
      out += ' ';
      continue;
    }
    // Entries after the first are combining characters; the list ends at a zero or when the array
    // is full.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i)
      append_utf8(out, cell.chars[i]);
  }
  return out;
}

std::string Emulator::row_text(int row) const {
  return text(row, 0, cols_);
}

std::string Emulator::screen_text() const {
  std::string out;
  for (int r = 0; r < rows_; ++r) {
    if (r) out += '\n';
    out += row_text(r);
  }
  return out;
}

// Searches each row by itself, so a match cannot run over a line end. For "é ab" the columns by
// byte are 0, 0, 1, 2, 3: "ab" is found at byte 3 and reported at column 2.
std::optional<Pos> Emulator::find_text(std::string_view wanted) const {
  for (int r = 0; r < rows_; ++r) {
    // The row's text with, for each byte, the column of its cell.
    std::string line;
    std::vector<int> col_of;
    for (int c = 0; c < cols_; ++c) {
      std::string cell = text(r, c, 1);
      line += cell;
      col_of.insert(col_of.end(), cell.size(), c);
    }
    auto at = line.find(wanted);
    if (at != std::string::npos) return Pos{r, col_of[at]};
  }
  return std::nullopt;
}

// Under reverse video the cell's background is what the user sees as the text colour, so default
// colours reversed read as 0 here and 7 in bg. The default tests come first because a default
// colour also carries an ordinary value. Indexes from 16 up and RGB colours go to the nearest of
// the 16.
int Emulator::fg(int row, int col) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
  const VTermColor& c = cell.attrs.reverse ? cell.bg : cell.fg;
  if (VTERM_COLOR_IS_DEFAULT_FG(&c)) return 7;
  if (VTERM_COLOR_IS_DEFAULT_BG(&c)) return 0;
  if (VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx < 16) return ansi_to_dos(c.indexed.idx);
  return nearest_palette(state_, screen_, c);
}

int Emulator::bg(int row, int col) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
  const VTermColor& c = cell.attrs.reverse ? cell.fg : cell.bg;
  if (VTERM_COLOR_IS_DEFAULT_FG(&c)) return 7;
  if (VTERM_COLOR_IS_DEFAULT_BG(&c)) return 0;
  if (VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx < 16) return ansi_to_dos(c.indexed.idx);
  return nearest_palette(state_, screen_, c);
}

bool Emulator::bold(int row, int col) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
  return cell.attrs.bold;
}

bool Emulator::reverse(int row, int col) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
  return cell.attrs.reverse;
}

namespace {

// The default flags are tested first, since a colour marked as default would otherwise be reported
// by the index or RGB value it carries.
int colour_number(const VTermColor& c) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return -2;
}

}  // namespace

// Unlike fg and bg, this leaves the colours unswapped under reverse video. The right half of a
// wide character has empty chars, as its marker is not a character.
Emulator::Cell Emulator::cell(int row, int col) const {
  VTermScreenCell vc;
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &vc);
  Cell c;
  c.right_half = vc.chars[0] == kWideTail;
  for (int i = 0; !c.right_half && i < VTERM_MAX_CHARS_PER_CELL && vc.chars[i] != 0; ++i)
    c.chars += static_cast<char32_t>(vc.chars[i]);
  c.width = vc.width;
  c.fg = colour_number(vc.fg);
  c.bg = colour_number(vc.bg);
  c.bold = vc.attrs.bold;
  c.reverse = vc.attrs.reverse;
  return c;
}

Pos Emulator::cursor() const {
  VTermPos p;
  vterm_state_get_cursorpos(state_, &p);
  return Pos{p.row, p.col};
}

// The bar after each row makes trailing blanks visible.
std::string Emulator::dump() const {
  std::ostringstream out;
  Pos c = cursor();
  out << "screen " << rows_ << "x" << cols_ << ", cursor " << c.row << "," << c.col
      << (cursor_visible_ ? " visible" : " hidden") << (alt_screen_ ? ", alt screen" : "") << "\n";
  for (int r = 0; r < rows_; ++r) {
    char num[16];
    snprintf(num, sizeof num, "%2d|", r);
    out << num << row_text(r) << "|\n";
  }
  return out.str();
}

}  // namespace support
