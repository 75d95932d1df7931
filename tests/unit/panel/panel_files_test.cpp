// The panel's save, restore and defaults file, on the headless terminal and real files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "forms/file_list.h"
#include "panel/files.h"
#include "panel_fixture.h"

using namespace cells;
using namespace term;
using namespace forms;

namespace {

// One settings record as Command4 writes it: two quoted folders, 21 numbers, two quoted texts and
// a CRLF. The first number is List1's index, numbers 2 to 13 are Option1 to Option12, the
// fourteenth is Check1 and the last is the scroll bar. Its length is 40 bytes for the folders with
// their commas, 46 for the numbers with theirs, 5 for the empty texts and 2 for the line end, 93
// in all.
const std::string kDesignLine =
    "\"c:\\kormax\\include\",\"c:\\kormax\\samples\",-1,0,-1,0,0,-1,0,0,0,0,-1,0,0,1,0,0,1,1,0,1,"
    "0,\"\",\"\"\r\n";

// Binary mode keeps the CRLF endings that the tests compare. A file that cannot be opened reads as
// an empty string, so a missing file shows up as a failed comparison.
std::string read(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces what the file held. The stream is a temporary, closed at the end of the statement, so
// the bytes are in the file before the next step reads them.
void write(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

// Answers every message box with `key` and keeps the messages shown.
struct BoxAnswers {
  // One entry per idle call, holding the whole screen and not just the box, which is why the tests
  // search it with find().
  std::vector<std::string> messages;
  // The handler keeps a pointer to this object, so the object must stay in place for as long as
  // the terminal may go idle with it attached.
  void attach(HeadlessTerminal& t, Key key) {
    t.on_idle = [this, key](HeadlessTerminal& term) {
      std::string all;
      for (int r = 0; r < kScreenRows; ++r) all += term.row_text(r) + "\n";
      messages.push_back(all);
      term.push(key);
    };
  }
};

TEST_F(PanelTest, SaveWritesTheDesignValuesThenAsksBeforeReplacing) {
  start();
  control<CommandButton>("Command4").press();
  EXPECT_EQ(read("MERIDOCK.CFG"), kDesignLine);
  EXPECT_EQ(read("MERIDOCK.CFG").size(), 93u);
  EXPECT_EQ(term_.bells, 0);  // no question for a new file, no message after it

  // The bar is the last number of the record, so a save that went through would end in 3 and
  // differ from kDesignLine.
  control<HScrollBar>("HScroll1").set_value(3);
  BoxAnswers answers;
  for (Key k : {Key::Enter, Key::Escape}) {  // Cancel has the focus; Escape is Cancel
    answers.attach(term_, k);
    control<CommandButton>("Command4").press();
    EXPECT_EQ(read("MERIDOCK.CFG"), kDesignLine);
  }
  ASSERT_EQ(answers.messages.size(), 2u);
  EXPECT_NE(answers.messages[0].find("File already exists! Overwrite?"), std::string::npos);
  // With the handler gone, the box is answered by keys queued beforehand, since press() does not
  // return until the box has closed.
  term_.on_idle = nullptr;
  term_.push(Key::Left);  // to OK
  term_.push(Key::Enter);
  control<CommandButton>("Command4").press();
  EXPECT_NE(read("MERIDOCK.CFG").find(",3,\"\",\"\"\r\n"), std::string::npos);
}

// The record puts its texts between double quotes, so a quote inside one would end the field
// early. The refusal comes before the file is created.
TEST_F(PanelTest, SaveRefusesATextWithADoubleQuote) {
  start();
  control<TextBox>("Text4").set_text("1\"0");
  BoxAnswers answers;
  answers.attach(term_, Key::Enter);
  control<CommandButton>("Command4").press();
  EXPECT_FALSE(panel::file_exists("MERIDOCK.CFG"));
  ASSERT_EQ(answers.messages.size(), 1u);
  EXPECT_NE(answers.messages[0].find("quote"), std::string::npos) << answers.messages[0];
}

TEST_F(PanelTest, DefaultsFileHoldsBothFolders) {
  start();
  control<CommandButton>("Command3").press();
  // Both folders go out as +l, the folder and a blank: 2 + 17 + 1 = 20 bytes each, and with the
  // CRLF 42.
  EXPECT_EQ(read("KORMAX.DEF"), "+lc:\\kormax\\include +lc:\\kormax\\samples \r\n");
  control<TextBox>("Text1").set_text("  inc  ");
  BoxAnswers answers;
  // Escape declines the overwrite, so the 42 bytes of the first save must still be there.
  answers.attach(term_, Key::Escape);
  control<CommandButton>("Command3").press();
  EXPECT_EQ(read("KORMAX.DEF").size(), 42u);
  term_.on_idle = nullptr;
  term_.push(Key::Left);
  term_.push(Key::Enter);
  control<CommandButton>("Command3").press();
  // Leading blanks of the folder are dropped and trailing ones kept: "  inc  " gives "inc" with
  // its two blanks, and the separator makes three.
  EXPECT_EQ(read("KORMAX.DEF"), "+linc   +lc:\\kormax\\samples \r\n");
}

// Two boxes come up in one press: the overwrite question, then the error. The step counter sends
// Left for the first alone, so Enter means OK there and merely closes the second.
TEST_F(PanelTest, SaveUnderAReadOnlyFileTellsAndKeepsTheFile) {
  start();
  write("MERIDOCK.CFG", "old");
  chmod("MERIDOCK.CFG", 0444);
  BoxAnswers answers;
  int step = 0;
  term_.on_idle = [&](HeadlessTerminal& t) {
    std::string all;
    for (int r = 0; r < kScreenRows; ++r) all += t.row_text(r);
    answers.messages.push_back(all);
    if (step++ == 0) t.push(Key::Left);  // the question: choose OK
    t.push(Key::Enter);
  };
  control<CommandButton>("Command4").press();
  EXPECT_EQ(read("MERIDOCK.CFG"), "old");
  ASSERT_EQ(answers.messages.size(), 2u);
  EXPECT_NE(answers.messages[1].find("Path/File access error"), std::string::npos);
  EXPECT_TRUE(menu().visible);
}

// A settings file in the current folder before the panel starts.
class RestoreTest : public PanelTest {
 protected:
  // The file has to be there, and the answers attached, before start(), because the panel restores
  // during its start and may open a box then. The handler is taken off afterwards so that it
  // answers nothing later in the test.
  void start_with(const std::string& bytes) {
    write("MERIDOCK.CFG", bytes);
    answers_.attach(term_, Key::Enter);
    start();
    term_.on_idle = nullptr;
  }
  BoxAnswers answers_;
};

// The samples folder must exist before the start, as the restore points File1 at it. The pattern
// then leaves b.txt out. The blanks in " 10 " and the comma in "50," survive because both stand
// inside quotes.
TEST_F(RestoreTest, RestoresTheRecordAndPointsTheFileListAtTheSamples) {
  mkdir("samples", 0755);
  write("samples/a.kmx", "x");
  write("samples/b.txt", "x");
  start_with(
      "\"inc\",\"samples\",18,-1,0,0,0,0,0,0,0,0,0,0,-1,2,1,1,0,0,1,0,5,\" 10 \",\"50,\"\r\n");
  EXPECT_TRUE(answers_.messages.empty());
  EXPECT_EQ(control<TextBox>("Text1").text(), "inc");
  EXPECT_EQ(control<ListBox>("List1").text(), "O-TIGA/HERC.16");
  EXPECT_EQ(control<OptionButton>("Option1").value(), -1);
  EXPECT_EQ(control<OptionButton>("Option2").value(), 0);
  EXPECT_EQ(control<OptionButton>("Option5").value(), -1);  // sizes all 0: the design button stays
  EXPECT_EQ(control<OptionButton>("Option12").value(), -1);
  EXPECT_EQ(control<CheckBox>("Check1").value(), 2);  // 2 is accepted
  EXPECT_EQ(control<CheckBox>("Check8").value(), 0);
  EXPECT_EQ(control<TextBox>("Text3").text(), "");
  EXPECT_EQ(control<HScrollBar>("HScroll1").value(), 5);
  EXPECT_EQ(control<Label>("Label13").caption(), " 5");
  EXPECT_EQ(control<TextBox>("Text4").text(), " 10 ");
  EXPECT_EQ(control<TextBox>("Text5").text(), "50,");
  auto& files = control<FileListBox>("File1");
  EXPECT_EQ(files.pattern(), "*.kmx");
  EXPECT_EQ(files.items(), (std::vector<std::string>{"a.kmx"}));
}

TEST_F(RestoreTest, SaveAndRestoreComeBackTheSame) {
  start();
  control<TextBox>("Text1").set_text("  lead, trail  ");
  // A folder that exists, so the second start has no missing path to report and its bell count
  // stays 0.
  control<TextBox>("Text2").set_text(".");
  control<OptionButton>("Option13").set_value(-1);
  control<CheckBox>("Check8").set_value(1);
  control<TextBox>("Text3").set_text("SCENE.KMX");
  control<HScrollBar>("HScroll1").set_value(7);
  control<ListBox>("List1").set_list_index(20);
  control<CommandButton>("Command4").press();
  const std::string saved = read("MERIDOCK.CFG");

  // A second application in the same folder stands for the next run of the program: what it shows
  // can have come only from the file or the design, not from controls set above.
  HeadlessTerminal term2;
  Application app2(term2);
  panel::add_forms(app2);
  panel::start(app2);
  Form& f = app2.form("Testmenu");
  EXPECT_EQ(f.get<TextBox>("Text1").text(), "  lead, trail  ");
  EXPECT_EQ(f.get<OptionButton>("Option5").value(), -1);  // Option13 is not in the file
  EXPECT_EQ(f.get<OptionButton>("Option13").value(), 0);
  EXPECT_EQ(f.get<CheckBox>("Check8").value(), 0);
  EXPECT_EQ(f.get<TextBox>("Text3").text(), "");
  EXPECT_EQ(f.get<Label>("Label13").caption(), " 7");
  EXPECT_EQ(f.get<ListBox>("List1").list_index(), 20);
  EXPECT_EQ(term2.bells, 0);
  EXPECT_EQ(read("MERIDOCK.CFG"), saved);
}

// The bar stands at 0 by design, so restoring 0 changes nothing and raises no event, while 5
// raises exactly one.
TEST(RestoreQuality, OnlyAQualityOtherThanZeroRaisesOneChange) {
  for (const int quality : {0, 5}) {
    support::TempDir dir;
    support::InFolder in(dir.path());
    write("MERIDOCK.CFG", "\"i\",\".\",-1,0,-1,0,0,-1,0,0,0,0,-1,0,0,1,0,0,1,1,0,1," +
                              std::to_string(quality) + ",\"\",\"\"\r\n");
    HeadlessTerminal term;
    Application app(term);
    panel::add_forms(app);
    // The quality handler, counted.
    int changes = 0;
    Form& f = app.form("Testmenu");
    // The controls exist only once the form is built, so the counter is hooked in behind the
    // original build, and before panel::start() runs it. The old handler is still called, which
    // keeps Label13 up to date.
    auto build = f.build;
    f.build = [&](Form& form) {
      build(form);
      auto& bar = form.get<HScrollBar>("HScroll1");
      auto shown = bar.on_change;
      bar.on_change = [&changes, shown] { ++changes, shown(); };
    };
    panel::start(app);
    EXPECT_EQ(changes, quality != 0 ? 1 : 0) << quality;
    EXPECT_EQ(f.get<Label>("Label13").caption(), panel::number_text(quality));
    EXPECT_EQ(term.bells, 0);
  }
}

TEST_F(RestoreTest, ABadFileGivesItsMessageAndLeavesTheDesignValues) {
  const std::string head = "\"x\",\"y\",";
  // Each record fails in its own way: no data at all, a 0x1A that ends the input early, 40000 too
  // large for a 16-bit integer, list index 21 where 20 is still accepted, -1 for Check1, and 10
  // for the scroll bar.
  struct Case {
    std::string bytes, message;
  } cases[] = {
      {"", "Input past end of file"},
      {head + "0,0,0\x1a,0", "Input past end of file"},
      {head + "40000,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,\"\",\"\"", "Overflow"},
      {head + "21,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,\"\",\"\"",
       "Invalid property array index"},
      {head + "0,0,0,0,0,0,0,0,0,0,0,0,0,-1,0,0,0,0,0,0,0,\"\",\"\"", "Invalid property value"},
      {head + "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,10,\"\",\"\"", "Invalid property value"},
  };
  for (const Case& c : cases) {
    // A fresh folder, terminal and application for each case, so that no values or messages carry
    // over from the one before.
    support::TempDir dir;
    support::InFolder in(dir.path());
    HeadlessTerminal term;
    Application app(term);
    panel::add_forms(app);
    write("MERIDOCK.CFG", c.bytes);
    BoxAnswers answers;
    answers.attach(term, Key::Enter);
    panel::start(app);
    Form& f = app.form("Testmenu");
    ASSERT_EQ(answers.messages.size(), 1u) << c.message;
    EXPECT_NE(answers.messages[0].find(c.message), std::string::npos) << c.message;
    EXPECT_TRUE(f.visible);
    // The record is taken whole or not at all: "x" was readable in most cases, and in the last one
    // just the final number is wrong, yet the folder and the list keep their design values.
    EXPECT_EQ(f.get<TextBox>("Text1").text(), "c:\\kormax\\include") << c.message;
    EXPECT_EQ(f.get<ListBox>("List1").list_index(), -1) << c.message;
    EXPECT_EQ(f.get<OptionButton>("Option2").value(), -1) << c.message;
    EXPECT_EQ(read("MERIDOCK.CFG"), c.bytes) << c.message;
  }
}

// Unlike a bad record, a missing folder is reported after the values are in place, so they stay.
// File1 keeps its old pattern and folder.
TEST_F(RestoreTest, MissingSamplesFolderKeepsTheRestoredValuesAndTheCurrentFolder) {
  write("here.txt", "x");
  start_with("\"inc\",\"nowhere\",3,0,0,0,0,0,0,0,0,0,0,0,0,1,0,0,1,1,0,1,4,\"\",\"\"\r\n");
  ASSERT_EQ(answers_.messages.size(), 1u);
  EXPECT_NE(answers_.messages[0].find("Path not found"), std::string::npos);
  EXPECT_EQ(control<TextBox>("Text2").text(), "nowhere");
  EXPECT_EQ(control<Label>("Label13").caption(), " 4");
  auto& files = control<FileListBox>("File1");
  EXPECT_EQ(files.pattern(), "*.*");
  // The order ignores case: by byte value, MERIDOCK.CFG would come before here.txt.
  EXPECT_EQ(files.items(), (std::vector<std::string>{"here.txt", "MERIDOCK.CFG"}));
}

}  // namespace
