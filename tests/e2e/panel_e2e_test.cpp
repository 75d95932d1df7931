// The panel as a user meets it: the real binary in an 80x25 pseudo-terminal,
// read through a terminal emulator. First screen, Tab order, the ways out,
// and a terminal that is too small.
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>

#include "tests/support/panel_driver.h"

namespace e2e {
namespace {

struct Cell {
  int row, col;
  const char* text;
};

TEST(PanelE2E, FirstScreenShowsTheDesignValues) {
  PanelRun p;
  // The folder File1 lists at first: ordinary files only, sorted without regard to case.
  p.dir.write("b.txt", "x");
  p.dir.write("A.KMX", "x");
  p.dir.write(".hidden", "x");
  p.make_samples_folder();
  ASSERT_TRUE(p.start()) << p.pty->dump();
  PtySession& s = *p.pty;

  EXPECT_EQ(s.text(0, 29, 21), kTitle) << s.dump();
  for (int c = 29; c < 50; ++c) {
    EXPECT_EQ(s.fg(0, c), 15) << "title col " << c;
    EXPECT_EQ(s.bg(0, c), 5) << "title col " << c;
  }
  // The form's own colours on empty cells of its inside.
  for (Pos e : {Pos{1, 1}, Pos{9, 3}, Pos{23, 40}, Pos{18, 78}}) {
    EXPECT_EQ(s.bg(e.row, e.col), 7) << e.row << "," << e.col;
    EXPECT_EQ(s.fg(e.row, e.col), 0) << e.row << "," << e.col;
  }

  const Cell texts[] = {
      {4, 1, "Incl:"},
      {7, 1, "Samp:"},
      {11, 1, "File:"},
      {4, 7, "c:\\kormax\\include"},
      {7, 7, "c:\\kormax\\samples"},
      {2, 10, "Directories"},
      {2, 34, "Display Card"},
      {2, 58, "Palette"},
      {9, 35, "Image Size"},
      {9, 57, "Trace Controls"},
      {18, 31, "File Format"},
      {18, 47, "Quality"},
      {19, 60, "Start Line:"},
      {22, 62, "End Line:"},
      {22, 49, "  0 "},
      {4, 30, "0-Autodetect disp"},
      {5, 30, "1-VGA 320x200"},
      {6, 30, "2-MVGA 360x480"},
      {7, 30, "3-TSENG 3000"},
      {14, 7, "A.KMX"},
      {15, 7, "b.txt"},
      {22, 1, ".DEF "},
      {22, 9, ".CFG"},
      {22, 17, "GO"},
      {22, 23, "EXIT"},
      {2, 73, "About"},
  };
  for (const Cell& t : texts)
    EXPECT_EQ(s.text(t.row, t.col, static_cast<int>(std::string(t.text).size())), t.text)
        << "at " << t.row << "," << t.col << "\n"
        << s.dump();
  // Nothing else: not the dot-file, nor the folders "c:\kormax\samples" and "c:".
  EXPECT_FALSE(s.screen_contains(".hidden"));
  for (int r = 16; r <= 18; ++r)
    EXPECT_EQ(s.text(r, 7, 17), std::string(17, ' ')) << "file list row " << r << "\n" << s.dump();

  // Captions of options and check boxes sit on their rows, after the marker.
  const Cell captions[] = {
      {4, 54, "0-HSV->RGB"},
      {5, 54, "3-3/3/2 RGB"},
      {6, 54, "G-Grey Scale"},
      {7, 54, "H-Sierra HC"},
      {11, 30, "w80+h60   x1"},
      {12, 30, "w160+h120 x4"},
      {13, 30, "w320+h200 x15"},
      {14, 30, "w640+h480 x64"},
      {15, 30, "w800+h600 x100"},
      {16, 30, "w1024+h768x164"},
      {20, 30, "TGA"},
      {21, 30, "DKB/QRT"},
      {22, 30, "RAW"},
      {10, 55, "Display tracing"},
      {11, 55, "Verbose On"},
      {12, 55, "Prompt prior exit"},
      {13, 55, "Enable early exit"},
      {14, 55, "Antialias On"},
      {15, 55, "Continue trace "},
      {16, 55, "Save buffer on"},
      {17, 59, "Set start/end "},
  };
  for (const Cell& c : captions)
    EXPECT_NE(s.text(c.row, c.col, 24).find(c.text), std::string::npos)
        << c.text << " not on row " << c.row << " from col " << c.col << "\n"
        << s.dump();

  // The selected button of each group and the checked boxes share one marker,
  // the others another: compare the cells in front of the captions.
  auto marker = [&](int row, int col, const char* caption) {
    std::string line = s.text(row, col, 24);
    return line.substr(0, line.find(caption));
  };
  std::string on = marker(11, 30, "w80+h60"), off = marker(12, 30, "w160");
  EXPECT_NE(on, off);
  EXPECT_EQ(marker(13, 30, "w320"), off);
  EXPECT_EQ(marker(16, 30, "w1024"), off);
  EXPECT_EQ(marker(20, 30, "TGA"), on);
  EXPECT_EQ(marker(21, 30, "DKB"), off);
  EXPECT_EQ(marker(22, 30, "RAW"), off);
  EXPECT_EQ(marker(5, 54, "3-3/3/2"), on);
  EXPECT_EQ(marker(4, 54, "0-HSV"), off);
  EXPECT_EQ(marker(7, 54, "H-Sierra"), off);
  std::string checked = marker(10, 55, "Display"), clear = marker(11, 55, "Verbose");
  EXPECT_NE(checked, clear);
  EXPECT_EQ(marker(12, 55, "Prompt"), clear);
  EXPECT_EQ(marker(13, 55, "Enable"), checked);
  EXPECT_EQ(marker(14, 55, "Antialias"), checked);
  EXPECT_EQ(marker(15, 55, "Continue"), clear);
  EXPECT_EQ(marker(16, 55, "Save"), checked);
  EXPECT_EQ(marker(17, 59, "Set start"), clear);

  // No adapter is selected: every visible item is drawn alike.
  for (int r = 4; r <= 7; ++r) {
    EXPECT_EQ(s.bg(r, 31), s.bg(5, 31)) << "row " << r;
    EXPECT_EQ(s.fg(r, 31), s.fg(5, 31)) << "row " << r;
  }

  // Button faces in their colours; Label13 in the form's.
  const struct {
    Pos at;
    int bg;
  } faces[] = {{{22, 1}, 12}, {{22, 9}, 12}, {{22, 17}, 14}, {{22, 23}, 14}, {{2, 73}, 7}};
  for (const auto& f : faces) EXPECT_EQ(s.bg(f.at.row, f.at.col), f.bg) << f.at.col;
  EXPECT_EQ(s.bg(22, 51), 7);

  // Text1's box: its border around the text line, the cursor inside it.
  for (Pos b : {Pos{3, 6}, Pos{3, 24}, Pos{5, 6}, Pos{5, 24}, Pos{4, 6}, Pos{4, 24}, Pos{3, 15}})
    EXPECT_NE(s.text(b.row, b.col, 1), " ") << "no border at " << b.row << "," << b.col;
  EXPECT_EQ(s.text(4, 5, 1), ":");  // Label2 "Incl:" ends right against the box
  EXPECT_TRUE(s.cursor_visible());
  EXPECT_TRUE(at::kText1.contains(s.cursor()))
      << "cursor at " << s.cursor().row << "," << s.cursor().col;
}

TEST(PanelE2E, TabWalksTheTabOrderAndShiftTabGoesBack) {
  PanelRun p;
  p.make_samples_folder({"SCENE.KMX"});  // File1's focus handler lists it
  ASSERT_TRUE(p.start()) << p.pty->dump();
  const Area order[] = {at::kText2,    at::kText3,    at::kFile1,    at::kList1,    at::kOption5,
                        at::kOption10, at::kOption2,  at::kCheck1,   at::kCheck2,   at::kCheck3,
                        at::kCheck4,   at::kCheck5,   at::kCheck6,   at::kCheck7,   at::kText4,
                        at::kText5,    at::kHScroll1, at::kCommand3, at::kCommand4, at::kCommand1,
                        at::kCommand2, at::kCheck8,   at::kCommand5, at::kText1};
  ASSERT_TRUE(p.focus_on(at::kText1));
  for (const Area& a : order) {
    p.pty->key(Key::Tab);
    ASSERT_TRUE(p.focus_on(a)) << "Tab should reach " << a.name << "; cursor at "
                               << p.pty->cursor().row << "," << p.pty->cursor().col << "\n"
                               << p.pty->dump();
  }
  const Area back[] = {at::kCommand5, at::kCheck8, at::kCommand2};
  for (const Area& a : back) {
    p.pty->key(Key::ShiftTab);
    ASSERT_TRUE(p.focus_on(a)) << "Shift-Tab should reach " << a.name << "\n" << p.pty->dump();
  }
}

TEST(PanelE2E, FileListFollowsTheSamplesFolderAndAClickFillsText3) {
  PanelRun p;
  p.dir.write("TOP.KMX", "x");
  p.make_samples_folder({"SCENE.KMX"});
  ASSERT_TRUE(p.start()) << p.pty->dump();
  PtySession& s = *p.pty;
  EXPECT_EQ(s.text(14, 7, 7), "TOP.KMX") << s.dump();  // the current folder at first

  p.key(Key::Tab, 3);  // into File1: it now lists the folder of Text2
  ASSERT_TRUE(p.focus_on(at::kFile1)) << s.dump();
  ASSERT_TRUE(s.wait_until([&] { return s.text(14, 7, 9) == "SCENE.KMX"; }, 2000)) << s.dump();
  EXPECT_FALSE(s.screen_contains("TOP.KMX"));

  p.click({14, 10});
  EXPECT_TRUE(s.wait_until([&] { return s.text(11, 7, 9) == "SCENE.KMX"; }, 2000)) << s.dump();
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
}

// At the first start the list shows every ordinary file of the current
// folder but the hidden ones, and a samples folder that is not there leaves it
// showing them.
TEST(PanelE2E, MissingSamplesFolderGivesANoticeAndThePanelCarriesOn) {
  PanelRun p;
  for (const char* name : {"notes.txt", "README", ".hidden"}) p.dir.write(name, "x");
  ASSERT_TRUE(p.start()) << p.pty->dump();
  PtySession& s = *p.pty;
  auto lists_the_folder = [&] {
    return s.text(14, 7, 9) == "notes.txt" && s.text(15, 7, 7) == "README " &&
           !s.screen_contains(".hidden");
  };
  EXPECT_TRUE(lists_the_folder()) << s.dump();
  p.key(Key::Tab);
  p.key(Key::End);
  p.type("x");
  ASSERT_TRUE(s.wait_for_text(7, "samplesx", 2000)) << s.dump();  // scrolled sideways
  p.key(Key::Tab, 2);                                             // past Text3 into File1
  ASSERT_TRUE(s.wait_for_text(-1, "Path not found", 3000)) << s.dump();
  p.key(Key::Enter);
  ASSERT_TRUE(s.wait_until([&] { return !s.screen_contains("Path not found"); }, 3000)) << s.dump();
  // The focus is back on the file list without a new got-focus: no second notice.
  EXPECT_TRUE(p.focus_on(at::kFile1)) << s.dump();
  s.wait_quiet(150);
  EXPECT_FALSE(s.screen_contains("Path not found")) << s.dump();
  EXPECT_TRUE(lists_the_folder()) << s.dump();
  EXPECT_FALSE(s.finished());
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
}

TEST(PanelE2E, WheelScrollsTheAdapterList) {
  PanelRun p;
  ASSERT_TRUE(p.start()) << p.pty->dump();
  PtySession& s = *p.pty;
  ASSERT_EQ(s.text(4, 30, 17), "0-Autodetect disp");
  s.wheel(5, 35, false);
  ASSERT_TRUE(s.wait_until([&] { return s.text(4, 30, 17) != "0-Autodetect disp"; }, 2000))
      << s.dump();
  EXPECT_FALSE(s.screen_contains("0-Autodetect disp"));
  s.wheel(5, 35, true);
  s.wheel(5, 35, true);
  s.wheel(5, 35, true);
  EXPECT_TRUE(s.wait_until([&] { return s.text(4, 30, 17) == "0-Autodetect disp"; }, 2000))
      << s.dump();
}

TEST(PanelE2E, ExitEndsWithStatusZeroAndPutsTheTerminalBack) {
  struct Way {
    const char* name;
    void (*press)(PanelRun&);
  };
  const Way ways[] = {
      {"mouse click on EXIT", [](PanelRun& p) { p.click(kClickExit); }},
      {"Shift-Tab to EXIT, Enter",
       [](PanelRun& p) {
         p.key(Key::ShiftTab, 3);
         EXPECT_TRUE(p.focus_on(at::kCommand2)) << p.pty->dump();
         p.pty->key(Key::Enter);
       }},
      {"Shift-Tab to EXIT, Space",
       [](PanelRun& p) {
         p.key(Key::ShiftTab, 3);
         EXPECT_TRUE(p.focus_on(at::kCommand2)) << p.pty->dump();
         p.pty->key(Key::Space);
       }},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.name);
    PanelRun p;
    ASSERT_TRUE(p.start()) << p.pty->dump();
    p.type("x");  // a change that EXIT must not save
    w.press(p);
    ExitStatus st = p.pty->wait_exit(3000);
    ASSERT_TRUE(st.finished) << p.pty->dump();
    EXPECT_TRUE(st.exited);
    EXPECT_EQ(st.code, 0);
    EXPECT_EQ(p.restored_problems(), "");
    EXPECT_FALSE(p.dir.exists("MERIDOCK.CFG"));
    EXPECT_FALSE(p.dir.exists("KORMAX.DEF"));
  }
}

TEST(PanelE2E, SigtermEndsWith143AndPutsTheTerminalBack) {
  PanelRun p;
  ASSERT_TRUE(p.start()) << p.pty->dump();
  p.pty->signal(SIGTERM);
  ExitStatus st = p.pty->wait_exit(3000);
  ASSERT_TRUE(st.finished);
  EXPECT_EQ(st.shell_status(), 143);
  EXPECT_EQ(p.restored_problems(), "");
}

TEST(PanelE2E, SmallTerminalAsksForRoomAndThePanelComesBackAsItWas) {
  PanelRun p;
  ASSERT_TRUE(p.start({}, 20, 60));
  // "80x24", "80 x 24", "80 columns by 24 rows" ...
  const std::regex asks_for_80x24(R"(\b80\b[^0-9]{0,16}\b24\b)");
  ASSERT_TRUE(p.pty->wait_until(
      [&] { return std::regex_search(p.pty->screen_text(), asks_for_80x24); }, 3000))
      << p.pty->dump();
  EXPECT_FALSE(p.pty->screen_contains("KORMAX"));

  p.pty->resize(25, 80);
  ASSERT_TRUE(p.wait_panel()) << p.pty->dump();
  EXPECT_EQ(p.pty->text(4, 7, 17), "c:\\kormax\\include");

  // Typed text survives a shrink and a grow.
  p.key(Key::Tab, 2);
  p.type("ABC");
  p.pty->resize(20, 60);
  ASSERT_TRUE(p.pty->wait_until(
      [&] { return std::regex_search(p.pty->screen_text(), asks_for_80x24); }, 3000))
      << p.pty->dump();
  p.pty->resize(25, 80);
  ASSERT_TRUE(p.wait_panel()) << p.pty->dump();
  EXPECT_EQ(p.pty->text(11, 7, 3), "ABC") << p.pty->dump();
  EXPECT_TRUE(at::kText3.contains(p.pty->cursor()));

  p.click(kClickExit);
  EXPECT_EQ(p.pty->wait_exit(3000).shell_status(), 0);
}

}  // namespace
}  // namespace e2e
