// The text boxes' editing habits and the mouse, through the real binary in a
// pseudo-terminal: Tab selects, typing and pastes replace, the line-editing
// keys, a click places the caret, leaving scrolls back, keys that do nothing
// stay silent; buttons act on the release, the other controls on the press.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/panel_driver.h"

namespace e2e {
namespace {

// Text1's one line of text: row 4, columns 7 to 23.
constexpr int kRow = 4, kFirst = 7, kCells = 17;
constexpr const char* kDesign = "c:\\kormax\\include";

// The selection is drawn in the scheme's focus colours, bright white on
// blue; the box itself is black on light grey.
constexpr int kSelBg = 1, kSelFg = 15, kBoxBg = 7, kBoxFg = 0;

std::string shown(const PtySession& s) {
  return s.text(kRow, kFirst, kCells);
}
// The caret's place inside Text1, counted from its first cell; -1 elsewhere.
int caret(const PtySession& s) {
  const Pos c = s.cursor();
  return c.row == kRow && c.col >= kFirst && c.col <= kFirst + kCells ? c.col - kFirst : -1;
}
std::string cells(std::string ascii) {
  ascii.resize(kCells, ' ');
  return ascii;
}
// A terminal of eight colours shows bright white as bold light grey.
bool selection_look(const PtySession& s, int row, int col) {
  const int fg = s.fg(row, col);
  return s.bg(row, col) == kSelBg && (fg == kSelFg || (fg == kSelFg - 8 && s.bold(row, col)));
}
bool drawn_selected(const PtySession& s, int n) {
  for (int i = 0; i < n; ++i)
    if (!selection_look(s, kRow, kFirst + i)) return false;
  return n == kCells || (s.bg(kRow, kFirst + n) == kBoxBg && s.fg(kRow, kFirst + n) == kBoxFg);
}
bool drawn_plain(const PtySession& s) {
  for (int i = 0; i < kCells; ++i)
    if (s.bg(kRow, kFirst + i) != kBoxBg || s.fg(kRow, kFirst + i) != kBoxFg) return false;
  return true;
}

// One thing the user does: a key (with modifiers), bytes as typed, a paste,
// or a click on a cell of Text1's line.
struct Step {
  std::optional<Key> key;
  int mods = 0;
  std::string bytes;
  bool paste = false;
  int click_cell = -1;
  int times = 1;
  int pause_ms = 0;  // a quiet time after it (a lone Escape waits for its delay)
};
Step K(Key k, int times = 1) {
  Step s;
  s.key = k;
  s.times = times;
  return s;
}
Step Mod(Key k, int mods) {
  Step s = K(k);
  s.mods = mods;
  return s;
}
Step Ctrl(Key k) {
  return Mod(k, mod::kCtrl);
}
Step T(std::string bytes) {
  Step s;
  s.bytes = std::move(bytes);
  return s;
}
Step Paste(std::string text) {
  Step s = T(std::move(text));
  s.paste = true;
  return s;
}
Step Click(int cell) {
  Step s;
  s.click_cell = cell;
  return s;
}

void perform(PtySession& s, const Step& st) {
  if (st.key)
    s.key(*st.key, st.times, st.mods);
  else if (st.click_cell >= 0)
    s.click(kRow, kFirst + st.click_cell);
  else if (st.paste)
    s.paste(st.bytes);
  else
    s.send(st.bytes);
  if (st.pause_ms > 0) s.wait_quiet(st.pause_ms);
}

// On the terminal types users meet most: the frame writer's own and those
// that ncurses or terminfo's strings draw, of 256 and of eight colours.
class Editing : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(p.start({{"TERM", GetParam()}})) << p.pty->dump();
    ASSERT_TRUE(p.focus_on(at::kText1)) << s().dump();
  }
  PtySession& s() { return *p.pty; }

