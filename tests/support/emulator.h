#pragma once
// A terminal in memory (libvterm): a program's bytes go in, and the screen
// comes out as the user's terminal would show it, with what the terminal
// sends back (its answers, and the keys, clicks and pastes encoded for the
// modes the program set). Free of any test framework and of the product:
// the tests hold what it reads to their own literal values.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace support {

struct Pos {
  int row = 0;
  int col = 0;
};

enum class Key {
  Tab,
  ShiftTab,
  Enter,
  Escape,
  Space,
  Backspace,
  Delete,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PageUp,
  PageDown,
  Insert,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
};

// Modifiers held with a key, as bits: what the emulator encodes them as is
// the terminal's business (xterm's ESC [ 1 ; 5 D for Ctrl-Left).
namespace mod {
inline constexpr int kShift = 1, kAlt = 2, kCtrl = 4;
}  // namespace mod

// How the terminal takes the alternate screen's modes beyond libvterm's own.
struct EmulatorOptions {
  // Ignores the switches (modes 47, 1047, 1049), as GNU screen does unless
  // told `altscreen on`: they reach the screen as nothing.
  bool ignore_alt_screen = false;
  // Tells whether the alternate screen is up when asked (DECRQM of mode
  // 1049), as xterm does; libvterm itself does not know it.
  bool answer_alt_screen = false;
};

class Emulator {
 public:
  Emulator(int rows, int cols, EmulatorOptions options = {});
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  // The program's bytes, as the terminal of the options takes them.
  void feed(std::string_view bytes);
  // Bytes as libvterm takes them, the options' handling of the alternate
  // screen bypassed.
  void feed_as_is(std::string_view bytes) { to_vterm(bytes.data(), bytes.size()); }
  // What the terminal sends back since the last take: its answers and the
  // input encoded below.
  std::string take_answers();
  bool has_answers() const { return !to_program_.empty(); }
  void resize(int rows, int cols);

  // --- input, encoded for the modes the program set ------------------------
  void encode_text(std::string_view bytes) { to_program_.append(bytes); }
  // Application cursor keys give ESC O A, normal mode ESC [ A.
  void encode_key(Key k, int mods = 0);
  // A mouse button at a cell, in the protocol the program enabled (nothing
  // when it enabled none): 1 the left button, 4 and 5 the wheel; a press, a
  // release, or with `click` both.
  enum class Button { Press, Release, Click };
  void encode_mouse(int row, int col, int button, Button what);
  // Between ESC [ 200~ and ESC [ 201~ where the program asked for bracketed paste.
  void encode_paste(std::string_view text);
  // Whether a paste would now come bracketed; nothing is sent.
  bool bracketed_paste();

  // --- the screen -----------------------------------------------------------
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  std::string text(int row, int col, int len) const;          // UTF-8, blanks for empty cells
  std::string row_text(int row) const;                        // the whole row, trailing blanks kept
  std::string screen_text() const;                            // all rows, joined by '\n'
  std::optional<Pos> find_text(std::string_view text) const;  // first occurrence
  bool screen_contains(std::string_view text) const { return find_text(text).has_value(); }
  // Colours as the user sees them (reverse video applied), as DOS colour
  // numbers 0-15. The terminal's default foreground reads as 7, its default
  // background as 0.
  int fg(int row, int col) const;
  int bg(int row, int col) const;
  bool bold(int row, int col) const;
  bool reverse(int row, int col) const;
  // One cell as the program left it: its characters (none for a blank never
  // written), the colours the program set as the terminal numbers them (0-255;
  // -1 the terminal's default, -2 a colour given as RGB), its attributes.
  struct Cell {
    std::u32string chars;
    bool right_half = false;  // the second cell of a character two cells wide
    int width = 1;
    int fg = -1, bg = -1;
    bool bold = false, reverse = false;
  };
  Cell cell(int row, int col) const;
  Pos cursor() const;
  bool cursor_visible() const { return cursor_visible_; }
  bool alt_screen() const { return alt_screen_; }
  const std::string& title() const { return title_; }
  int bell_count() const { return bells_; }
  // Mouse reporting as the program last set it (any of the click, drag and
  // motion modes).
  bool mouse_reporting() const { return mouse_mode_ != 0; }
  std::string dump() const;  // the screen with the cursor, for failure messages

 private:
  friend struct EmulatorCallbacks;
  void to_vterm(const char* bytes, std::size_t len);

  int rows_, cols_;
  VTerm* vt_;
  VTermScreen* screen_;
  VTermState* state_;
  EmulatorOptions options_;
  bool cursor_visible_ = true;
  bool alt_screen_ = false;
  int mouse_mode_ = 0;  // VTERM_PROP_MOUSE_*
  std::string title_;
  int bells_ = 0;
  std::string to_program_;  // what the emulator answers or encodes, not yet taken
  std::string held_;        // the start of a mode sequence, until its end comes
};

}  // namespace support
