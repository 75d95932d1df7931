/*
 * Puts keys and events into words. The event's type picks the form of the text, and only the
 * fields that type uses are read. Key names come from one table of cases, and the held modifiers
 * follow as a suffix shared by keys and mouse reports.
 */
#include "term/event.h"

#include "cells/utf8.h"

namespace term {

using cells::utf8;

const char* key_name(Key k) {
  switch (k) {
    case Key::None:
      return "None";
    case Key::Char:
      return "Char";
    case Key::Tab:
      return "Tab";
    case Key::BackTab:
      return "BackTab";
    case Key::Enter:
      return "Enter";
    case Key::Escape:
      return "Escape";
    case Key::Backspace:
      return "Backspace";
    case Key::Delete:
      return "Delete";
    case Key::Left:
      return "Left";
    case Key::Right:
      return "Right";
    case Key::Up:
      return "Up";
    case Key::Down:
      return "Down";
    case Key::Home:
      return "Home";
    case Key::End:
      return "End";
    case Key::PageUp:
      return "PageUp";
    case Key::PageDown:
      return "PageDown";
    case Key::Redraw:
      return "Redraw";
    case Key::Control:
      return "Control";
    case Key::F1:
      return "F1";
  }
  // With no default above, a compiler can warn of a key added without a name; only a value outside
  // the enum ends here.
  return "?";
}

namespace {

std::string modifiers(const Event& e) {
  std::string s;
  if (e.ctrl) s += " ctrl";
  if (e.alt && !(e.type == Event::Type::Key && e.key == Key::Char)) s += " alt";
  if (e.shift) s += " shift";
  return s;
}

}  // namespace

std::string describe(const Event& e) {
  switch (e.type) {
    case Event::Type::Key:
      // Alt replaces the word Char, and ctrl and shift are left out: Alt with x gives "Alt x
      // U+120", the code in decimal.
      if (e.key == Key::Char)
        return std::string(e.alt ? "Alt " : "Char ") + utf8(e.ch) + " U+" +
               std::to_string(static_cast<unsigned>(e.ch));
      if (e.key == Key::Control) return "Key Control " + utf8(e.ch) + modifiers(e);
      return std::string("Key ") + key_name(e.key) + modifiers(e);
    case Event::Type::Mouse: {
      const char* what = e.mouse == MouseAction::Press     ? "Click"
                         : e.mouse == MouseAction::Release ? "Release"
                         : e.mouse == MouseAction::WheelUp ? "WheelUp"
                                                           : "WheelDown";
      return std::string(what) + " " + std::to_string(e.row) + "," + std::to_string(e.col) +
             modifiers(e);
    }
    case Event::Type::Paste:
      // The count is the whole paste in bytes, the excerpt at most its first 40; an empty paste
      // gives "Paste 0 []".
      return "Paste " + std::to_string(e.paste.size()) + " [" + e.paste.substr(0, 40) + "]";
    case Event::Type::Resize:
      return "Resize";
    case Event::Type::Close:
      return "Close";
  }
  return "?";
}

}  // namespace term
