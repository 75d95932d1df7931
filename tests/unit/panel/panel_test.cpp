#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>

#include "forms/file_list.h"
#include "forms/msgbox.h"
#include "panel/about.h"
#include "panel/files.h"
#include "panel_fixture.h"

using namespace cells;
using namespace term;
using namespace forms;

namespace {

TEST_F(PanelTest, StartsWithTheDesignValues) {
  start();
  for (const char* on : {"Option5", "Option10", "Option2"})
    EXPECT_EQ(control<OptionButton>(on).value(), -1) << on;
  for (const char* off : {"Option1", "Option3", "Option4", "Option6", "Option7", "Option8",
                          "Option9", "Option11", "Option12", "Option13"})
    EXPECT_EQ(control<OptionButton>(off).value(), 0) << off;
  const int checks[] = {1, 0, 0, 1, 1, 0, 1, 0};
  for (int n = 1; n <= 8; ++n)
    EXPECT_EQ(control<CheckBox>("Check" + std::to_string(n)).value(), checks[n - 1]) << n;
  EXPECT_EQ(control<HScrollBar>("HScroll1").value(), 0);
  EXPECT_EQ(control<Label>("Label13").caption(), " 0");
  EXPECT_EQ(control<TextBox>("Text1").text(), "c:\\kormax\\include");
  EXPECT_EQ(control<TextBox>("Text2").text(), "c:\\kormax\\samples");
  for (const char* empty : {"Text3", "Text4", "Text5"})
    EXPECT_EQ(control<TextBox>(empty).text(), "") << empty;
  // The display adapter table, in its order.
  const std::vector<std::string> adapters = {
      "0-Autodetect disp",  "1-VGA 320x200",    "2-MVGA 360x480", "3-TSENG 3000",
      "4-TSENG 4000",       "5-AT&T SVGA",      "6-OAK SVGA",     "7-VIDEO 7 SVGA",
      "8-VIDEO 7 Vega VGA", "9-PARADISE SVGA",  "A-AHEAD A SVGA", "B-AHEAD B SVGA",
      "C-C&T SVGA",         "D-ATI VGA Wonder", "E-EVEREX SVGA",  "F-TRIDENT SVGA",
      "G-VESA Std.SVGA",    "H-Reserved",       "O-TIGA/HERC.16", "P-TIGA/HERC.24",
      "Q-Reserved"};
  auto& list = control<ListBox>("List1");
  EXPECT_EQ(list.items(), adapters);
  EXPECT_EQ(list.list_index(), -1);
  list.set_list_index(18);
  EXPECT_EQ(list.text(), "O-TIGA/HERC.16");
  EXPECT_EQ(focus_name(), "Text1");
  EXPECT_EQ(control<FileListBox>("File1").pattern(), "*.*");
}

TEST_F(PanelTest, ScreenCellsFollowTheLayout) {
  start();
  // The title, bright white on magenta, centred in the top border.
  EXPECT_EQ(term_.text(0, 29, 21), "KORMAX CONTROL PANEL ");
  for (int c = 29; c < 50; ++c) EXPECT_EQ(term_.attr_at(0, c), attr(5, 15)) << c;
  EXPECT_EQ(attr_bg(term_.attr_at(0, 0)), 7);  // the active border's background
  // A control at top t, left l starts at row t+1, column l+1.
  struct Case {
    int row, col;
    const char* text;
    uint8_t colours;
  } cases[] = {
      {4, 1, "Incl:", attr(7, 0)},
      {4, 7, "c:\\kormax\\include", attr(7, 0)},
      {7, 7, "c:\\kormax\\samples", attr(7, 0)},
      {2, 10, "Directories", attr(0, 7)},  // centred in 16 cells from column 8
      {2, 34, "Display Card", attr(0, 7)},
      {9, 35, "Image Size", attr(15, 0)},
      {18, 31, "File Format", attr(3, 0)},
      {4, 58, "0-HSV->RGB",
       attr(7, 0)},  // Option1 in Frame1: row 2+0+2, col 52+0+2, then the marker
      {11, 34, "w80+h60   x1", attr(7, 0)},
      {15, 34, "w800+h600 x100", attr(7, 0)},
      {10, 59, "Display tracing", attr(7, 0)},
      {17, 63, "Set start/end ", attr(7, 0)},
      {19, 60, "Start Line:", attr(7, 0)},
      {22, 62, "End Line:", attr(7, 0)},  // right-aligned in 12 cells from column 59
      {22, 51, "0", attr(7, 0)},          // Label13 " 0" centred inside its border
      {22, 1, ".DEF ", attr(12, 0)},
      {22, 9, ".CFG", attr(12, 0)},
      {22, 17, "GO", attr(14, 0)},
      {22, 23, "EXIT", attr(14, 0)},
      {2, 73, "About", attr(7, 0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(term_.text(c.row, c.col, static_cast<int>(std::string(c.text).size())), c.text)
        << c.text;
    EXPECT_EQ(term_.attr_at(c.row, c.col), c.colours) << c.text;
  }
  EXPECT_EQ(term_.text(22, 49, 2), "  ");
  // Option2 and Option3 are cut at the frame's border.
  EXPECT_EQ(term_.text(6, 54, 17), "( ) G-Grey Scale\u2502");
  // The cursor sits in Text1.
  EXPECT_TRUE(term_.cursor_visible);
  EXPECT_EQ(term_.cursor_row, 4);
  EXPECT_EQ(term_.cursor_col, 7);
}

TEST_F(PanelTest, TabWalksTheDesignOrder) {
  start();
  const std::vector<std::string> order = {
      "Text2",    "Text3",    "File1",    "List1",    "Option5",  "Option10", "Option2",  "Check1",
      "Check2",   "Check3",   "Check4",   "Check5",   "Check6",   "Check7",   "Text4",    "Text5",
      "HScroll1", "Command3", "Command4", "Command1", "Command2", "Check8",   "Command5", "Text1"};
  for (const std::string& expected : order) {
    app_.dispatch(Event::key_event(Key::Tab));
    EXPECT_EQ(focus_name(), expected);
  }
  app_.dispatch(Event::key_event(Key::BackTab));
  EXPECT_EQ(focus_name(), "Command5");
}

TEST_F(PanelTest, QualityLabelFollowsTheScrollBar) {
  start();
  auto& bar = control<HScrollBar>("HScroll1");
  menu().set_focus(&bar);
  app_.dispatch(Event::key_event(Key::End));
  EXPECT_EQ(control<Label>("Label13").caption(), " 9");
  app_.dispatch(Event::key_event(Key::Right));
  EXPECT_EQ(control<Label>("Label13").caption(), " 9");
  app_.dispatch(Event::key_event(Key::Left));
  EXPECT_EQ(control<Label>("Label13").caption(), " 8");
  EXPECT_EQ(panel::number_text(-12), "-12");
}

TEST_F(PanelTest, FileListFollowsText2AndAClickFillsText3) {
  mkdir("scenes", 0755);
  std::ofstream("scenes/b.kmx") << "x";
  std::ofstream("scenes/A.kmx") << "x";
  start();
  control<TextBox>("Text2").set_text("scenes");
  control<TextBox>("Text3").set_text("old text");
  menu().set_focus(&control("File1"));  // from Text1: got focus points it at Text2
  auto& files = control<FileListBox>("File1");
  EXPECT_EQ(files.items(), (std::vector<std::string>{"A.kmx", "b.kmx"}));
  app_.dispatch(Event::key_event(Key::Down));
  EXPECT_EQ(control<TextBox>("Text3").text(), "A.kmx");
  const Rect r = menu().screen_rect(files);
  app_.dispatch(Event::click(r.row + 2, r.col + 3));
  EXPECT_EQ(control<TextBox>("Text3").text(), "b.kmx");
  // Coming back with the same relative text reads the same folder again.
  std::ofstream("scenes/c.kmx") << "x";
  app_.dispatch(Event::key_event(Key::BackTab));
  app_.dispatch(Event::key_event(Key::Tab));
  EXPECT_EQ(focus_name(), "File1");
  EXPECT_EQ(files.items(), (std::vector<std::string>{"A.kmx", "b.kmx", "c.kmx"}));
  EXPECT_EQ(term_.bells, 0);
}

TEST_F(PanelTest, MissingSamplesFolderGivesANoticeAndTheListKeepsItsFolder) {
  start();
  auto& files = control<FileListBox>("File1");
  const std::string kept = files.path();
  control<TextBox>("Text2").set_text("c:\\kormax\\samples");
  std::vector<std::string> seen;
  term_.on_idle = [&](HeadlessTerminal& t) {
    std::string all;
    for (int r = 0; r < kScreenRows; ++r) all += t.row_text(r);
    seen.push_back(all);
    t.on_idle = nullptr;
    t.push(Key::Enter);
  };
  term_.push(Key::Tab);  // Text1 -> Text2
  term_.push(Key::Tab);  // Text2 -> Text3
  term_.push(Key::Tab);  // Text3 -> File1: the notice
  run();
  EXPECT_EQ(focus_name(), "File1");
  EXPECT_EQ(files.path(), kept);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].find("Path not found"), std::string::npos) << seen[0];
  EXPECT_EQ(term_.bells, 1);  // the notice did not come back
}

TEST_F(PanelTest, NoticeColoursTheBorderRingsFirstAndPutsGreyBack) {
  start();
  term_.log.clear();
  int border_while_up = -1;
  term_.on_idle = [&](HeadlessTerminal& t) {
    border_while_up = app_.scheme().entry[scheme::kActiveBorder];
    t.on_idle = nullptr;
    t.push(Key::Escape);
  };
  app_.set_scheme_entry(scheme::kActiveBorder, 9);
  term_.log.clear();
  panel::ShowNotice(app_, "Input File not selected!", 0, "WARNING");
  EXPECT_EQ(border_while_up, 2);
  EXPECT_EQ(app_.scheme().entry[scheme::kActiveBorder], 7);
  // Entry 1 repaints, then the bell, then the box.
  ASSERT_GE(term_.log.size(), 3u);
  EXPECT_EQ(term_.log[0], "present");
  EXPECT_EQ(term_.log[1], "bell");
  EXPECT_EQ(term_.bells, 1);
}

struct Answer {
  int type;
  std::vector<Event> keys;
  int expected;
};

TEST_F(PanelTest, AskChoiceAnswersAsTheButtonsSay) {
  start();
  const Answer cases[] = {
      {257, {Event::key_event(Key::Enter)}, 2},
      {257, {Event::key_event(Key::Escape)}, 2},
      {257, {Event::char_event(U' ')}, 2},
      {257, {Event::key_event(Key::Left), Event::key_event(Key::Enter)}, 1},
      {257, {Event::key_event(Key::Tab), Event::key_event(Key::Enter)}, 1},
      {257, {}, 2},  // closed without a button
      {0, {Event::key_event(Key::Escape)}, 1},
      // Sets 2 and 4 have no Escape answer: the box stays up for the next key.
      {4, {Event::key_event(Key::Escape), Event::char_event(U'n')}, 7},
      {4, {Event::key_event(Key::Escape), Event::char_event(U'y')}, 6},
      {2, {Event::key_event(Key::Escape), Event::char_event(U'r')}, 4},
      {2, {Event::key_event(Key::Escape), Event::char_event(U'a')}, 3},
      {4, {Event::char_event(U'y', true)}, 6},
      {2, {}, 5},
      {2, {Event::char_event(U'r')}, 4},
      {3, {Event::key_event(Key::Escape)}, 2},
      {512 + 2, {Event::key_event(Key::Enter)}, 5},
      {512 + 4, {Event::key_event(Key::Enter)}, 6},
  };
  for (const Answer& c : cases) {
    for (const Event& e : c.keys) term_.push(e);
    const float answer =
        panel::AskChoice(app_, "File already exists! Overwrite?", c.type, "WARNING");
    EXPECT_EQ(std::lround(answer), c.expected) << "type " << c.type;
    term_.clear_queue();
  }
}

TEST_F(PanelTest, QuestionBoxShowsItsButtonsWithTheFocusOnCancel) {
  start();
  std::string screen;
  uint8_t border = 0;
  term_.on_idle = [&](HeadlessTerminal& t) {
    for (int r = 0; r < kScreenRows; ++r) screen += t.row_text(r) + "\n";
    // The cell left of the title is the box's top border.
    const auto [r, c] = t.find("WARNING");
    if (r >= 0) border = t.attr_at(r, c - 1);
    t.on_idle = nullptr;
  };
  panel::AskChoice(app_, "File already exists! Overwrite?", 257, "WARNING");
  EXPECT_NE(screen.find("WARNING"), std::string::npos);
  EXPECT_NE(screen.find("File already exists! Overwrite?"), std::string::npos);
  EXPECT_NE(screen.find("OK"), std::string::npos);
  EXPECT_NE(screen.find("Cancel"), std::string::npos);
  EXPECT_EQ(attr_bg(border), 14);
}

TEST_F(PanelTest, AccessKeysAreBrightWhiteUntilTheAboutBoxTurnsThemRed) {
  start();
  auto access_colour = [&] {
    int colour = -1;
    term_.on_idle = [&](HeadlessTerminal& t) {
      // The "Y" of "&Yes" is the only cell drawn in the access-key colour.
      for (int r = 0; r < kScreenRows; ++r)
        for (int c = 0; c < kScreenCols; ++c)
          if (t.screen().at(r, c).ch == U'Y') colour = attr_fg(t.attr_at(r, c));
      t.on_idle = nullptr;
    };
    panel::AskChoice(app_, "q", 4, "t");
    return colour;
  };
  EXPECT_EQ(access_colour(), 15);
  panel::about_handler(app_);
  control<>("Command1");  // the panel's controls are still there
  app_.form("Info").get<CommandButton>("Command1").press();
  EXPECT_EQ(access_colour(), 4);
}

TEST_F(PanelTest, AboutBoxIsCentredAndOkBringsThePanelBackAsItWas) {
  start();
  control<TextBox>("Text3").set_text("SCENE.KMX");
  control<OptionButton>("Option9").set_value(-1);
  control<CheckBox>("Check2").set_value(1);
  control<ListBox>("List1").set_list_index(4);
  control<HScrollBar>("HScroll1").set_value(6);
  int focus_events = 0;
  menu().set_focus(&control("Check2"));
  control("Check2").on_got_focus = [&] { ++focus_events; };
  for (int round = 0; round < 2; ++round) {
    Form& info = app_.form("Info");
    // What the load handler sets is undone before each showing, so only a
    // load that runs again can put it back.
    info.left = 0;
    info.top = 0;
    app_.set_scheme_entry(scheme::kAccessKey, 15);
    panel::about_handler(app_);
    EXPECT_FALSE(menu().visible);
    EXPECT_EQ(app_.active_form(), &info);
    EXPECT_EQ(info.left, 8) << round;
    EXPECT_EQ(info.top, 5) << round;
    EXPECT_EQ(app_.scheme().entry[scheme::kAccessKey], 4) << round;
    EXPECT_EQ(term_.text(5, 8 + 24, 15), "About the Panel");
    EXPECT_NE(term_.row_text(13).find("Version 1.0 - 31/12/92"), std::string::npos);
    EXPECT_EQ(term_.screen().at(5, 8).ch, glyph::kTopLeft);
    EXPECT_EQ(term_.screen().at(19, 70).ch, glyph::kBottomRight);
    EXPECT_EQ(attr_bg(term_.attr_at(10, 9)), 3);
    info.get<CommandButton>("Command1").press();
    EXPECT_FALSE(info.loaded);
  }
  EXPECT_TRUE(menu().visible);
  EXPECT_EQ(focus_name(), "Check2");
  EXPECT_EQ(focus_events, 0);
  EXPECT_EQ(control<TextBox>("Text3").text(), "SCENE.KMX");
  EXPECT_EQ(control<OptionButton>("Option9").value(), -1);
  EXPECT_EQ(control<CheckBox>("Check2").value(), 1);
  EXPECT_EQ(control<ListBox>("List1").list_index(), 4);
  EXPECT_EQ(control<HScrollBar>("HScroll1").value(), 6);
  EXPECT_EQ(control<Label>("Label13").caption(), " 6");
}

TEST(Centring, HalfGoesToTheEvenNeighbour) {
  EXPECT_EQ(panel::centred(80, 63), 8);  // 8.5
  EXPECT_EQ(panel::centred(25, 15), 5);
  EXPECT_EQ(panel::centred(80, 61), 10);  // 9.5
  EXPECT_EQ(panel::centred(80, 80), 0);
  // A form larger than the screen.
  EXPECT_EQ(panel::centred(25, 26), 0);   // -0.5
  EXPECT_EQ(panel::centred(25, 28), -2);  // -1.5
  EXPECT_EQ(panel::centred(25, 30), -2);  // -2.5
  EXPECT_EQ(panel::centred(25, 32), -4);  // -3.5
  EXPECT_EQ(panel::centred(25, 29), -2);
}

TEST_F(PanelTest, ExitEndsWithStatusZeroAndWritesNothing) {
  start();
  control<TextBox>("Text3").set_text("SCENE.KMX");
  try {
    control<CommandButton>("Command2").press();
    FAIL() << "EXIT returned";
  } catch (const EndProgram& end) {
    EXPECT_EQ(end.status, 0);
  }
  EXPECT_FALSE(panel::file_exists(panel::kSettingsFile));
  EXPECT_FALSE(panel::file_exists(panel::kDefaultsFile));
}

}  // namespace