  // Shift-Tab to About, the last tab stop, and Tab round into Text1: its
  // whole text selected (of `selected_cells` cells, when known), the caret at
  // its start.
  void tab_into_text1(int selected_cells = -1) {
    s().key(Key::ShiftTab);
    ASSERT_TRUE(p.focus_on(at::kCommand5)) << s().dump();
    s().key(Key::Tab);
    ASSERT_TRUE(s().wait_until(
        [&] {
          return caret(s()) == 0 && (selected_cells < 0 || drawn_selected(s(), selected_cells));
        },
        2000))
        << "no selection of " << selected_cells << " cells\n"
        << s().dump();
  }
  // Text1 holding `text` (ASCII, shorter than the box) and selected.
  void selected_text1(const std::string& text) {
    tab_into_text1();
    s().paste(text);
    ASSERT_TRUE(s().wait_until([&] { return shown(s()) == cells(text); }, 2000)) << s().dump();
    tab_into_text1(static_cast<int>(text.size()));
  }
  // Waits for Text1 to show `text` with the caret in cell `at`, and with its
  // first `selected` cells in the selection's colours (0: none at all).
  bool settles_to(const std::string& text, int at, int selected = 0) {
    return s().wait_until(
        [&] {
          return shown(s()) == cells(text) && caret(s()) == at &&
                 (selected ? drawn_selected(s(), selected) : drawn_plain(s()));
        },
        2000);
  }

  // Waits for Text1's cells to be `shown` exactly (a wide character once)
  // with the caret in cell `at`, whatever their colours.
  bool shows(const std::string& shown, int at) {
    return s().wait_until(
        [&] { return s().text(kRow, kFirst, kCells) == shown && caret(s()) == at; }, 2000);
  }

  PanelRun p;
};

