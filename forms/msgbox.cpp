/*
 * Builds a modal box from a type number and turns keys and button clicks into one answer number.
 * The low bits of the type choose a button set and higher bits the default button. The constructor
 * wraps the message, sizes and centres the box, and adds one label per row and one button per
 * entry of the set. A click handler or a key then stores the answer, which stays 0 until a choice
 * is made, so the box's owner can watch answer() for a nonzero value.
 */
#include "forms/msgbox.h"

#include <algorithm>

namespace forms {

using cells::kScreenCols;
using cells::kScreenRows;
using cells::Scheme;
using cells::text_width;
using term::Event;
using term::Key;
namespace scheme = cells::scheme;

using namespace button;

const ButtonSet& button_set(int type) {
  static const ButtonSet sets[] = {
      {{kOk}, kOk, kOk},
      {{kOk, kCancel}, kCancel, kCancel},
      {{kAbort, kRetry, kIgnore}, 0, kIgnore},
      {{kYes, kNo, kCancel}, kCancel, kCancel},
      {{kYes, kNo}, 0, kNo},
      {{kRetry, kCancel}, kCancel, kCancel},
  };
  const int set = type & 7;
  return sets[set <= 5 ? set : 0];
}

// For example, 260 (4 + 256) is Yes/No with index 1, so No has the focus; 516 asks for index 2,
// which that set lacks, and gives 0.
int default_button(int type) {
  const int d = (type >> 8) & 3;
  return d < static_cast<int>(button_set(type).buttons.size()) ? d : 0;
}

const char* button_caption(int number) {
  // Slot 0 is a filler, so that button numbers 1 to 7 index the array directly.
  static const char* const captions[] = {"",       "OK",      "Cancel", "&Abort",
                                         "&Retry", "&Ignore", "&Yes",   "&No"};
  return number >= 1 && number <= 7 ? captions[number] : "";
}

namespace {

// The message's rows: each of its lines wrapped at blanks, an empty line
// kept as an empty row; at least one row.
std::vector<std::string> message_rows(const cells::TextLocale& locale, const std::string& message,
                                      int width) {
  std::vector<std::string> rows;
  // With <= an empty message still gives one row, and "a\n" gives two, the second empty.
  for (std::size_t pos = 0; pos <= message.size();) {
    const std::size_t end = std::min(message.find('\n', pos), message.size());
    std::vector<std::string> wrapped =
        cells::wrap_words(locale, message.substr(pos, end - pos), width);
    if (wrapped.empty()) wrapped.emplace_back();
    for (std::string& r : wrapped) rows.push_back(std::move(r));
    pos = end + 1;
  }
  return rows;
}

}  // namespace

MessageBox::MessageBox(Application& app, const Scheme& colours, const cells::TextLocale& locale,
                       const std::string& message, int type, const std::string& title,
                       const BoxStyle& style)
    : Form(app, "MessageBox", title, 0, 0, 0, 0, colours.entry[scheme::kMessageBg],
           colours.entry[scheme::kMessageFg]),
      set_(button_set(type)),
      closes_(style.closes) {
  // Only the locale's address is kept, so the locale must outlive the box.
  read_texts_in(locale);
  const std::vector<std::string> lines = message_rows(locale, message, style.width);
  int buttons_width = 0;
  for (int b : set_.buttons) buttons_width += button_width(b) + 2;
  std::size_t longest = title.size() + 2;
  for (const auto& l : lines)
    longest = std::max(longest, static_cast<std::size_t>(text_width(locale, l)));
  width = std::clamp(std::max(static_cast<int>(longest), buttons_width) + 4, 24, kScreenCols);
  // Two border rows, the button row, and a blank row above the message, below it and under the
  // buttons make the 6.
  height = static_cast<int>(lines.size()) + 6;
  top = (kScreenRows - height) / 2;
  left = (kScreenCols - width) / 2;
  int row = 1;
  for (const auto& l : lines) {
    auto label = std::make_unique<Label>("Line", row++, 1, width - 4, 1, 0);
    label->set_caption(l);
    label->align = style.align;
    label->bg = bg;
    label->fg = fg;
    add(std::move(label));
  }
  const int button_row = row + 1;
  // The + 2 takes back the gap counted after the last button. OK and Cancel count 8 + 12 = 20, so
  // in a box 24 wide they start at column 2 and leave 2 free on each side.
  int col = (width - 2 - buttons_width + 2) / 2;
  int tab = 0;
  for (int b : set_.buttons) {
    auto button = std::make_unique<CommandButton>(button_caption(b), button_row, col,
                                                  button_width(b), 1, tab++);
    button->bg = 3;
    button->set_caption(button_caption(b));
    button->on_click = [this, b] { answer_ = b; };
    col += button_width(b) + 2;
    add(std::move(button));
  }
  loaded = visible = true;
  const std::vector<Control*> order = tab_order();
  // The index counts buttons, so this relies on tab_order() holding the buttons alone, without the
  // labels.
  set_focus(order[static_cast<std::size_t>(default_button(type))]);
}

void MessageBox::handle(const Event& e) {
  if (e.type == Event::Type::Key) {
    if (closes_ != Key::None && e.key == closes_) {
      // Yes/No has no Escape answer, so this key gives its closed answer, No, where Escape itself
      // is ignored.
      answer_ = set_.escape ? set_.escape : set_.closed;
      return;
    }
    switch (e.key) {
      case Key::Left:
      case Key::Up:
        focus_next(true);
        return;
      case Key::Right:
      case Key::Down:
        focus_next(false);
        return;
      case Key::Escape:
        if (set_.escape) answer_ = set_.escape;
        return;
      case Key::Char: {
        const char32_t c = e.ch >= 'a' && e.ch <= 'z' ? e.ch - 'a' + 'A' : e.ch;
        for (Control* b : tab_order())
          if (auto* cb = static_cast<CommandButton*>(b);
              cb->access_key() && cb->access_key() == c) {
            cb->press();
            return;
          }
        break;
      }
      default:
        break;
    }
  }
  Form::handle(e);
}

int MessageBox::button_width(int b) {
  const std::string c = button_caption(b);
  return static_cast<int>(c.size() - (c.find('&') != std::string::npos ? 1 : 0)) + 4;
}

}  // namespace forms
