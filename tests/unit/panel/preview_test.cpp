// The command-line preview under the panel: the wrap of its rows, its rows
// for each verdict, and the panel drawing it on a terminal with spare rows.
#include "panel/preview.h"

#include <gtest/gtest.h>

#include "panel_fixture.h"
#include "tests/unit/utf8_locale.h"

namespace {

using namespace cells;
using namespace term;
using namespace forms;
using panel::GoVerdict;
using panel::preview_height;
using panel::preview_rows;
using panel::wrap_cells;

using Rows = std::vector<std::string>;

TEST(PreviewWrap, RowsBreakAfterBlanksAndGiveTheTextBack) {
  Utf8Locale utf8;
  struct Case {
    const char* text;
    int width;
    Rows rows;
  } cases[] = {
      {"", 80, {}},
      {"kormax ", 7, {"kormax "}},
      {"kormax -iA", 7, {"kormax ", "-iA"}},
      // A cut inside a word goes back to the blank before it.
      {"aaa bbb", 5, {"aaa ", "bbb"}},
      {"+q0  +x  +a", 6, {"+q0  ", "+x  +a"}},
      // A cut that falls on blanks leaves them at the start of the next row.
      {"aaaaa  bb", 5, {"aaaaa", "  bb"}},
      {"+e60  ", 4, {"+e60", "  "}},
      // A word longer than the row is cut.
      {"abcdefgh", 3, {"abc", "def", "gh"}},
      {"ab cdefghij", 4, {"ab ", "cdef", "ghij"}},
      // Wide characters take two cells and are never split; marks stay with
      // the character they follow.
      {"\u65e5\u672c\u8a9e", 5, {"\u65e5\u672c", "\u8a9e"}},
      {"ab\u65e5", 3, {"ab", "\u65e5"}},
      {"e\u0301e\u0301e\u0301", 2, {"e\u0301e\u0301", "e\u0301"}},
      // A control byte is one stand-in cell.
      {"a\tb c", 3, {"a\tb", " c"}},
  };
  for (const Case& c : cases) {
    const Rows rows = wrap_cells(kUtf8, c.text, c.width);
    EXPECT_EQ(rows, c.rows) << c.text;
    std::string joined;
    for (const std::string& r : rows) {
      EXPECT_LE(text_width(kUtf8, r), c.width) << c.text << " row '" << r << "'";
      joined += r;
    }
    EXPECT_EQ(joined, c.text);
  }
}

// A verdict that launches; the preview shows the launch string.
GoVerdict launching(std::string launch) {
  GoVerdict v;
  v.launch = std::move(launch);
  return v;
}

GoVerdict refusing(const char* message, const char* detail) {
  GoVerdict v;
  v.message = message;
  v.title = "ERROR";
  v.detail = detail;
  return v;
}

TEST(PreviewRows, TheLineOrTheNoticeAndWhatIsWrong) {
  struct Case {
    GoVerdict verdict;
    Rows rows;
  } cases[] = {
      {launching("kormax -iSCENE.KMX -oSCENE.tga +d3 +ft +w80 +h60 +q0  +x  +a  +b30  +s0  +e60  "),
       {"kormax -iSCENE.KMX -oSCENE.tga +d3 +ft +w80 +h60 +q0  +x  +a  +b30  +s0  +e60  "}},
      {launching("kormax -iSCENE.KMX -oSCENE.tga +d03 +ft +w320 +h200 +q0  +x  +a  +b30  +s0  "
                 "+e200  "),
       {"kormax -iSCENE.KMX -oSCENE.tga +d03 +ft +w320 +h200 +q0  +x  +a  +b30  +s0  ", "+e200  "}},
      {refusing("Input File not selected!",
                "The File: box is empty: pick a scene in the file list or type its name."),
       {"Input File not selected!",
        "The File: box is empty: pick a scene in the file list or type its name."}},
      {refusing("Illegal function call",
                "The file name has 3 characters; taking away the last four for the output name "
                "needs at least four."),
       {"Illegal function call",
        "The file name has 3 characters; taking away the last four for the output name ",
        "needs at least four."}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(preview_rows(kUtf8, c.verdict, 80, 3), c.rows) << c.verdict.launch;
}

// Wrapped at blanks a line can waste so much of its rows that it needs more
// than there are; then every row is filled.
TEST(PreviewRows, FillsEveryRowWhenBlanksWouldNeedMoreRowsThanThereAre) {
  Utf8Locale utf8;
  EXPECT_EQ(preview_rows(kUtf8, launching("a bcdef ghij"), 6, 3), (Rows{"a ", "bcdef ", "ghij"}));
  EXPECT_EQ(preview_rows(kUtf8, launching("a bcdef ghij"), 6, 2), (Rows{"a bcde", "f ghij"}));
  // The message keeps its row; what is wrong gets the rest.
  EXPECT_EQ(preview_rows(kUtf8, refusing("No", "a bcdef ghij"), 6, 3),
            (Rows{"No", "a bcde", "f ghij"}));
  // Filled rows never split a wide character either.
  const std::string w = "\u65e5";
  EXPECT_EQ(wrap_cells(kUtf8, "ab " + w + w + w, 4, false), (Rows{"ab ", w + w, w}));
  EXPECT_EQ(wrap_cells(kUtf8, "a " + w + "b", 4, false), (Rows{"a " + w, "b"}));
}

TEST(PreviewRows, TakesTheTitleAndUpToThreeRowsOfTheSpareOnes) {
  const std::pair<int, int> cases[] = {{0, 0}, {1, 0}, {2, 2}, {3, 3}, {4, 4}, {5, 4}, {200, 4}};
  for (auto [spare, rows] : cases) EXPECT_EQ(preview_height(spare), rows) << spare;
}

// The design values with "SCENE.KMX" in Text3, wrapped at 80 columns.
const std::string kDesignLaunchRow1 =
    "'kormax' '-iSCENE.KMX' '-oSCENE.tga' '+d3' '+ft' '+w80' '+h60' '+q0'  '+x'  '+a'";
const std::string kDesignLaunchRow2 = "  '+b30'  '+s0'  '+e60'  ";

// The panel on a headless terminal of a given height.
class PreviewPanel : public PanelTest {
 protected:
  void start_at(int rows) {
    term_.rows = rows;
    start();
  }
  void type_scene(const std::string& name) {
    control<TextBox>("Text3").set_text(name);
    app_.repaint();
  }
  std::string row(int r) const { return term_.text(r, 0, kScreenCols); }
  static std::string padded(const std::string& s) {
    return s + std::string(kScreenCols - s.size(), ' ');
  }
  Utf8Locale utf8_;
};

TEST_F(PreviewPanel, ShowsUnderThePanelInItsColours) {
  start_at(30);
  ASSERT_EQ(term_.screen().rows(), 29);
  EXPECT_EQ(row(25), padded("Command line"));
  EXPECT_EQ(row(26), padded("Input File not selected!"));
  EXPECT_EQ(row(27),
            padded("The File: box is empty: pick a scene in the file list or type its name."));
  EXPECT_EQ(row(28), padded(""));
  for (int r = 25; r < 29; ++r)
    for (int c = 0; c < kScreenCols; ++c) ASSERT_EQ(term_.attr_at(r, c), attr(7, 0)) << r << c;

  type_scene("SCENE.KMX");
  // The command as the interpreter gets it, every word quoted.
  EXPECT_EQ(row(26), kDesignLaunchRow1);
  EXPECT_EQ(row(27), padded(kDesignLaunchRow2));
  EXPECT_EQ(row(28), padded(""));
  // The panel itself is the same as on a terminal of 25 rows.
  term::HeadlessTerminal small;
  forms::Application other(small);
  panel::add_forms(other);
  panel::start(other);
  other.form("Testmenu").get<TextBox>("Text3").set_text("SCENE.KMX");
  other.repaint();
  for (int r = 0; r < kScreenRows; ++r) EXPECT_EQ(row(r), small.text(r, 0, kScreenCols)) << r;
  EXPECT_EQ(small.screen().rows(), kScreenRows);
}

TEST_F(PreviewPanel, NoRowsAddedOnATerminalOf26Rows) {
  start_at(26);
  type_scene("SCENE.KMX");
  EXPECT_EQ(term_.screen().rows(), kScreenRows);
  EXPECT_EQ(term_.find("-iSCENE").first, -1);
}

TEST_F(PreviewPanel, RowsThatDoNotFitAreMarked) {
  start_at(27);  // the title and one row of text
  ASSERT_EQ(term_.screen().rows(), 27);
  EXPECT_EQ(row(25), padded("Command line"));
  EXPECT_EQ(term_.text(26, 0, 79), padded("Input File not selected!").substr(0, 79));
  EXPECT_EQ(term_.screen().at(26, 79).ch, glyph::kArrowRight);
  type_scene("SCENE.KMX");  // the command takes two rows
  EXPECT_EQ(term_.text(26, 0, 79), kDesignLaunchRow1.substr(0, 79));
  EXPECT_EQ(term_.screen().at(26, 79).ch, glyph::kArrowRight);
}

TEST_F(PreviewPanel, GoesWithThePanelAndFollowsTheTerminalsHeight) {
  start_at(30);
  type_scene("SCENE.KMX");
  // The About box hides the panel, and the rows under it go too.
  control<CommandButton>("Command5").press();
  EXPECT_EQ(term_.screen().rows(), kScreenRows);
  app_.form("Info").get<CommandButton>("Command1").press();
  EXPECT_EQ(term_.screen().rows(), 29);
  EXPECT_EQ(row(25), padded("Command line"));
  // A shrink to 26 rows drops them; a grow brings them back.
  term_.rows = 26;
  term_.push(Event::of_type(Event::Type::Resize));
  term_.push(Event::of_type(Event::Type::Close));
  run();
  EXPECT_EQ(term_.screen().rows(), kScreenRows);
  term_.rows = 28;
  app_.dispatch(Event::of_type(Event::Type::Resize));
  app_.repaint();
  EXPECT_EQ(term_.screen().rows(), 28);
  EXPECT_EQ(row(26), kDesignLaunchRow1);
  EXPECT_EQ(row(27), padded(kDesignLaunchRow2));
}

TEST_F(PreviewPanel, StaysUnderANoticeAndTakesNoClicks) {
  start_at(30);
  // GO with an empty file box: the notice covers the panel, the preview stays.
  bool seen = false;
  term_.on_idle = [&](HeadlessTerminal& t) {
    if (seen) return;
    seen = true;
    EXPECT_EQ(t.text(26, 0, 24), "Input File not selected!");
    EXPECT_NE(t.find("WARNING").first, -1);
    t.push(Key::Enter);
  };
  control<CommandButton>("Command1").press();
  EXPECT_TRUE(seen);
  // A click in the rows under the panel reaches no control.
  const std::string before = row(26);
  term_.click(26, 3);
  term_.push(Event::of_type(Event::Type::Close));
  run();
  EXPECT_EQ(focus_name(), "Text1");
  EXPECT_EQ(row(26), before);
}

// The title row after a save: the path written at the right, or the name
// alone where the path does not fit beside the title.
TEST(PreviewTitle, SaysWhichFileWasWritten) {
  EXPECT_EQ(panel::preview_title(kUtf8, ""), "Command line");
  const std::string shown = panel::preview_title(kUtf8, "/home/u/scenes/MERIDOCK.CFG");
  EXPECT_EQ(shown.size(), 80u);
  EXPECT_EQ(shown,
            "Command line" + std::string(80 - 12 - 33, ' ') + "Wrote /home/u/scenes/MERIDOCK.CFG");
  const std::string deep = "/" + std::string(70, 'd') + "/KORMAX.DEF";
  EXPECT_EQ(panel::preview_title(kUtf8, deep),
            "Command line" + std::string(80 - 12 - 16, ' ') + "Wrote KORMAX.DEF");
}

TEST_F(PreviewPanel, ASaveSaysWhichFileItWroteUntilTheNextChangeOfAControl) {
  start_at(30);
  type_scene("SCENE.KMX");
  const std::string here = folder_.path();
  // No file yet: no question.
  control<CommandButton>("Command4").press();
  app_.repaint();
  EXPECT_EQ(row(25), panel::preview_title(kUtf8, here + "/MERIDOCK.CFG"));
  EXPECT_EQ(row(26), kDesignLaunchRow1);
  control<CommandButton>("Command3").press();
  app_.repaint();
  EXPECT_EQ(row(25), panel::preview_title(kUtf8, here + "/KORMAX.DEF"));
  // Moving the focus changes no control; a check box does, and changed back
  // the note stays gone.
  term_.push(Key::Tab);
  term_.push(Event::of_type(Event::Type::Close));
  run();
  EXPECT_EQ(row(25), panel::preview_title(kUtf8, here + "/KORMAX.DEF"));
  control<CheckBox>("Check6").set_value(1);
  app_.repaint();
  EXPECT_EQ(row(25), padded("Command line"));
  control<CheckBox>("Check6").set_value(0);
  app_.repaint();
  EXPECT_EQ(row(25), padded("Command line"));

  // Answered Cancel at the question, or failed, a save writes nothing and
  // says nothing here.
  term_.on_idle = [](HeadlessTerminal& t) { t.push(Key::Escape); };
  control<CommandButton>("Command4").press();
  app_.repaint();
  EXPECT_EQ(row(25), padded("Command line"));
  ASSERT_EQ(std::system(("rm '" + folder_.file("KORMAX.DEF") + "' && mkdir '" +
                         folder_.file("KORMAX.DEF") + "'")
                            .c_str()),
            0);
  term_.on_idle = [](HeadlessTerminal& t) { t.push(Key::Enter); };
  control<CommandButton>("Command3").press();
  app_.repaint();
  EXPECT_EQ(row(25), padded("Command line"));
  term_.on_idle = nullptr;
}

// At 25 rows a save leaves the screen as it was.
TEST_F(PreviewPanel, ASaveOnATerminalOf25RowsChangesNothingOnTheScreen) {
  start_at(25);
  app_.repaint();
  const Screen before = term_.screen();
  control<CommandButton>("Command4").press();
  app_.repaint();
  EXPECT_TRUE(term_.screen() == before);
  EXPECT_EQ(term_.screen().rows(), kScreenRows);
}

}  // namespace
