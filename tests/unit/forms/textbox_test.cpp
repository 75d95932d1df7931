// The text box: line-editing keys, the selection that Tab makes, what may be
// typed, wide characters and marks, change events, and keys whose cost does
// not grow with the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <clocale>
#include <string>
#include <vector>

#include "forms/app.h"
#include "term/headless.h"
#include "tests/unit/forms/locale_owner.h"
#include "tests/unit/utf8_locale.h"

namespace {

using namespace cells;
using namespace term;
using namespace forms;

Event key(Key k) {
  return Event::key_event(k);
}
Event ch(char32_t c) {
  return Event::char_event(c);
}
Event ctrl(char letter) {
  Event e = Event::key_event(Key::Control);
  e.ch = static_cast<char32_t>(letter);
  return e;
}
Event ctrl_key(Key k) {
  Event e = Event::key_event(k);
  e.ctrl = true;
  return e;
}

// Wide characters and marks are the locale's.
class InUtf8Locale : public ::testing::Test {
 protected:
  Utf8Locale locale_;
};

using TextBoxKeys = InUtf8Locale;

TEST_F(TextBoxKeys, LineEditingKeys) {
  const Key End = Key::End, Left = Key::Left;
  struct Case {
    const char* what;
    std::string text;
    std::vector<Event> keys;
    std::string expect;
    std::size_t caret;
  } cases[] = {
      {"Ctrl-A goes to the start", "abc def", {key(End), ctrl('a'), ch('X')}, "Xabc def", 1},
      {"Ctrl-E goes to the end", "abc", {ctrl('e'), ch('!')}, "abc!", 4},
      {"Ctrl-U deletes to the start",
       "abc def",
       {key(End), key(Left), key(Left), key(Left), ctrl('u')},
       "def",
       0},
      {"Ctrl-K deletes to the end",
       "abc def",
       {key(Key::Right), key(Key::Right), key(Key::Right), ctrl('k')},
       "abc",
       3},
      {"Ctrl-W deletes the blanks and the word before the caret",
       "foo bar  ",
       {key(End), ctrl('w')},
       "foo ",
       4},
      {"Ctrl-W takes a path whole", "c:\\kormax\\include", {key(End), ctrl('w')}, "", 0},
      {"Ctrl-W inside a word",
       "foo barbaz",
       {key(End), key(Left), key(Left), key(Left), ctrl('w')},
       "foo baz",
       4},
      {"Ctrl-W at the start", "abc", {ctrl('w')}, "abc", 0},
      {"Ctrl-Left to the start of a word",
       "abc def.kmx",
       {key(End), ctrl_key(Left)},
       "abc def.kmx",
       8},
      {"Ctrl-Left twice",
       "abc def.kmx",
       {key(End), ctrl_key(Left), ctrl_key(Left)},
       "abc def.kmx",
       4},
      {"Ctrl-Left to the start",
       "  abc def",
       {key(End), ctrl_key(Left), ctrl_key(Left), ctrl_key(Left)},
       "  abc def",
       0},
      {"Ctrl-Right to the end of a word", "abc def.kmx", {ctrl_key(Key::Right)}, "abc def.kmx", 3},
      {"Ctrl-Right three times",
       "abc def.kmx",
       {ctrl_key(Key::Right), ctrl_key(Key::Right), ctrl_key(Key::Right)},
       "abc def.kmx",
       11},
      {"letters beyond ASCII are letters",
       "\u00e9t\u00e9 d\u00e9j\u00e0",
       {key(End), ctrl_key(Left)},
       "\u00e9t\u00e9 d\u00e9j\u00e0",
       6},
      {"Left steps over a character and its marks",
       "e\u0301x",
       {key(End), key(Left), key(Left)},
       "e\u0301x",
       0},
      {"Right steps over them too", "e\u0301x", {key(Key::Right)}, "e\u0301x", 3},
      {"Backspace takes a character with its marks",
       "ae\u0301",
       {key(End), key(Key::Backspace)},
       "a",
       1},
      {"Delete takes a wide character whole", "\u4e2dx", {key(Key::Delete)}, "x", 0},
      {"Backspace takes an invalid byte alone",
       "a\xff\xff",
       {key(End), key(Key::Backspace)},
       "a\xff",
       2},
      {"a mark typed after a letter joins it", "e", {key(End), ch(0x301), key(Left)}, "e\u0301", 0},
      {"other Ctrl letters do nothing",
       "abc",
       {key(End), ctrl('b'), ctrl('d'), ctrl('t'), ctrl('z')},
       "abc",
       3},
  };
  for (const Case& c : cases) {
    TextBox box("T", 0, 0, 40, 3, 0);
    box.set_text(c.text);
    for (const Event& e : c.keys) box.key(e);
    EXPECT_EQ(box.text(), c.expect) << c.what;
    EXPECT_EQ(box.caret(), c.caret) << c.what;
  }
}

TEST_F(TextBoxKeys, NoKeyTypesAControlCharacter) {
  Event alt_x = ch(U'x');
  alt_x.alt = true;
  // Controls, and the characters that would be drawn as stand-ins: the
  // invisible ones (a Hangul filler, a variation selector, the soft hyphen).
  const Event silent[] = {ch(0x01),         ch(0x1b),        ch(0x7f),       ch(0x9b),
                          ch(0x202e),       ch(0xfffd),      ch(0xd800),     ch(0x110000),
                          ch(0x3164),       ch(0xfe0f),      ch(0xad),       alt_x,
                          key(Key::None),   key(Key::Up),    key(Key::Down), key(Key::PageUp),
                          key(Key::Escape), key(Key::Enter), key(Key::Tab),  key(Key::Redraw)};
  TextBox box("T", 0, 0, 40, 3, 0);
  box.set_text("abc");
  box.key(key(Key::End));
  for (const Event& e : silent) {
    EXPECT_FALSE(box.key(e)) << "key " << static_cast<int>(e.key) << " char " << e.ch;
    EXPECT_EQ(box.text(), "abc") << "char " << e.ch;
    EXPECT_EQ(box.caret(), 3u);
  }
  for (char32_t c : {U'\u00e9', U'\u4e2d', glyph::kStandIn, U'\U0001F600'})
    EXPECT_TRUE(box.key(ch(c)));
  EXPECT_EQ(box.text(), "abc\u00e9\u4e2d\u00b7\U0001F600");
  box.set_text("");
  box.paste("X\x1b[31mY\r\nZ\t\u4e2d\xff\u202e\xc2\x9b\u115f\u034f\U0001d173\u00ad.");
  EXPECT_EQ(box.text(), "X[31mYZ\u4e2d.");
}

TEST_F(TextBoxKeys, OutsideUtf8ATypedCharacterIsOneByte) {
  // What the start-up learns of a Latin-1 locale: 0xE9 is e acute, and the
  // C1 controls 0x80-0x9F are no character that can be shown.
  std::array<char32_t, 128> latin1{};
  for (std::size_t b = 0xA0; b <= 0xFF; ++b) latin1[b - 0x80] = static_cast<char32_t>(b);
  LocaleOwner in_latin1(TextLocale::single_byte(latin1));
  TextBox box("T", 0, 0, 40, 3, 0);
  box.form = &in_latin1;
  EXPECT_TRUE(box.key(ch(0xe9)));
  EXPECT_FALSE(box.key(ch(0x85)));  // a C1 control
  EXPECT_FALSE(box.key(ch(0xad)));  // the soft hyphen, which shows nothing
  EXPECT_FALSE(box.key(ch(0x4e2d)));
  box.paste("a\xe9\x85\xad\n");
  EXPECT_EQ(box.text(),
            "\xe9"
            "a\xe9");
  EXPECT_EQ(box.cursor().second, 4);
}

// Whether a byte from 0x80 can be typed is the locale's word, not the byte's
// value: the same bytes are characters in KOI8-R and CP1252.
TEST_F(TextBoxKeys, OutsideUtf8TheLocaleSaysWhichHighBytesAreText) {
  struct Case {
    const char* charset;
    std::vector<std::pair<int, char32_t>> chars;  // the locale's character of a byte
    std::string typed;                            // 0x80, 0x81, 0x9F, 0xE9 typed and pasted
    std::string kept;
  } cases[] = {
      {"Latin-1", {{0xE9, 0xE9}}, "\x80\x81\x9f\xe9", "\xe9"},
      {"KOI8-R",
       {{0x80, 0x2500}, {0x81, 0x2502}, {0x9F, 0xF7}, {0xE9, 0x418}},
       "\x80\x81\x9f\xe9",
       "\x80\x81\x9f\xe9"},
      {"CP1252 (0x81 is no character)",
       {{0x80, 0x20AC}, {0x9F, 0x178}, {0xE9, 0xE9}},
       "\x80\x81\x9f\xe9",
       "\x80\x9f\xe9"},
  };
  for (const Case& c : cases) {
    std::array<char32_t, 128> table{};
    for (const auto& [byte, wc] : c.chars) table[static_cast<std::size_t>(byte - 0x80)] = wc;
    LocaleOwner in_charset(TextLocale::single_byte(table));
    TextBox typed("T", 0, 0, 40, 3, 0), pasted("T", 0, 0, 40, 3, 0);
    typed.form = pasted.form = &in_charset;
    for (char b : c.typed) typed.key(ch(static_cast<unsigned char>(b)));
    pasted.paste(c.typed);
    EXPECT_EQ(typed.text(), c.kept) << c.charset;
    EXPECT_EQ(pasted.text(), c.kept) << c.charset;
  }
}

TEST_F(TextBoxKeys, EachEditRaisesOneChange) {
  struct Case {
    const char* what;
    std::vector<Event> keys;
    std::string paste;
    int changes;
  } cases[] = {
      {"a typed character", {ch('x')}, "", 1},
      {"Backspace", {key(Key::Backspace)}, "", 1},
      {"Backspace at the start", {key(Key::Home), key(Key::Backspace)}, "", 0},
      {"Delete at the end", {key(Key::Delete)}, "", 0},
      {"Ctrl-K at the end", {ctrl('k')}, "", 0},
      {"Ctrl-U", {ctrl('u')}, "", 1},
      {"Ctrl-W", {ctrl('w')}, "", 1},
      {"a paste", {}, "de", 1},
      {"a paste of nothing that can be typed", {}, "\r\n\x1b", 0},
      {"moves",
       {key(Key::Left), key(Key::Home), ctrl_key(Key::Right), ctrl('a'), ctrl('e')},
       "",
       0},
      {"refused keys", {ch(0x07), key(Key::Escape)}, "", 0},
  };
  for (const Case& c : cases) {
    TextBox box("T", 0, 0, 40, 3, 0);
    box.set_text("ab cd");
    box.key(key(Key::End));
    int changes = 0;
    box.on_change = [&] { ++changes; };
    for (const Event& e : c.keys) box.key(e);
    if (!c.paste.empty()) box.paste(c.paste);
    EXPECT_EQ(changes, c.changes) << c.what;
  }
  TextBox box("T", 0, 0, 40, 3, 0);
  int changes = 0;
  box.on_change = [&] { ++changes; };
  box.set_text("");
  EXPECT_EQ(changes, 0);
  box.set_text("xyz");
  EXPECT_EQ(changes, 1);
}

// A form with two text boxes and a check box, on the headless terminal.
class TextBoxOnForm : public InUtf8Locale {
 protected:
  void SetUp() override {
    InUtf8Locale::SetUp();
    auto f = std::make_unique<Form>(app, "F", "T", 0, 0, 25, 80, 7, 0);
    f->build = [](Form& built) {
      built.add(std::make_unique<CheckBox>("C", 0, 30, 10, 1, 0));
      built.add(std::make_unique<TextBox>("A", 0, 0, 12, 3, 1));  // ten cells inside
      built.add(std::make_unique<TextBox>("B", 4, 0, 7, 3, 2));   // five cells inside
    };
    form = &app.add_form(std::move(f));
    app.show(*form);
    box("A").on_change = [this] { ++changes; };
  }
  TextBox& box(const char* name) { return form->get<TextBox>(name); }
  // The cells inside a box, as text, and the attribute of each.
  std::string shown(const char* name) {
    const Rect r = form->screen_rect(box(name));
    return term.screen().cells_text(r.row + 1, r.col + 1, r.width - 2);
  }
  uint8_t attr_in(const char* name, int cell) {
    const Rect r = form->screen_rect(box(name));
    return term.attr_at(r.row + 1, r.col + 1 + cell);
  }
  // The cursor's column inside the box, counted from its first cell.
  int cursor_in(const char* name) { return term.cursor_col - form->screen_rect(box(name)).col - 1; }
  void send(const Event& e) {
    app.dispatch(e);
    app.repaint();
  }
  void click(const char* name, int cell) {
    const Rect r = form->screen_rect(box(name));
    send(Event::click(r.row + 1, r.col + 1 + cell));
  }

