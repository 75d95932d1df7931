// Type-ahead in a list box: the prefix rules against a clock the test sets
// (the search itself: cells/type_ahead_test.cpp).
#include <gtest/gtest.h>

#include "cells/utf8.h"
#include "forms/controls.h"
#include "tests/unit/forms/locale_owner.h"
#include "tests/unit/utf8_locale.h"

using namespace cells;
using namespace term;
using namespace forms;

namespace {

// A key of one character, given as its UTF-8 bytes, or outside UTF-8 as the
// locale's one byte.
Event typed(const TextLocale& locale, const std::string& c) {
  if (!locale.is_utf8()) return Event::char_event(static_cast<unsigned char>(c[0]));
  std::size_t len;
  return Event::char_event(decode_char(locale, c, 0, &len));
}

struct Press {
  std::int64_t ms;  // the clock when the key comes
  const char* key;  // one character
  int index;        // the selection after it
};

struct Script {
  const char* what;
  int wheel = 0;  // turns of the wheel down first, nothing selected
  int start = -1;
  std::vector<Press> presses;
};

// A list box of 11 items in the order added (4 rows in view), a clock the
// test sets, and the clicks the selection raises; its names read in `locale`.
struct TypedList {
  explicit TypedList(const std::vector<std::string>& items, const TextLocale& locale = kUtf8)
      : owner(locale) {
    for (const std::string& i : items) list.add_item(i);
    list.form = &owner;
    list.clock = [this] { return now; };
    list.on_click = [this] { ++clicks; };
  }
  LocaleOwner owner;
  ListBox list{"List", 0, 0, 20, 6, 0};
  std::int64_t now = 0;
  int clicks = 0;
};

const std::vector<std::string> kItems = {"0-Auto",   "banana", "Pear",        "apple",
                                         "park.kmx", "plum",   "\u00c9clair", "\u00e9clat",
                                         "apricot",  "myth",   "my scene"};

void run(TypedList& t, const Script& s) {
  SCOPED_TRACE(s.what);
  for (int i = 0; i < s.wheel; ++i) t.list.mouse(Event::wheel(0, 0, false), 1, 1);
  if (s.start >= 0) t.list.set_list_index(s.start);
  for (const Press& p : s.presses) {
    t.now = p.ms;
    t.list.key(typed(t.owner.locale(), p.key));
    EXPECT_EQ(t.list.list_index(), p.index) << "'" << p.key << "' at " << p.ms << " ms";
  }
}

TEST(TypeAhead, PrefixRules) {
  Utf8Locale locale;
  const Script scripts[] = {
      {"characters within a second build one prefix", 0, -1, {{0, "p", 2}, {500, "a", 4}}},
      {"999 ms after the last one still builds it", 0, -1, {{0, "p", 2}, {999, "a", 4}}},
      {"a pause of a second starts a new prefix", 0, -1, {{0, "p", 2}, {1000, "a", 3}}},
      {"the gap counts from the last character",
       0,
       -1,
       {{0, "m", 9}, {900, "y", 9}, {1800, " ", 10}}},
      {"the same character again goes to the next entry, round to the first",
       0,
       -1,
       {{0, "p", 2}, {100, "p", 4}, {200, "P", 5}, {300, "p", 2}}},
      {"a new one-character prefix moves on from an entry that has it",
       0,
       4,
       {{0, "p", 5}, {5000, "p", 2}}},
      {"a longer prefix may keep the entry it is on", 0, 4, {{0, "p", 5}, {100, "l", 5}}},
      {"the search wraps round past the end", 0, 9, {{0, "a", 3}, {100, "p", 3}, {200, "r", 8}}},
      {"no match: the selection stays and the prefix is dropped",
       0,
       -1,
       {{0, "p", 2}, {100, "x", 2}, {200, "a", 3}}},
      {"a character no entry starts with selects nothing", 0, -1, {{0, "z", -1}, {100, "b", 1}}},
      {"without case, character by character: e acute finds E acute",
       0,
       -1,
       {{0, "\u00e9", 6}, {100, "\u00e9", 7}, {200, "\u00c9", 6}}},
      {"a prefix past a letter beyond ASCII",
       0,
       -1,
       {{0, "\u00c9", 6}, {100, "C", 6}, {200, "l", 6}, {300, "a", 6}, {400, "t", 7}}},
      {"a blank starts no prefix but can be part of one",
       0,
       -1,
       {{0, " ", -1}, {100, "m", 9}, {200, "y", 9}, {300, " ", 10}, {400, "s", 10}}},
      {"with nothing selected the search starts at the top row in view", 1, -1, {{0, "p", 4}}},
  };
  for (const Script& s : scripts) {
    TypedList t(kItems);
    run(t, s);
  }
}

TEST(TypeAhead, ASelectionIsAClickAndOtherKeysEndThePrefix) {
  Utf8Locale locale;
  TypedList t(kItems);
  EXPECT_TRUE(t.list.key(typed(kUtf8, "p")));
  EXPECT_EQ(t.clicks, 1);
  EXPECT_TRUE(t.list.key(typed(kUtf8, "x")));  // no match: no click, nothing else
  EXPECT_EQ(t.clicks, 1);
  // Space, Alt chords and the keys the list already had keep their meaning.
  EXPECT_FALSE(t.list.key(typed(kUtf8, " ")));
  Event alt = typed(kUtf8, "a");
  alt.alt = true;
  EXPECT_FALSE(t.list.key(alt));
  EXPECT_EQ(t.list.list_index(), 2);
  t.list.key(typed(kUtf8, "p"));  // the next p
  EXPECT_EQ(t.list.list_index(), 4);
  t.list.key(Event::key_event(Key::Down));
  EXPECT_EQ(t.list.list_index(), 5);
  t.list.key(typed(kUtf8, "p"));  // within the second, but after Down: a new prefix
  EXPECT_EQ(t.list.list_index(), 2);
  t.list.mouse(Event::click(1, 1), 1, 1);  // a click ends it too
  t.list.key(typed(kUtf8, "a"));
  EXPECT_EQ(t.list.list_index(), 3);
  t.list.focus_left();
  t.list.key(typed(kUtf8, "p"));
  EXPECT_EQ(t.list.list_index(), 4);
  EXPECT_EQ(t.clicks, 6);
}

TEST(TypeAhead, ArrowsFromNoSelectionStartAtTheFocusRow) {
  struct Case {
    Key key;
    int wheel;
    int index;
  } const cases[] = {
      {Key::Down, 0, 0}, {Key::Up, 0, 0},   {Key::PageDown, 0, 3}, {Key::PageUp, 0, 0},
      {Key::Down, 1, 3}, {Key::Up, 1, 3},   {Key::PageDown, 1, 6}, {Key::PageUp, 1, 3},
      {Key::Home, 1, 0}, {Key::End, 1, 10},
  };
  for (const Case& c : cases) {
    TypedList t(kItems);
    for (int i = 0; i < c.wheel; ++i) t.list.mouse(Event::wheel(0, 0, false), 1, 1);
    t.list.key(Event::key_event(c.key));
    EXPECT_EQ(t.list.list_index(), c.index)
        << "key " << static_cast<int>(c.key) << " after " << c.wheel << " turns of the wheel";
  }
}

TEST(TypeAhead, OutsideUtf8ALetterIsTheLocalesByte) {
  // A Latin-1 locale as the start-up learns it; the case of e acute is the
  // C library's (from the UTF-8 locale here, from Latin-1's own at run time).
  Utf8Locale locale;
  std::array<char32_t, 128> latin1{};
  for (std::size_t b = 0xA0; b <= 0xFF; ++b) latin1[b - 0x80] = static_cast<char32_t>(b);
  TypedList t({"Eagle",
               "\xc9"
               "clair",
               "eel",
               "\xe9"
               "clat",
               "\xe9"
               "t\xe9"},
              TextLocale::single_byte(latin1));
  const Script s{
      "e acute as one byte finds E acute",
      0,
      -1,
      {{0, "\xe9", 1}, {100, "\xe9", 3}, {200, "\xc9", 4}, {300, "t", 4}, {400, "\xc9", 4}}};
  run(t, s);
}

}  // namespace
