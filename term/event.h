#pragma once
// What a terminal hands the forms layer: keys are decoded once, in the
// backend, into this small vocabulary, and mouse reports, pastes, resizes and
// the end of input into events beside them.
#include <string>
#include <utility>

namespace term {

enum class Key {
  None,
  Char,  // a printable character in Event::ch
  Tab,
  BackTab,
  Enter,
  Escape,
  Backspace,
  Delete,
  Left,
  Right,
  Up,
  Down,
  Home,
  End,
  PageUp,
  PageDown,
  Redraw,   // Ctrl-L
  Control,  // a Ctrl-letter chord that is no key of its own; Event::ch is the letter, 'a'-'z'
  F1,       // help
};

// A press and its release are two events; controls that act on a click act on
// the press unless they say otherwise.
enum class MouseAction { Press, Release, WheelUp, WheelDown };

struct Event {
  enum class Type { Key, Mouse, Paste, Resize, Close } type = Type::Key;
  Key key = Key::None;
  // Key::Char, also the letter of an Alt chord; outside a UTF-8 locale a
  // character past ASCII is the locale's byte for it.
  char32_t ch = 0;
  bool alt = false;   // Alt held (also ESC as a prefix)
  bool ctrl = false;  // Ctrl held on a key that has no control code of its own (Ctrl-Left)
  bool shift = false;
  MouseAction mouse = MouseAction::Press;
  int row = 0, col = 0;  // mouse position on the 80x25 screen
  std::string paste;     // bracketed paste, as text in the locale's encoding

  static Event key_event(Key k) {
    Event e;
    e.key = k;
    return e;
  }
  static Event char_event(char32_t c, bool alt = false) {
    Event e;
    e.key = Key::Char;
    e.ch = c;
    e.alt = alt;
    return e;
  }
  static Event click(int row, int col) {
    Event e;
    e.type = Type::Mouse;
    e.row = row;
    e.col = col;
    return e;
  }
  static Event wheel(int row, int col, bool up) {
    Event e = click(row, col);
    e.mouse = up ? MouseAction::WheelUp : MouseAction::WheelDown;
    return e;
  }
  static Event of_type(Type t) {
    Event e;
    e.type = t;
    return e;
  }
  static Event paste_event(std::string text) {
    Event e;
    e.type = Type::Paste;
    e.paste = std::move(text);
    return e;
  }
};

// A key's name ("Tab", "PageUp"), and an event in words ("Key Up ctrl",
// "Char a U+97", "Click 3,10"): the one description for logs and test messages.
const char* key_name(Key k);
std::string describe(const Event& e);

}  // namespace term