TEST_P(Editing, WhatTheSelectionDoesWithEachKey) {
  struct Case {
    const char* what;
    Step step;
    const char* text;
    int caret;
    bool still_selected;
  } cases[] = {
      {"typing replaces it", T("Z"), "Z", 1, false},
      {"a paste replaces it", Paste("new"), "new", 3, false},
      {"Backspace removes it", K(Key::Backspace), "", 0, false},
      {"Delete removes it", K(Key::Delete), "", 0, false},
      {"Left drops it at its start", K(Key::Left), "hello", 0, false},
      {"Right drops it at its end", K(Key::Right), "hello", 5, false},
      {"Home drops it", K(Key::Home), "hello", 0, false},
      {"End drops it", K(Key::End), "hello", 5, false},
      {"a click drops it and places the caret", Click(3), "hello", 3, false},
      {"a click past the text puts the caret at the end", Click(12), "hello", 5, false},
      {"F5 leaves it", K(Key::F5), "hello", 0, true},
      {"Insert leaves it", K(Key::Insert), "hello", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(selected_text1("hello"));
    perform(s(), c.step);
    if (c.still_selected) s().wait_quiet(60);
    EXPECT_TRUE(settles_to(c.text, c.caret, c.still_selected ? 5 : 0))
        << "want \"" << c.text << "\", caret " << c.caret
        << (c.still_selected ? ", still selected\n" : ", nothing selected\n") << s().dump();
  }
}

TEST_P(Editing, TabAndShiftTabSelectAClickDoesNot) {
  // At start-up the focus is in Text1 without a selection.
  EXPECT_EQ(caret(s()), 0);
  EXPECT_TRUE(drawn_plain(s())) << s().dump();
  // Tab into Text2 selects its text and leaves Text1 plain.
  s().key(Key::Tab);
  ASSERT_TRUE(p.focus_on(at::kText2)) << s().dump();
  ASSERT_TRUE(s().wait_until(
      [&] {
        for (int i = 0; i < kCells; ++i)
          if (!selection_look(s(), 7, kFirst + i)) return false;
        return true;
      },
      2000))
      << s().dump();
  EXPECT_EQ(s().text(7, kFirst, kCells), "c:\\kormax\\samples");
  EXPECT_TRUE(drawn_plain(s())) << s().dump();
  // Shift-Tab back into Text1 selects its whole text.
  s().key(Key::ShiftTab);
  ASSERT_TRUE(s().wait_until([&] { return caret(s()) == 0 && drawn_selected(s(), kCells); }, 2000))
      << s().dump();
  EXPECT_EQ(shown(s()), kDesign);
  for (int col = kFirst; col < kFirst + kCells; ++col) EXPECT_EQ(s().bg(7, col), kBoxBg) << col;
  // A click from elsewhere places the caret and selects nothing.
  p.click({11, 10});  // Text3
  ASSERT_TRUE(p.focus_on(at::kText3)) << s().dump();
  s().click(kRow, kFirst + 4);
  ASSERT_TRUE(settles_to(kDesign, 4)) << s().dump();
  EXPECT_TRUE(drawn_plain(s())) << s().dump();
}

// Keys, the text they leave in Text1 from "abc def.kmx", and the caret.
TEST_P(Editing, LineEditingKeys) {
  const Key Left = Key::Left, Right = Key::Right;
  struct Case {
    const char* what;
    std::vector<Step> steps;
    const char* text;
    int caret;
  } cases[] = {
      {"Ctrl-A goes to the start", {K(Key::End), T("\x01"), T("X")}, "Xabc def.kmx", 1},
      {"Ctrl-E goes to the end", {K(Key::Home), T("\x05"), T("!")}, "abc def.kmx!", 12},
      {"Ctrl-U deletes to the start", {K(Key::End), K(Left, 3), T("\x15")}, "kmx", 0},
      {"Ctrl-K deletes to the end", {K(Key::Home), K(Right, 3), T("\x0b")}, "abc", 3},
      {"Ctrl-W deletes the word before the caret", {K(Key::End), T("\x17")}, "abc ", 4},
      {"Ctrl-W twice takes the blank and the word before", {K(Key::End), T("\x17\x17")}, "", 0},
      {"Ctrl-W inside a word", {K(Key::End), K(Left, 2), T("\x17")}, "abc mx", 4},
      {"Ctrl-Left goes to the word's start", {K(Key::End), Ctrl(Left)}, "abc def.kmx", 8},
      {"Ctrl-Left twice", {K(Key::End), Ctrl(Left), Ctrl(Left)}, "abc def.kmx", 4},
      {"Ctrl-Right goes to the word's end", {K(Key::Home), Ctrl(Right)}, "abc def.kmx", 3},
      {"Ctrl-Right three times",
       {K(Key::Home), Ctrl(Right), Ctrl(Right), Ctrl(Right)},
       "abc def.kmx",
       11},
      {"Ctrl-A on the selection drops it", {T("\x01")}, "abc def.kmx", 0},
      {"a paste goes in at the caret",
       {K(Key::Home), K(Right, 4), Paste("x/")},
       "abc x/def.kmx",
       6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(selected_text1("abc def.kmx"));
    for (const Step& st : c.steps) perform(s(), st);
    EXPECT_TRUE(settles_to(c.text, c.caret))
        << "want \"" << c.text << "\", caret " << c.caret << "\n"
        << s().dump();
  }
}

// A click puts the caret before the character drawn in the clicked cell,
// also in a box scrolled sideways; what is typed next lands there.
TEST_P(Editing, AClickPlacesTheCaretAtTheClickedCharacter) {
  struct Case {
    const char* what;
    bool scrolled;  // End first: the box shows the text from its second character
    int cell;
    int caret;
    const char* text;  // after an X typed there, shown from the start
  } cases[] = {
      {"the first cell", false, 0, 0, "Xc:\\kormax\\includ"},
      {"a cell inside", false, 5, 5, "c:\\koXrmax\\includ"},
      {"the last cell", false, 16, 16, "c:\\kormax\\includX"},
      {"the first cell of a scrolled box", true, 0, 0, "cX:\\kormax\\includ"},
      {"the blank cell after a scrolled text", true, 16, 16, "c:\\kormax\\include"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    p.click({11, 10});  // Text3 first: Text1 is left and scrolled back
    ASSERT_TRUE(p.focus_on(at::kText3)) << s().dump();
    s().click(kRow, kFirst);
    ASSERT_TRUE(settles_to(kDesign, 0)) << s().dump();
    if (c.scrolled) {
      s().key(Key::End);
      ASSERT_TRUE(settles_to(":\\kormax\\include", 16)) << s().dump();
    }
    s().click(kRow, kFirst + c.cell);
    ASSERT_TRUE(s().wait_until([&] { return caret(s()) == c.caret; }, 2000)) << s().dump();
    s().send("X");
    s().key(Key::Home);
    EXPECT_TRUE(settles_to(c.text, 0)) << "want \"" << c.text << "\"\n" << s().dump();
    s().send("\x0b");  // Ctrl-K, then the design text again
    s().paste(kDesign);
    ASSERT_TRUE(settles_to(":\\kormax\\include", 16)) << s().dump();
  }
}

TEST_P(Editing, LeavingATextBoxScrollsItBackToItsStart) {
  s().key(Key::End);
  s().send(" dir");
  ASSERT_TRUE(settles_to("rmax\\include dir", 16)) << s().dump();
  // Tab away: Text1 shows the start of its text again.
  s().key(Key::Tab);
  ASSERT_TRUE(p.focus_on(at::kText2)) << s().dump();
  EXPECT_TRUE(s().wait_for_text(kRow,
                                "Incl:\xe2\x94\x82"
                                "c:\\kormax\\include\xe2\x94\x82",
                                2000))
      << s().dump();
  // Back in, by a click at the end of the line, and away again by a click on
  // a check box.
  s().click(kRow, kFirst + 16);
  ASSERT_TRUE(s().wait_until([&] { return caret(s()) == 16; }, 2000)) << s().dump();
  s().key(Key::End);
  ASSERT_TRUE(settles_to("rmax\\include dir", 16)) << s().dump();
  p.click({11, 60});  // Check2
  ASSERT_TRUE(p.focus_on(at::kCheck2)) << s().dump();
  EXPECT_EQ(shown(s()), kDesign) << s().dump();
  // The text itself is whole: End in the box shows its tail again.
  s().click(kRow, kFirst);
  s().key(Key::End);
  EXPECT_TRUE(settles_to("rmax\\include dir", 16)) << s().dump();
}

// Backspace at the end of a text longer than the box scrolls back: the box
// stays full of text, with the caret after it.
TEST_P(Editing, BackspaceAtTheEndOfALongTextKeepsTheBoxFull) {
  s().key(Key::End);
  s().send(" dir");
  ASSERT_TRUE(settles_to("rmax\\include dir", 16)) << s().dump();
  s().key(Key::Backspace, 4);
  EXPECT_TRUE(settles_to(":\\kormax\\include", 16)) << s().dump();
  s().key(Key::Backspace, 3);
  EXPECT_TRUE(settles_to("c:\\kormax\\incl", 14)) << s().dump();
}

// Wide characters in Text1 as a terminal shows them: each whole in two
// cells, never cut at the box's right edge (a blank stands in the cell that
// cannot hold one) and never over its border; the caret and the sideways
// scrolling go by whole characters.
TEST_P(Editing, WideCharactersStayWholeAtTheBoxsRightEdge) {
  const std::string wide = "\u4e00\u4e8c\u4e09\u56db\u4e94\u516d\u4e03\u516b";  // 16 cells
  const std::string head = "ab\u4e00\u4e8c\u4e09\u56db\u4e94\u516d\u4e03 ";     // 17 cells
  const std::string tail = wide + " ";
  const std::string from_b = "b" + wide;
  struct Case {
    const char* what;
    Step step;
    std::string shown;  // Text1's 17 cells, a wide character once
    int caret;          // -1: the focus is elsewhere
  } cases[] = {
      {"typed: the end in view", T("ab" + wide), tail, 16},
      {"Home: the last one does not fit", K(Key::Home), head, 0},
      {"End", K(Key::End), tail, 16},
      {"Left steps over a whole character", K(Key::Left), tail, 14},
      {"Home again", K(Key::Home), head, 0},
      {"Right to the last one brings it whole into view", K(Key::Right, 9), from_b, 15},
      {"Right to the end", K(Key::Right), tail, 16},
      {"Home once more", K(Key::Home), head, 0},
      {"a click on a right half", Click(5), head, 4},
      {"a click on the blank at the edge", Click(16), from_b, 15},
      {"Tab away: back to the start", K(Key::Tab), head, -1},
      {"Shift-Tab back in", K(Key::ShiftTab), head, 0},
      {"End and Backspace: the box filled again",
       T("\x05\x7f"),  // Ctrl-E, Backspace
       head, 16},
  };
  tab_into_text1();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    perform(s(), c.step);
    ASSERT_TRUE(shows(c.shown, c.caret)) << "want \"" << c.shown << "\", caret " << c.caret << "\n"
                                         << s().dump();
    // The box's borders stand, and nothing spills past them.
    EXPECT_EQ(s().text(kRow, kFirst - 2, 2), ":\xe2\x94\x82");
    EXPECT_EQ(s().text(kRow, kFirst + kCells, 2), "\xe2\x94\x82 ");
  }
}

// Letters beyond ASCII and combining marks: one cell each, a mark drawn over
// the letter before it, and the caret steps over a letter with its marks.
TEST_P(Editing, AccentsAndMarksAreOneCharacterEach) {
  struct Case {
    const char* what;
    Step step;
    std::string shown;
    int caret;
  } cases[] = {
      {"typed: a precomposed and a combined accent",
       T("caf\xc3\xa9"
         "e\xcc\x81"),
       "caf\u00e9e\u0301" + std::string(12, ' '), 5},
      {"Left steps over the letter and its mark", K(Key::Left),
       "caf\u00e9e\u0301" + std::string(12, ' '), 4},
      {"Backspace takes the precomposed letter", K(Key::Backspace),
       "cafe\u0301" + std::string(13, ' '), 3},
      {"Delete takes the letter with its mark", K(Key::Delete), "caf" + std::string(14, ' '), 3},
      {"a mark typed after a letter joins it", T("o\xcc\x88"), "cafo\u0308" + std::string(13, ' '),
       4},
  };
  tab_into_text1();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    perform(s(), c.step);
    ASSERT_TRUE(shows(c.shown, c.caret)) << "want \"" << c.shown << "\", caret " << c.caret << "\n"
                                         << s().dump();
  }
}

// Keys that have no use in a text box leave its text and caret as they were,
// type no control character and ring no bell; the X typed after each one
// lands at the caret, so nothing came in between. (F1, in every form, opens
// the help: help_e2e_test.)
TEST_P(Editing, KeysWithNoUseInATextBoxAreSilent) {
  struct Silent {
    const char* what;
    Step step;
  } keys[] = {
      {"F2", K(Key::F2)},
      {"F3", K(Key::F3)},
      {"F4", K(Key::F4)},
      {"F5", K(Key::F5)},
      {"F6", K(Key::F6)},
      {"F7", K(Key::F7)},
      {"F8", K(Key::F8)},
      {"F9", K(Key::F9)},
      {"F10", K(Key::F10)},
      {"F11", K(Key::F11)},
      {"F12", K(Key::F12)},
      {"Ctrl-F10", Ctrl(Key::F10)},
      {"Shift-F3", Mod(Key::F3, mod::kShift)},
      {"Insert", K(Key::Insert)},
      {"Ctrl-Insert", Ctrl(Key::Insert)},
      {"PageUp", K(Key::PageUp)},
      {"PageDown", K(Key::PageDown)},
      {"Up", K(Key::Up)},
      {"Down", K(Key::Down)},
      {"Escape, alone",
       [] {
         Step s = K(Key::Escape);
         s.pause_ms = 60;
         return s;
       }()},
      {"Enter", K(Key::Enter)},
      {"rxvt's Shift-Insert", T("\x1b[2$")},
      {"F13", T("\x1b[25~")},
      {"Alt-x", T("\x1bx")},
      {"Ctrl-@", T(std::string(1, '\0'))},
      {"Ctrl-B", T("\x02")},
      {"Ctrl-D", T("\x04")},
      {"Ctrl-F", T("\x06")},
      {"Ctrl-G", T("\x07")},
      {"Ctrl-N", T("\x0e")},
      {"Ctrl-O", T("\x0f")},
      {"Ctrl-P", T("\x10")},
      {"Ctrl-Q", T("\x11")},
      {"Ctrl-R", T("\x12")},
      {"Ctrl-S", T("\x13")},
      {"Ctrl-T", T("\x14")},
      {"Ctrl-V", T("\x16")},
      {"Ctrl-X", T("\x18")},
      {"Ctrl-Y", T("\x19")},
      {"Ctrl-\\", T("\x1c")},
      {"Ctrl-]", T("\x1d")},
      {"Ctrl-^", T("\x1e")},
      {"Ctrl-_", T("\x1f")},
      {"C1 controls", T("\xc2\x85\xc2\x9b")},
  };
  s().click(kRow, kFirst + 5);
  ASSERT_TRUE(settles_to(kDesign, 5)) << s().dump();
  const std::string before = s().screen_text();
  const int bells = s().bell_count();
  for (const Silent& k : keys) {
    SCOPED_TRACE(k.what);
    perform(s(), k.step);
    s().send("X");
    EXPECT_TRUE(settles_to("c:\\koXrmax\\include", 6)) << s().dump();
    s().key(Key::Backspace);
    ASSERT_TRUE(settles_to(kDesign, 5)) << s().dump();
  }
  s().wait_quiet(60);
  EXPECT_EQ(s().screen_text(), before);
  EXPECT_EQ(s().bell_count(), bells);
  EXPECT_FALSE(s().finished());
}

INSTANTIATE_TEST_SUITE_P(Terminals, Editing,
                         ::testing::Values("xterm-256color", "tmux-256color", "xterm", "linux"),
                         term_test_name);

// A button acts when the mouse button comes up over it after going down on
// it; anything else does nothing, though the press gives it the focus.
TEST(Mouse, AButtonActsOnTheReleaseOverIt) {
  PanelRun p;
  ASSERT_TRUE(p.start()) << p.pty->dump();
  PtySession& s = *p.pty;
  const Pos exit = kClickExit, about = kClickAbout, empty{9, 3};

  struct Drag {
    const char* what;
    Pos down, up;
  } nothing[] = {
      {"a press on EXIT dragged off", exit, empty},
      {"a press on EXIT let go on About", exit, about},
      {"a press elsewhere let go on EXIT", empty, exit},
      {"a press on About let go on EXIT", about, exit},
  };
  for (const Drag& d : nothing) {
    SCOPED_TRACE(d.what);
    s.press(d.down.row, d.down.col);
    s.release(d.up.row, d.up.col);
    s.wait_quiet(150);
    EXPECT_FALSE(s.finished());
    EXPECT_FALSE(s.screen_contains("About the Panel")) << s.dump();
    EXPECT_TRUE(s.screen_contains(kTitle)) << s.dump();
  }
  // The press alone does nothing; the release over the same button acts.
  s.press(about.row, about.col);
  s.wait_quiet(150);
  EXPECT_TRUE(p.focus_on(at::kCommand5)) << s.dump();
  EXPECT_FALSE(s.screen_contains("About the Panel")) << s.dump();
  s.release(about.row, about.col);
  ASSERT_TRUE(s.wait_for_text(5, "About the Panel", 3000)) << s.dump();
  s.key(Key::Escape);
  ASSERT_TRUE(p.wait_panel(3000)) << s.dump();

  // Any cell of the button will do for the release: here its top row.
  s.press(exit.row, exit.col);
  s.wait_quiet(150);
  EXPECT_FALSE(s.finished());
  EXPECT_TRUE(p.focus_on(at::kCommand2)) << s.dump();
  s.release(21, 23);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
}

// Option buttons, check boxes, the list and the scroll bar act on the press;
// the release that follows, over them or elsewhere, adds nothing.
TEST(Mouse, TheOtherControlsActOnThePress) {
  PanelRun p;
  ASSERT_TRUE(p.start()) << p.pty->dump();
  PtySession& s = *p.pty;
  const Pos empty{9, 3};
  struct Case {
    const char* what;
    Pos at;
    Pos release;
    std::function<bool()> acted;
  } cases[] = {
      {"Option9 is selected",
       {16, 35},
       empty,
       [&] { return s.text(16, 30, 3) == "(*)" && s.text(11, 30, 3) == "( )"; }},
      {"Check2 is checked", {11, 60}, {11, 60}, [&] { return s.text(11, 55, 3) == "[X]"; }},
      {"Check2 is cleared again", {11, 56}, empty, [&] { return s.text(11, 55, 3) == "[ ]"; }},
      {"List1's second item is selected",
       {5, 35},
       {5, 35},
       [&] { return s.bg(5, 30) == kSelBg && s.bg(4, 30) == kBoxBg; }},
      {"HScroll1's right arrow steps up",
       {20, 56},
       {20, 56},
       [&] { return p.quality_label() == "  1 "; }},
      {"HScroll1's track right of the thumb steps again",
       {20, 54},
       empty,
       [&] { return p.quality_label() == "  2 "; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s.press(c.at.row, c.at.col);
    EXPECT_TRUE(s.wait_until(c.acted, 2000)) << s.dump();
    s.release(c.release.row, c.release.col);
    s.wait_quiet(100);
    EXPECT_TRUE(c.acted()) << "the release undid the press\n" << s.dump();
  }
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
}

}  // namespace
}  // namespace e2e