  HeadlessTerminal term;
  Application app{term};
  Form* form = nullptr;
  int changes = 0;
};

const uint8_t kFocus = attr(1, 15);  // the scheme's focus colours
const uint8_t kNormal = attr(7, 0);

TEST_F(TextBoxOnForm, TabSelectsTheWholeTextInTheFocusColours) {
  box("A").set_text("hello");
  form->set_focus(&form->get("C"));
  send(key(Key::Tab));
  ASSERT_EQ(form->focus(), &box("A"));
  EXPECT_TRUE(box("A").selected());
  EXPECT_EQ(shown("A"), "hello     ");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(attr_in("A", i), kFocus) << i;
  EXPECT_EQ(attr_in("A", 5), kNormal);
  EXPECT_EQ(cursor_in("A"), 0);
  // Shift-Tab back into it selects as well; a click does not.
  send(key(Key::Tab));
  send(key(Key::BackTab));
  EXPECT_TRUE(box("A").selected());
  form->set_focus(&form->get("C"));
  click("A", 2);
  EXPECT_FALSE(box("A").selected());
  EXPECT_EQ(box("A").caret(), 2u);
  EXPECT_EQ(attr_in("A", 0), kNormal);
}

TEST_F(TextBoxOnForm, WhatTheSelectionDoesWithEachKey) {
  struct Case {
    const char* what;
    Event e;
    std::string paste;  // instead of e when set
    int click_cell;     // instead of e when >= 0
    std::string expect;
    std::size_t caret;
    bool still_selected;
    int changes;
  } cases[] = {
      {"typing replaces it", ch('Z'), "", -1, "Z", 1, false, 1},
      {"a paste replaces it", {}, "new", -1, "new", 3, false, 1},
      {"a paste of nothing leaves it", {}, "\r\n", -1, "hello", 0, true, 0},
      {"Backspace removes it", key(Key::Backspace), "", -1, "", 0, false, 1},
      {"Delete removes it", key(Key::Delete), "", -1, "", 0, false, 1},
      {"Left drops it at its start", key(Key::Left), "", -1, "hello", 0, false, 0},
      {"Right drops it at its end", key(Key::Right), "", -1, "hello", 5, false, 0},
      {"Home drops it", key(Key::Home), "", -1, "hello", 0, false, 0},
      {"End drops it", key(Key::End), "", -1, "hello", 5, false, 0},
      {"a click drops it and places the caret", {}, "", 3, "hello", 3, false, 0},
      {"a click past the text puts the caret at the end", {}, "", 8, "hello", 5, false, 0},
  };
  for (const Case& c : cases) {
    box("A").set_text("hello");
    form->set_focus(&form->get("C"));
    send(key(Key::Tab));
    changes = 0;
    if (c.click_cell >= 0)
      click("A", c.click_cell);
    else if (!c.paste.empty())
      send(Event::paste_event(c.paste));
    else
      send(c.e);
    EXPECT_EQ(box("A").text(), c.expect) << c.what;
    EXPECT_EQ(box("A").caret(), c.caret) << c.what;
    EXPECT_EQ(box("A").selected(), c.still_selected) << c.what;
    EXPECT_EQ(attr_in("A", 0), c.still_selected ? kFocus : kNormal) << c.what;
    EXPECT_EQ(changes, c.changes) << c.what;
  }
}

TEST_F(TextBoxOnForm, LeavingScrollsBackToTheStart) {
  box("B").set_text("abcdefghij");
  form->set_focus(&box("B"));
  send(key(Key::End));
  EXPECT_EQ(shown("B"), "ghij ");
  EXPECT_EQ(cursor_in("B"), 4);
  send(key(Key::Tab));
  EXPECT_EQ(shown("B"), "abcde");
  form->set_focus(&box("B"));
  app.repaint();
  EXPECT_EQ(cursor_in("B"), 0);
}

TEST_F(TextBoxOnForm, WideCharactersStayWholeAsTheCaretMoves) {
  form->set_focus(&box("B"));
  struct Step {
    Event e;
    std::string shown;  // the five cells inside
    int cursor;
  } steps[] = {
      {ch(U'\u4e2d'), "\u4e2d   ", 2},      {ch(U'\u6587'), "\u4e2d\u6587 ", 4},
      {ch(U'\u5b57'), "\u6587\u5b57 ", 4},  // scrolled by a whole character
      {key(Key::Left), "\u6587\u5b57 ", 2}, {key(Key::Left), "\u6587\u5b57 ", 0},
      {key(Key::Left), "\u4e2d\u6587 ", 0},  // the third does not fit: a blank
      {key(Key::End), "\u6587\u5b57 ", 4},  {key(Key::Home), "\u4e2d\u6587 ", 0},
  };
  for (const Step& s : steps) {
    send(s.e);
    EXPECT_EQ(shown("B"), s.shown) << "after key " << static_cast<int>(s.e.key) << " " << s.e.ch;
    EXPECT_EQ(cursor_in("B"), s.cursor) << "after key " << static_cast<int>(s.e.key);
  }
  // A click on either half of a wide character puts the caret before it; on
  // the blank where one did not fit, before that one, which comes into view.
  struct Click {
    int cell;
    std::size_t caret;
    int cursor;
  } clicks[] = {{1, 0, 0}, {2, 3, 2}, {3, 3, 2}, {4, 6, 2}};
  for (const Click& c : clicks) {
    send(key(Key::Home));
    click("B", c.cell);
    EXPECT_EQ(box("B").caret(), c.caret) << "cell " << c.cell;
    EXPECT_EQ(cursor_in("B"), c.cursor) << "cell " << c.cell;
  }
  box("B").set_text("e");
  send(key(Key::End));
  send(ch(0x301));
  EXPECT_EQ(shown("B"), "e\u0301    ");
  EXPECT_EQ(cursor_in("B"), 1);
}

// Moving right through a text wider than the box, wide characters come into
// view whole at its right edge: the box scrolls by whole characters, and a
// wide character that does not fit in the last cell leaves a blank there.
// Deleting scrolls back so that the box stays full while there is text
// before the first shown character.
TEST_F(TextBoxOnForm, WideCharactersAtTheRightEdgeAndDeletingKeepTheBoxFull) {
  form->set_focus(&box("B"));
  box("B").set_text("ab\u4e2d\u6587\u5b57cd");  // 10 cells in a box of five
  struct Step {
    Event e;
    std::string shown;
    int cursor;
  } steps[] = {
      {key(Key::Home), "ab\u4e2d ", 0},  // the fourth cell cannot hold half of the next
      {key(Key::Right), "ab\u4e2d ", 1},
      {key(Key::Right), "ab\u4e2d ", 2},
      {key(Key::Right), "b\u4e2d\u6587", 3},  // the caret's character whole in view
      {key(Key::Right), "\u6587\u5b57c", 2},
      {key(Key::Right), "\u6587\u5b57c", 4},
      {key(Key::Right), "\u5b57cd ", 3},
      {key(Key::Right), "\u5b57cd ", 4},
      {key(Key::Right), "\u5b57cd ", 4},  // at the end already
      {key(Key::Left), "\u5b57cd ", 3},
      {key(Key::Left), "\u5b57cd ", 2},
      {key(Key::Left), "\u5b57cd ", 0},
      {key(Key::Left), "\u6587\u5b57c", 0},
      {key(Key::Backspace), "\u6587\u5b57c", 0},  // the first wide one goes
      {key(Key::Delete), "\u5b57cd ", 0},         // and the second
      {key(Key::End), "\u5b57cd ", 4},
      {key(Key::Backspace), "b\u5b57c ", 4},  // scrolled back to fill the box
      {key(Key::Backspace), "ab\u5b57 ", 4},
      {key(Key::Backspace), "ab   ", 2},
  };
  for (const Step& st : steps) {
    send(st.e);
    EXPECT_EQ(shown("B"), st.shown)
        << "after key " << static_cast<int>(st.e.key) << ", text " << box("B").text();
    EXPECT_EQ(cursor_in("B"), st.cursor) << "after key " << static_cast<int>(st.e.key);
  }
  EXPECT_EQ(box("B").text(), "ab");
}

TEST_F(TextBoxOnForm, DeletingAtTheEndOfALongTextKeepsTheBoxFull) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<Event> keys;
    std::string shown;
    int cursor;
  } cases[] = {
      {"Backspace at the end", "abcdefghij", {key(Key::End), key(Key::Backspace)}, "fghi ", 4},
      {"three Backspaces",
       "abcdefghij",
       {key(Key::End), key(Key::Backspace), key(Key::Backspace), key(Key::Backspace)},
       "defg ",
       4},
      {"Delete near the end",
       "abcdefghij",
       {key(Key::End), key(Key::Left), key(Key::Left), key(Key::Delete)},
       "fghj ",
       3},
      {"Ctrl-W", "abc defghij", {key(Key::End), ctrl('w')}, "abc  ", 4},
      {"Ctrl-U", "abcdefghij", {key(Key::End), ctrl('u')}, "     ", 0},
      {"a wide character before the first shown one that does not fit",
       "a\u4e2d\u6587\u5b57",
       {key(Key::End), key(Key::Backspace)},
       "\u4e2d\u6587 ",
       4},
      {"typing in a full box scrolls nothing back",
       "abcdefghij",
       {key(Key::End), ch('k')},
       "hijk ",
       4},
  };
  for (const Case& c : cases) {
    box("B").set_text(c.text);
    form->set_focus(&box("B"));
    for (const Event& e : c.keys) send(e);
    EXPECT_EQ(shown("B"), c.shown) << c.what;
    EXPECT_EQ(cursor_in("B"), c.cursor) << c.what;
    send(key(Key::Tab));
  }
}