// A key in a text box of the panel costs what it costs in a short text, with
// everything the program does per key: the form's handling, the drawing of
// the whole panel and the hand-over to the terminal. Backspace and Left at
// the end of 20,000 characters against 300; the fastest of several rounds is
// compared, which shrugs off a busy machine. A walk over the text per key
// would make the long case several times slower.
TEST_F(PanelTest, KeysAtTheEndOfALongTextCostWhatTheyCostInAShortOne) {
  start();
  auto& box = control<TextBox>("Text1");
  auto fastest_round = [&](std::size_t chars) {
    std::string text;
    for (std::size_t n = 0; n < chars; n += 10) text += "c:\\kormax\\";
    box.set_text(text);
    menu().set_focus(&box);
    app_.dispatch(Event::key_event(Key::End));
    auto best = std::chrono::nanoseconds::max();
    for (int round = 0; round < 7; ++round) {
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < 100; ++i)
        for (Key k : {Key::Backspace, Key::Left, Key::Right}) {
          app_.dispatch(Event::key_event(k));
          app_.repaint();
        }
      best = std::min(best, std::chrono::steady_clock::now() - start);
      box.set_text(text);
      app_.dispatch(Event::key_event(Key::End));
    }
    // The keys did their work: the box shows the text's tail, the caret at its end.
    EXPECT_EQ(term_.text(4, 7, 16), text.substr(text.size() - 116, 16));
    EXPECT_EQ(term_.cursor_col, 23);
    return best.count();
  };
  const auto short_text = fastest_round(300);
  const auto long_text = fastest_round(20000);
  EXPECT_LT(long_text, 2 * short_text)
      << "300 characters: " << short_text << " ns, 20,000: " << long_text << " ns";
}
