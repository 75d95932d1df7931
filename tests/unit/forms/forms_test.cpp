/*
 * Drives forms and their controls without a real screen. Most tests start from the small form
 * built in the fixture: events go in through the application's dispatch, and the outcome is read
 * from control values, from a counter and a click list that the handlers fill, or from the
 * headless terminal's cells. The tab order test builds a form of its own. The remaining tests call
 * controls and free functions directly, with temporary folders where files matter. Many are tables
 * whose cases run in order on one form, so state passes from case to case unless the loop resets
 * it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <fstream>

#include "forms/app.h"
#include "forms/file_list.h"
#include "forms/msgbox.h"
#include "term/headless.h"
#include "tests/support/temp_dir.h"

using namespace cells;
using namespace term;
using namespace forms;

namespace {

// A small form with one option group, a check box, a scroll bar and a list.
struct SmallForm : ::testing::Test {
  SmallForm() : app(term) {
    auto f = std::make_unique<Form>(app, "F", "T", 0, 0, 25, 80, 7, 0);
    // The controls are made inside this callback, which has run by the time add_form() and show()
    // have both returned. The lookups by name below rely on that.
    f->build = [](Form& built) {
      Control& frame = built.add(std::make_unique<Frame>("Frame", 0, 0, 20, 6, 0));
      // The frame is passed as the parent, which makes the three buttons one group. Their names,
      // O0 to O2, are the ones opt() puts together again from an index.
      for (int i = 0; i < 3; ++i)
        built.add(std::make_unique<OptionButton>("O" + std::to_string(i), i, 0, 15, 1, 1 + i),
                  &frame);
      // A selected button reads -1, so each test starts with values() at {-1, 0, 0}.
      built.get<OptionButton>("O0").set_value(-1);
      built.add(std::make_unique<CheckBox>("Check", 7, 0, 10, 1, 5));
      built.add(std::make_unique<HScrollBar>("Bar", 9, 0, 12, 1, 6));
      built.add(std::make_unique<ListBox>("List", 11, 0, 20, 6, 7));
      built.add(std::make_unique<CommandButton>("Go", 18, 0, 6, 3, 8));
      built.add(std::make_unique<CommandButton>("Other", 18, 10, 6, 3, 9));
    };
    // The application takes the form over here; the fixture keeps a plain pointer, good only while
    // app lives.
    form = &app.add_form(std::move(f));
    app.show(*form);
    form->get<HScrollBar>("Bar").on_change = [this] { ++changes; };
    form->get("Go").on_click = [this] { clicks.push_back("Go"); };
    form->get("Other").on_click = [this] { clicks.push_back("Other"); };
  }
  // A mouse event on the middle row of a control, or on the empty form.
  Event mouse_on(const char* name, MouseAction action) {
    // Row 20, column 40 is clear of every control: the buttons reach down to row 20 but end at
    // column 15. An empty name keeps this spot.
    Event e = Event::click(20, 40);
    if (*name) {
      const Rect r = form->screen_rect(form->get(name));
      // Half the height finds the middle row: a three-row button at row 18 is hit on row 19, a
      // one-row control on its only row. One column in passes a button's border, and on the scroll
      // bar lands on the track, not on the left arrow.
      e = Event::click(r.row + r.height / 2, r.col + 1);
    }
    e.mouse = action;
    return e;
  }
  OptionButton& opt(int i) { return form->get<OptionButton>("O" + std::to_string(i)); }
  std::vector<int> values() { return {opt(0).value(), opt(1).value(), opt(2).value()}; }

  // The terminal must be declared before the application: members are built in this order and
  // destroyed in reverse, and app is constructed from term.
  HeadlessTerminal term;
  Application app;
  Form* form;
  int changes = 0;
  std::vector<std::string> clicks;
};

TEST_F(SmallForm, OptionGroupSelectsOneAndIgnoresFalse) {
  opt(2).set_value(-1);
  EXPECT_EQ(values(), (std::vector<int>{0, 0, -1}));
  opt(2).set_value(0);  // false is ignored: the group keeps its button
  EXPECT_EQ(values(), (std::vector<int>{0, 0, -1}));
  opt(1).set_value(1);  // any true value selects
  EXPECT_EQ(values(), (std::vector<int>{0, -1, 0}));
  // Selecting the button that is already selected must not switch it off.
  opt(1).set_value(-1);
  EXPECT_EQ(values(), (std::vector<int>{0, -1, 0}));
  // Only the selected button is a tab stop.
  EXPECT_FALSE(opt(0).tab_stop());
  // The tab stop moves with the selection, so Tab enters the group at the chosen button.
  EXPECT_TRUE(opt(1).tab_stop());
  EXPECT_FALSE(opt(2).tab_stop());
}

TEST_F(SmallForm, ArrowsMoveTheSelectionInsideTheGroup) {
  form->set_focus(&opt(0));
  // One key moves both focus and selection, from O0 to O1. The first Up below goes back to O0, and
  // the second has nothing above it and goes round to O2.
  app.dispatch(Event::key_event(Key::Down));
  EXPECT_EQ(values(), (std::vector<int>{0, -1, 0}));
  EXPECT_EQ(form->focus(), &opt(1));
  app.dispatch(Event::key_event(Key::Up));
  app.dispatch(Event::key_event(Key::Up));  // wraps to the last
  EXPECT_EQ(values(), (std::vector<int>{0, 0, -1}));
}

TEST_F(SmallForm, ScrollBarStepsStopAtTheLimitsAndChangeOnlyWhenDifferent) {
  // The bar runs from 0 to 9. The page keys step by one like the arrows (4 to 5, 4 to 3), and only
  // Home and End jump.
  struct Case {
    int from;
    Key key;
    int to;
  } cases[] = {
      {0, Key::Left, 0},   {0, Key::Up, 0},    {0, Key::PageUp, 0},   {0, Key::Home, 0},
      {0, Key::End, 9},    {9, Key::Right, 9}, {9, Key::Down, 9},     {9, Key::PageDown, 9},
      {4, Key::Right, 5},  {4, Key::Down, 5},  {4, Key::PageDown, 5}, {4, Key::Left, 3},
      {4, Key::PageUp, 3}, {4, Key::Home, 0},  {4, Key::End, 9},
  };
  auto& bar = form->get<HScrollBar>("Bar");
  form->set_focus(&bar);
  for (const Case& c : cases) {
    bar.set_value(c.from);
    // Cleared after set_value(), because setting a different value raises a change too and would
    // be counted with the key's.
    changes = 0;
    app.dispatch(Event::key_event(c.key));
    EXPECT_EQ(bar.value(), c.to) << "from " << c.from << " key " << static_cast<int>(c.key);
    EXPECT_EQ(changes, c.to != c.from ? 1 : 0) << "from " << c.from;
  }
  changes = 0;
  bar.set_value(bar.value());
  EXPECT_EQ(changes, 0);
}

TEST_F(SmallForm, ScrollBarMouseStepsAtArrowsAndTrack) {
  auto& bar = form->get<HScrollBar>("Bar");
  const Rect r = form->screen_rect(bar);
  bar.set_value(5);
  app.dispatch(Event::click(r.row, r.col));  // left arrow
  EXPECT_EQ(bar.value(), 4);
  app.dispatch(Event::click(r.row, r.col + r.width - 1));  // right arrow
  EXPECT_EQ(bar.value(), 5);
  // A click on the track moves one step towards the pointer and does not bring the thumb there:
  // from 5 the first track cell gives 4, not 0.
  app.dispatch(Event::click(r.row, r.col + 1));  // track left of the thumb
  EXPECT_EQ(bar.value(), 4);
  app.dispatch(Event::click(r.row, r.col + 10));  // track right of the thumb
  EXPECT_EQ(bar.value(), 5);
  EXPECT_EQ(form->focus(), &bar);
}

TEST_F(SmallForm, RefusedValuesCarryTheirMessages) {
  // Turns a refusal into its text so that each case is one comparison. Only RuntimeError is
  // caught; an exception of another type leaves the helper and fails the test.
  auto message = [](auto f) {
    try {
      f();
    } catch (const RuntimeError& e) {
      return std::string(e.what());
    }
    return std::string("accepted");
  };
  auto& bar = form->get<HScrollBar>("Bar");
  auto& check = form->get<CheckBox>("Check");
  auto& list = form->get<ListBox>("List");
  // With two items the valid indexes are 0 and 1, plus -1 for no selection, so 2 and -2 are the
  // nearest refused values on either side.
  list.add_item("a");
  list.add_item("b");
  EXPECT_EQ(message([&] { bar.set_value(10); }), "Invalid property value");
  EXPECT_EQ(message([&] { bar.set_value(-1); }), "Invalid property value");
  // A check box takes 0, 1 and 2. The -1 that selects an option button is refused here.
  EXPECT_EQ(message([&] { check.set_value(-1); }), "Invalid property value");
  EXPECT_EQ(message([&] { check.set_value(3); }), "Invalid property value");
  EXPECT_EQ(message([&] { check.set_value(2); }), "accepted");
  EXPECT_EQ(message([&] { list.set_list_index(2); }), "Invalid property array index");
  EXPECT_EQ(message([&] { list.set_list_index(-2); }), "Invalid property array index");
  EXPECT_EQ(message([&] { list.set_list_index(-1); }), "accepted");
  EXPECT_EQ(message([&] { opt(1).set_value(12345); }), "accepted");
}

TEST_F(SmallForm, CheckBoxToggles) {
  auto& check = form->get<CheckBox>("Check");
  form->set_focus(&check);
  app.dispatch(Event::char_event(U' '));
  EXPECT_EQ(check.value(), 1);
  app.dispatch(Event::char_event(U' '));
  EXPECT_EQ(check.value(), 0);
  // From the third state a toggle goes to 0. Computing 1 - value would give -1, which set_value()
  // refuses.
  check.set_value(2);
  const Rect r = form->screen_rect(check);
  app.dispatch(Event::click(r.row, r.col + 5));
  EXPECT_EQ(check.value(), 0);
}

TEST_F(SmallForm, AButtonActsOnTheReleaseOverItAfterAPressOnIt) {
  const MouseAction press = MouseAction::Press, release = MouseAction::Release;
  struct Step {
    // An empty name stands for the bare form, as in mouse_on().
    const char* on;
    MouseAction action;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> clicks;
  } cases[] = {
      {"press and release", {{"Go", press}, {"Go", release}}, {"Go"}},
      {"a press alone", {{"Go", press}}, {}},
      {"dragged off and released on the form", {{"Go", press}, {"", release}}, {}},
      {"dragged onto another button", {{"Go", press}, {"Other", release}}, {}},
      {"a release without a press", {{"Go", release}}, {}},
      {"pressed elsewhere, released on it", {{"Check", press}, {"Go", release}}, {}},
      {"a press on the form between", {{"Go", press}, {"", press}, {"Go", release}}, {}},
      {"two clicks",
       {{"Go", press}, {"Go", release}, {"Go", press}, {"Go", release}},
       {"Go", "Go"}},
      {"a release only counts once", {{"Go", press}, {"Go", release}, {"Go", release}}, {"Go"}},
  };
  for (const Case& c : cases) {
    clicks.clear();
    // Only the click list and the focus are reset between cases. A press left pending by one case
    // would therefore show up in the next: the lone release on Go follows a drag from Go to Other,
    // and still must not click.
    form->set_focus(&form->get("List"));
    for (const Step& s : c.steps) app.dispatch(mouse_on(s.on, s.action));
    EXPECT_EQ(clicks, c.clicks) << c.what;
  }
  // The press alone takes the focus.
  form->set_focus(&form->get("List"));
  app.dispatch(mouse_on("Other", press));
  EXPECT_EQ(form->focus()->name(), "Other");
  // Ends the press begun above, so the button is not left held down.
  app.dispatch(mouse_on("Other", release));
}

TEST_F(SmallForm, OtherControlsKeepActingOnThePress) {
  auto& check = form->get<CheckBox>("Check");
  auto& list = form->get<ListBox>("List");
  list.add_item("a");
  list.add_item("b");
  app.dispatch(mouse_on("Check", MouseAction::Press));
  EXPECT_EQ(check.value(), 1);
  app.dispatch(mouse_on("Check", MouseAction::Release));
  // Had the release acted as well, the box would have toggled back to 0.
  EXPECT_EQ(check.value(), 1);
  app.dispatch(mouse_on("O2", MouseAction::Press));
  EXPECT_EQ(values(), (std::vector<int>{0, 0, -1}));
  const Rect r = form->screen_rect(list);
  // The first item is one row below the top of the list's rectangle, so two rows down is item 1.
  app.dispatch(Event::click(r.row + 2, r.col + 1));
  EXPECT_EQ(list.list_index(), 1);
  auto& bar = form->get<HScrollBar>("Bar");
  app.dispatch(mouse_on("Bar", MouseAction::Press));  // the track left of the thumb at 0
  EXPECT_EQ(bar.value(), 0);
  // The bar is 12 cells wide, so offset 11 is its right arrow.
  app.dispatch(Event::click(form->screen_rect(bar).row, form->screen_rect(bar).col + 11));
  EXPECT_EQ(bar.value(), 1);
}

TEST_F(SmallForm, SettingASchemeEntryRepaintsOnlyOnChange) {
  const int before = term.presents;
  // Writing back the value already held must not present a frame. The different value below
  // presents exactly one, at once, with no event dispatched.
  app.set_scheme_entry(scheme::kTitleBg, app.scheme().entry[scheme::kTitleBg]);
  EXPECT_EQ(term.presents, before);
  app.set_scheme_entry(scheme::kTitleBg, 5);
  EXPECT_EQ(term.presents, before + 1);
  EXPECT_EQ(term.attr_at(0, 39), attr(5, 15));  // the title "T" centred in the top border
  app.set_scheme_entry(scheme::kActiveBorder, 2);
  EXPECT_EQ(attr_bg(term.attr_at(0, 0)), 2);
}

// A form may take rows under the screen on a taller terminal, but never more
// than 8 of them, however many it asks for and however tall the terminal.
TEST_F(SmallForm, RowsUnderTheScreenStopAtEight) {
  // The form asks for every spare row, so the limit seen below is the application's and not the
  // form's.
  form->rows_below = [](int spare) { return spare; };
  form->draw_below = [](Screen& screen, int top, int rows) {
    for (int r = top; r < top + rows; ++r) screen.put(r, 0, U'v', 0x07);
  };
  // Each pair is the terminal's rows and the screen rows expected. The form has 25: at 27 both
  // spare rows are used, at 33 all eight, and at 34 the ninth stays unused.
  const std::pair<int, int> cases[] = {{25, 25}, {27, 27}, {33, 33}, {34, 33}, {32767, 33}};
  for (const auto& [terminal_rows, screen_rows] : cases) {
    term.rows = terminal_rows;
    app.repaint();
    EXPECT_EQ(term.screen().rows(), screen_rows) << terminal_rows;
    // The mark in the last row shows that draw_below was given the added rows right to the bottom.
    // At 25 there are none to draw.
    if (screen_rows > 25) {
      EXPECT_EQ(term.text(screen_rows - 1, 0, 1), "v") << terminal_rows;
    }
  }
}

// A message's newlines start rows of its own, an empty line an empty row;
// the style puts the rows at the left, and its key closes the box as Escape
// does (OK where that is the only button, Cancel of OK and Cancel).
TEST_F(SmallForm, AStyledBoxShowsItsLinesAtTheLeftAndClosesWithItsKey) {
  BoxStyle style;
  style.align = Align::Left;
  style.closes = Key::F1;
  std::pair<int, int> first, third;
  std::string between;
  // The hook runs while message_box() waits for input, the one time the box can be inspected,
  // since the call returns only once it is closed. It removes itself so that the key is pushed
  // once.
  term.on_idle = [&](HeadlessTerminal& t) {
    first = t.find("first line");
    third = t.find("third, longer line");
    // 18 is the length of the longest line, so the whole width of the empty row is compared.
    between = t.text(first.first + 1, first.second, 18);
    t.on_idle = nullptr;
    t.push(Key::F1);
  };
  EXPECT_EQ(app.message_box("first line\n\nthird, longer line", 0, "Title", style), button::kOk);
  ASSERT_GE(first.first, 0);
  // Two rows down in the same column means left alignment. Centred, the 10-character first line
  // would start 4 cells to the right of the 18-character third.
  EXPECT_EQ(third, std::make_pair(first.first + 2, first.second));
  EXPECT_EQ(between, std::string(18, ' '));
  term.on_idle = [](HeadlessTerminal& t) {
    t.on_idle = nullptr;
    t.push(Key::F1);
  };
  // 257 is set 1, OK and Cancel, plus 256 for the second button as default.
  EXPECT_EQ(app.message_box("Sure?", 257, "Q", style), button::kCancel);
  // Without the style F1 answers nothing: Escape does.
  term.on_idle = [](HeadlessTerminal& t) {
    t.on_idle = nullptr;
    t.push(Key::F1);
    t.push(Key::Escape);
  };
  EXPECT_EQ(app.message_box("Sure?", 257, "Q"), button::kCancel);
  // An empty queue shows that F1 was read and ignored before Escape closed the box. Had F1 closed
  // it, Escape would still be waiting.
  EXPECT_EQ(term.queued(), 0u);
}

// With no screen, a box shows nothing and waits for nothing: its message
// is reported, and it answers as a box closed without a button.
TEST_F(SmallForm, WithNoScreenABoxIsReportedAndAnswersAsClosed) {
  std::vector<std::string> reported;
  app.set_unattended([&](const std::string& m) { reported.push_back(m); });
  const int presents = term.presents;
  // The answers are the "closed" values of button_set(): OK for a lone OK button, Cancel for type
  // 257.
  EXPECT_EQ(app.message_box("Path not found", 0, "ERROR"), button::kOk);
  EXPECT_EQ(app.message_box("File already exists! Overwrite?", 257, "WARNING"), button::kCancel);
  EXPECT_EQ(reported,
            (std::vector<std::string>{"Path not found", "File already exists! Overwrite?"}));
  // An unchanged count proves that neither box was drawn, not even briefly.
  EXPECT_EQ(term.presents, presents);
}

// Tab and Shift-Tab go by tab index; of stops with the same index, Tab takes
// the first of them in the form's order and Shift-Tab the last.
TEST(TabOrder, EqualIndexesGoFirstForwardsAndLastBackwards) {
  HeadlessTerminal term;
  Application app(term);
  auto f = std::make_unique<Form>(app, "F", "", 0, 0, 25, 80, 7, 0);
  f->build = [](Form& built) {
    // Sorted by index, then by order of adding, the stops are B and E (1), D (2), A and C (3).
    const std::pair<const char*, int> stops[] = {{"A", 3}, {"B", 1}, {"C", 3}, {"D", 2}, {"E", 1}};
    int row = 0;
    for (const auto& [name, tab] : stops)
      built.add(std::make_unique<CheckBox>(name, row++, 0, 10, 1, tab));
  };
  Form& form = app.add_form(std::move(f));
  app.show(form);
  EXPECT_EQ(form.focus()->name(), "B");
  // Tab looks for the next higher index, not the next control: from B it skips E, which shares
  // index 1, and reaches D. Past the highest index it wraps, so Tab runs B, D, A, while Shift-Tab
  // runs C, D, E.
  const struct {
    const char* from;
    bool backwards;
    const char* to;
  } cases[] = {{"B", false, "D"}, {"E", false, "D"}, {"D", false, "A"},
               {"A", false, "B"}, {"C", false, "B"}, {"A", true, "D"},
               {"D", true, "E"},  {"B", true, "C"},  {"E", true, "C"}};
  for (const auto& c : cases) {
    form.set_focus(&form.get(c.from));
    form.focus_next(c.backwards);
    EXPECT_EQ(form.focus()->name(), c.to) << c.from << (c.backwards ? " Shift-Tab" : " Tab");
  }
}

TEST(LabelAlignment, SpareCellsHalvedWithTheOddOneRight) {
  struct Case {
    Align align;
    // Columns are text length, field width and expected start. Centring 3 in 10 leaves 7 spare
    // cells, 3 on the left and 4 on the right; 11 in 10 does not fit and starts at 0, not at a
    // negative offset.
    int n, w, offset;
  } cases[] = {{Align::Left, 3, 10, 0},   {Align::Right, 3, 10, 7}, {Align::Center, 3, 10, 3},
               {Align::Center, 4, 10, 3}, {Align::Center, 2, 4, 1}, {Align::Center, 11, 10, 0},
               {Align::Right, 10, 10, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(aligned_offset(c.align, c.n, c.w), c.offset) << c.n << " in " << c.w;
}

TEST(FileList, ListsRegularFilesMatchingThePatternSortedWithoutCase) {
  support::TempDir dir;
  // The escape in the last name ends at "n", which is no hex digit; a letter from a to f there
  // would be read as part of it.
  for (const char* name : {"b.kmx", "A.KMX", "c.txt", ".hidden.kmx", "ctl\x01name.kmx"})
    std::ofstream(dir.file(name)) << "x";
  // The folder and the pipe match the pattern by name, so only their type keeps them out. A link
  // counts as what it points to: link.kmx is listed, dangling.kmx is not.
  mkdir(dir.file("folder.kmx").c_str(), 0755);
  mkfifo(dir.file("pipe.kmx").c_str(), 0644);
  ASSERT_EQ(symlink("b.kmx", dir.file("link.kmx").c_str()), 0);
  ASSERT_EQ(symlink("missing", dir.file("dangling.kmx").c_str()), 0);
  EXPECT_EQ(list_files(dir.path(), "*.kmx").strings(),
            (std::vector<std::string>{"A.KMX", "b.kmx", "ctl\x01name.kmx", "link.kmx"}));
  // The pattern takes every name, yet .hidden.kmx is still absent: leaving out names with a
  // leading dot is the listing's rule, not the pattern's.
  EXPECT_EQ(list_files(dir.path(), "*.*").strings(),
            (std::vector<std::string>{"A.KMX", "b.kmx", "c.txt", "ctl\x01name.kmx", "link.kmx"}));
  EXPECT_EQ(list_files(dir.path(), "?.TXT").strings(), (std::vector<std::string>{"c.txt"}));
}

TEST(FileList, PatternsMatchWithoutCase) {
  EXPECT_TRUE(pattern_matches("*.kmx", "SCENE.KMX"));
  EXPECT_TRUE(pattern_matches("*.*", "README"));
  EXPECT_TRUE(pattern_matches("s?ene*", "Scene.kmx"));
  // The pattern has to cover the whole name, and the last "x" is left over. In the same way "?"
  // needs exactly one character, so the empty name fails.
  EXPECT_FALSE(pattern_matches("*.kmx", "scene.kmxx"));
  EXPECT_FALSE(pattern_matches("?", ""));
}

TEST(FileList, SetPathTrimsBlanksResolvesRelativeAndRefusesNonFolders) {
  support::TempDir dir;
  mkdir(dir.file("sub dir").c_str(), 0755);
  std::ofstream(dir.file("sub dir/x.kmx")) << "x";
  std::ofstream(dir.file("plain")) << "x";
  // Entered before the list is made, because a list with no path set shows the current folder.
  support::InFolder in(dir.path());
  FileListBox list("File1", 0, 0, 19, 7, 0);
  EXPECT_EQ(list.items(), (std::vector<std::string>{"plain"}));
  // Relative to the current folder, inner blank kept; the same text twice is
  // the same folder.
  for (int i = 0; i < 2; ++i) {
    // The second round would fail if the text were resolved against the list's own path, since
    // "sub dir" holds no folder of that name.
    list.set_path(" sub dir ");
    EXPECT_EQ(list.items(), (std::vector<std::string>{"x.kmx"}));
  }
  list.set_path("  " + dir.path() + "  ");
  EXPECT_EQ(list.items(), (std::vector<std::string>{"plain"}));
  const std::string kept = list.path();
  // Blanks alone are refused like empty text, and "plain" and "sub dir/x.kmx" exist but are files.
  // Each refusal must leave the earlier path in place.
  for (const std::string bad : {"", "   ", "plain", "missing", "sub dir/x.kmx"}) {
    try {
      list.set_path(bad);
      ADD_FAILURE() << "accepted '" << bad << "'";
    } catch (const RuntimeError& e) {
      EXPECT_STREQ(e.what(), "Path not found");
    }
    EXPECT_EQ(list.path(), kept);
  }
}

TEST(TextBox, EditsScrollsAndDropsControlBytesFromPastes) {
  TextBox box("T", 0, 0, 7, 3, 0);  // five cells inside
  for (char c : std::string("abcdefgh")) box.key(Event::char_event(static_cast<unsigned char>(c)));
  EXPECT_EQ(box.text(), "abcdefgh");
  // Column 0 is the border, so the inner cells are 1 to 5. The caret after "h" needs a cell of its
  // own, which leaves four for the text.
  EXPECT_EQ(box.cursor().second, 5);  // caret in the last cell, text scrolled
  box.key(Event::key_event(Key::Home));
  EXPECT_EQ(box.cursor().second, 1);
  box.key(Event::key_event(Key::Delete));
  // Delete has taken "a" at the start; End and Backspace now take "h".
  box.key(Event::key_event(Key::End));
  box.key(Event::key_event(Key::Backspace));
  EXPECT_EQ(box.text(), "bcdefg");
  // Only the control bytes go: escape, carriage return, newline and tab. The rest of the escape
  // sequence, "[31m", is printable and stays as text.
  box.paste("X\x1b[31mY\r\nZ\t");
  EXPECT_EQ(box.text(), "bcdefgX[31mYZ");
}

TEST(MessageBoxType, ButtonSetsAndDefaults) {
  using namespace button;
  // The type is a button set plus 256 times the default's index. An escape of 0 means Escape has
  // no answer in that set, while closed still names a button: set 4 gives 0 and No.
  struct Case {
    int type;
    std::vector<int> buttons;
    int escape, closed, default_index;
  } cases[] = {
      {0, {kOk}, kOk, kOk, 0},
      {1, {kOk, kCancel}, kCancel, kCancel, 0},
      {2, {kAbort, kRetry, kIgnore}, 0, kIgnore, 0},
      {3, {kYes, kNo, kCancel}, kCancel, kCancel, 0},
      {4, {kYes, kNo}, 0, kNo, 0},
      {5, {kRetry, kCancel}, kCancel, kCancel, 0},
      {6, {kOk}, kOk, kOk, 0},
      {7, {kOk}, kOk, kOk, 0},
      {257, {kOk, kCancel}, kCancel, kCancel, 1},
      {512 + 1, {kOk, kCancel}, kCancel, kCancel, 0},  // a default past the last button is 0
      {512 + 2, {kAbort, kRetry, kIgnore}, 0, kIgnore, 2},
      {768 + 3, {kYes, kNo, kCancel}, kCancel, kCancel, 0},
      {0x1000 + 16 + 4, {kYes, kNo}, 0, kNo, 0},  // other bits are ignored
  };
  for (const Case& c : cases) {
    EXPECT_EQ(button_set(c.type).buttons, c.buttons) << c.type;
    EXPECT_EQ(button_set(c.type).escape, c.escape) << c.type;
    EXPECT_EQ(button_set(c.type).closed, c.closed) << c.type;
    EXPECT_EQ(default_button(c.type), c.default_index) << c.type;
  }
}

}  // namespace