// The work of a key must not grow with the text: Left, Right, Backspace and
// typing at the end of 20,000 characters against 300, each with the drawing
// and the cursor that follow every key. The fastest of several rounds is
// compared, which shrugs off a busy machine; a walk over the text per key
// makes the long case dozens of times slower.
TEST_F(TextBoxKeys, KeysAtTheEndOfALongTextCostWhatTheyCostInAShortOne) {
  auto fastest_round = [](std::size_t chars) {
    std::string text;
    for (std::size_t n = 0; n < chars; n += 5) text += "abcd\u00e9";
    TextBox box("T", 0, 0, 19, 3, 0);
    box.set_text(text);
    box.key(key(Key::End));
    Screen screen;
    const Scheme scheme;
    const DrawContext dc{screen, scheme, kUtf8, Rect{0, 0, 3, 19}, kScreenCols, true};
    auto best = std::chrono::nanoseconds::max();
    int column = 0;
    for (int round = 0; round < 7; ++round) {
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < 150; ++i)
        for (const Event& e : {key(Key::Left), key(Key::Right), key(Key::Backspace), ch('x')}) {
          box.key(e);
          box.draw(dc);
          column += box.cursor().second;
        }
      best = std::min(best, std::chrono::steady_clock::now() - start);
    }
    EXPECT_EQ(char_count(kUtf8, box.text()), char_count(kUtf8, text));
    EXPECT_GT(column, 0);
    return best.count();
  };
  const auto short_text = fastest_round(300);
  const auto long_text = fastest_round(20000);
  EXPECT_LT(long_text, 4 * short_text)
      << "300 characters: " << short_text << " ns, 20,000: " << long_text << " ns";
}

}  // namespace
