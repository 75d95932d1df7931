// The command line under the panel, end to end: the real binary in a 100x30
// pseudo-terminal, read through a terminal emulator. After each step of the
// three worked examples the rows under the panel show the command GO would
// run, quoted as the interpreter gets it, and GO then hands exactly that to
// the interpreter.
#include <gtest/gtest.h>

#include <functional>

#include "tests/e2e/fake_interpreter.h"
#include "tests/support/panel_driver.h"

namespace e2e {
namespace {

constexpr int kRows = 30, kCols = 100;
constexpr int kScreenRowsOfPanel = 25;
constexpr int kTitleRow = 25;  // then three rows of text

const char* const kDesignLine =
    "kormax -iSCENE.KMX -oSCENE.tga +d3 +ft +w80 +h60 +q0  +x  +a  +b30  +s0  +e60  ";
// The preview shows it as the interpreter gets it, every word quoted.
const std::vector<std::string> kDesignRows = {
    "'kormax' '-iSCENE.KMX' '-oSCENE.tga' '+d3' '+ft' '+w80' '+h60' '+q0'  '+x'  '+a'",
    "  '+b30'  '+s0'  '+e60'  "};
const char* const kNoFile = "Input File not selected!";
const char* const kNoFileDetail =
    "The File: box is empty: pick a scene in the file list or type its name.";

std::string padded(const std::string& s, int width = 80) {
  return s + std::string(static_cast<std::size_t>(width) - s.size(), ' ');
}

// The three text rows of the preview, without the blanks that end them: on
// the screen they cannot be told from the blanks that fill the row.
std::string without_trailing_blanks(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

std::vector<std::string> preview(const PtySession& s) {
  std::vector<std::string> rows;
  for (int r = kTitleRow + 1; r < kTitleRow + 4; ++r)
    rows.push_back(without_trailing_blanks(s.text(r, 0, 80)));
  return rows;
}

std::vector<std::string> expected(std::vector<std::string> rows) {
  rows.resize(3);
  for (std::string& r : rows) r = without_trailing_blanks(r);
  return rows;
}

// Waits until the preview shows the rows; false with the screen on failure.
::testing::AssertionResult shows(PanelRun& p, const std::vector<std::string>& rows) {
  const std::vector<std::string> want = expected(rows);
  if (p.pty->wait_until([&] { return preview(*p.pty) == want; }, 2000))
    return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure() << "the preview should show\n";
  for (const std::string& r : want) failure << "  '" << r << "'\n";
  return failure << p.pty->dump();
}

bool start_tall(PanelRun& p) {
  return p.start(fake_interpreter(p.dir), kRows, kCols);
}

void type_scene(PanelRun& p) {
  p.key(Key::Tab, 2);
  ASSERT_TRUE(p.focus_on(at::kText3)) << p.pty->dump();
  p.type("SCENE.KMX");
}

// GO, and the line that the interpreter received, unquoted.
std::string go_and_read_launch(PanelRun& p) {
  p.click(kClickGo);
  const ExitStatus st = p.pty->wait_exit(5000);
  EXPECT_TRUE(st.finished && st.exited && st.code == 0) << p.pty->dump();
  const auto arg2 = p.dir.read("arg2");
  return arg2 ? shell_unquote(*arg2) : "(nothing launched)";
}

struct Step {
  const char* what;
  std::function<void(PanelRun&)> act;
  std::vector<std::string> rows;  // the preview's text rows
};

void run_steps(PanelRun& p, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act(p);
    ASSERT_TRUE(shows(p, step.rows));
  }
}

std::function<void(PanelRun&)> click(Pos at) {
  return [at](PanelRun& p) { p.click(at); };
}

TEST(PreviewE2E, TheDesignValuesWithAFileNameAreTheLineGoRuns) {
  PanelRun p;
  ASSERT_TRUE(start_tall(p)) << p.pty->dump();
  PtySession& s = *p.pty;
  EXPECT_EQ(s.text(kTitleRow, 0, 80), padded("Command line"));
  ASSERT_TRUE(shows(p, {kNoFile, kNoFileDetail}));
  // The panel's colours across the area; the rest of the terminal as it was.
  for (int r = kTitleRow; r < kTitleRow + 4; ++r)
    for (int c = 0; c < 80; ++c)
      ASSERT_TRUE(s.bg(r, c) == 7 && s.fg(r, c) == 0) << r << "," << c << "\n" << s.dump();
  for (Pos e : {Pos{29, 0}, Pos{29, 79}, Pos{26, 80}, Pos{5, 99}})
    EXPECT_EQ(s.bg(e.row, e.col), 0) << e.row << "," << e.col;
  ASSERT_NO_FATAL_FAILURE(type_scene(p));
  ASSERT_TRUE(shows(p, kDesignRows));
  // A click or the wheel on the preview reaches nothing; the focus stays.
  const std::string before = s.screen_text();
  p.click({26, 10});
  s.wheel(27, 10, true);
  s.wait_quiet(60);
  EXPECT_EQ(s.screen_text(), before) << s.dump();
  EXPECT_TRUE(at::kText3.contains(s.cursor())) << s.dump();
  EXPECT_EQ(go_and_read_launch(p), kDesignLine);
}

TEST(PreviewE2E, FirstWorkedExampleStepByStep) {
  PanelRun p;
  ASSERT_TRUE(start_tall(p)) << p.pty->dump();
  ASSERT_NO_FATAL_FAILURE(type_scene(p));
  ASSERT_TRUE(shows(p, kDesignRows));
  run_steps(p,
            {
                {"List1: 0-Autodetect disp",
                 click({4, 33}),
                 {"'kormax' '-iSCENE.KMX' '-oSCENE.tga' '+d03' '+ft' '+w80' '+h60' '+q0'  '+x'  ",
                  "'+a'  '+b30'  '+s0'  '+e60'  "}},
                {"Check4 off",
                 click({13, 60}),
                 {"'kormax' '-iSCENE.KMX' '-oSCENE.tga' '+d03' '+ft' '+w80' '+h60' '+q0'  '+a'  ",
                  "'+b30'  '+s0'  '+e60'  "}},
                {"Option7: w320+h200",
                 click({13, 36}),
                 {"'kormax' '-iSCENE.KMX' '-oSCENE.tga' '+d03' '+ft' '+w320' '+h200' '+q0'  '+a'  ",
                  "'+b30'  '+s0'  '+e200'  "}},
                {"Check2 on, dropped while Check1 is on",
                 click({11, 60}),
                 {"'kormax' '-iSCENE.KMX' '-oSCENE.tga' '+d03' '+ft' '+w320' '+h200' '+q0'  '+a'  ",
                  "'+b30'  '+s0'  '+e200'  "}},
                {"Check7 off",
                 click({16, 60}),
                 {"'kormax' '-iSCENE.KMX' '-oSCENE.tga' '+d03' '+ft' '+w320' '+h200' '+q0'  '+a'  ",
                  "'+s0'  '+e200'  "}},
                {"Tab to HScroll1 changes nothing",
                 [](PanelRun& r) {
                   r.key(Key::Tab, 3);
                   ASSERT_TRUE(r.focus_on(at::kHScroll1)) << r.pty->dump();
                 },
                 {"'kormax' '-iSCENE.KMX' '-oSCENE.tga' '+d03' '+ft' '+w320' '+h200' '+q0'  '+a'  ",
                  "'+s0'  '+e200'  "}},
                {"HScroll1 to 9",
                 [](PanelRun& r) { r.key(Key::End); },
                 {"'kormax' '-iSCENE.KMX' '-oSCENE.tga' '+d03' '+ft' '+w320' '+h200' '+q9'  '+a'  ",
                  "'+s0'  '+e200'  "}},
            });
  EXPECT_EQ(go_and_read_launch(p),
            "kormax -iSCENE.KMX -oSCENE.tga +d03 +ft +w320 +h200 +q9  +a  +s0  +e200  ");
}

TEST(PreviewE2E, SecondWorkedExampleStepByStep) {
  PanelRun p;
  ASSERT_TRUE(start_tall(p)) << p.pty->dump();
  ASSERT_NO_FATAL_FAILURE(type_scene(p));
  ASSERT_TRUE(shows(p, kDesignRows));
  auto type_into = [](Pos at, const char* text) {
    return [at, text](PanelRun& r) {
      r.click(at);
      r.type(text);
    };
  };
  run_steps(
      p, {
             {"Check1 off",
              click({10, 60}),
              {"'kormax' '-iSCENE.KMX' '-oSCENE.tga' '-d3' '+ft' '+w80' '+h60' '+q0'  '+x'  '+a'",
               "  '+b30'  '+s0'  '+e60'  "}},
             {"Option4: H-Sierra HC",
              click({7, 56}),
              {"'kormax' '-iSCENE.KMX' '-oSCENE.tga' '-dH' '+ft' '+w80' '+h60' '+q0'  '+x'  '+a'",
               "  '+b30'  '+s0'  '+e60'  "}},
             {"Option12: RAW",
              click({22, 32}),
              {"'kormax' '-iSCENE.KMX' '-oSCENE' '-dH' '+fr' '+w80' '+h60' '+q0'  '+x'  '+a'  ",
               "'+b30'  '+s0'  '+e60'  "}},
             {"Option8: w640+h480",
              click({14, 36}),
              {"'kormax' '-iSCENE.KMX' '-oSCENE' '-dH' '+fr' '+w640' '+h480' '+q0'  '+x'  '+a'  ",
               "'+b30'  '+s0'  '+e480'  "}},
             {"Check2 on",
              click({11, 60}),
              {"'kormax' '-iSCENE.KMX' '-oSCENE' '-dH' '+fr' '+w640' '+h480' '+v' '+q0'  '+x'  ",
               "'+a'  '+b30'  '+s0'  '+e480'  "}},
             {"Check4 off",
              click({13, 60}),
              {"'kormax' '-iSCENE.KMX' '-oSCENE' '-dH' '+fr' '+w640' '+h480' '+v' '+q0'  '+a'  ",
               "'+b30'  '+s0'  '+e480'  "}},
             {"Check5 off",
              click({14, 60}),
              {"'kormax' '-iSCENE.KMX' '-oSCENE' '-dH' '+fr' '+w640' '+h480' '+v' '+q0'  '+b30' ",
               " '+s0'  '+e480'  "}},
             {"Check3 on",
              click({12, 60}),
              {"'kormax' '-iSCENE.KMX' '-oSCENE' '-dH' '+fr' '+w640' '+h480' '+v' '+q0'  '+p'  ",
               "'+b30'  '+s0'  '+e480'  "}},
             {"Check8 on with both line boxes empty",
              click({17, 62}),
              {"'kormax' '-iSCENE.KMX' '-oSCENE' '-dH' '+fr' '+w640' '+h480' '+v' '+q0'  '+p'  ",
               "'+b30'  '+s'  '+e' "}},
             {"Text4: two blanks and 10",
              type_into({19, 73}, "  10"),
              {"'kormax' '-iSCENE.KMX' '-oSCENE' '-dH' '+fr' '+w640' '+h480' '+v' '+q0'  '+p'  ",
               "'+b30'  '+s10'  '+e' "}},
             {"Text5: 50",
              type_into({22, 73}, "50"),
              {"'kormax' '-iSCENE.KMX' '-oSCENE' '-dH' '+fr' '+w640' '+h480' '+v' '+q0'  '+p'  ",
               "'+b30'  '+s10'  '+e50' "}},
             {"HScroll1 one step",
              [](PanelRun& r) {
                r.key(Key::Tab);
                ASSERT_TRUE(r.focus_on(at::kHScroll1)) << r.pty->dump();
                r.key(Key::Right);
              },
              {"'kormax' '-iSCENE.KMX' '-oSCENE' '-dH' '+fr' '+w640' '+h480' '+v' '+q1'  '+p'  ",
               "'+b30'  '+s10'  '+e50' "}},
             {"HScroll1 to 5",
              [](PanelRun& r) { r.key(Key::Right, 4); },
              {"'kormax' '-iSCENE.KMX' '-oSCENE' '-dH' '+fr' '+w640' '+h480' '+v' '+q5'  '+p'  ",
               "'+b30'  '+s10'  '+e50' "}},
         });
  EXPECT_EQ(go_and_read_launch(p),
            "kormax -iSCENE.KMX -oSCENE -dH +fr +w640 +h480 +v +q5  +p  +b30  +s10  +e50 ");
}

TEST(PreviewE2E, RefusalsInTheNoticesWordsAndALongLineWrapped) {
  PanelRun p;
  ASSERT_TRUE(start_tall(p)) << p.pty->dump();
  ASSERT_TRUE(shows(p, {kNoFile, kNoFileDetail}));
  p.key(Key::Tab, 2);
  ASSERT_TRUE(p.focus_on(at::kText3)) << p.pty->dump();
  p.type("abc");
  ASSERT_TRUE(shows(p, {"Illegal function call",
                        "The file name has 3 characters; taking away the last four for the output "
                        "name ",
                        "needs at least four."}));
  // 31 characters give a line of 123, quoted to 147, which wraps after a
  // blank.
  p.type("-PLANETS-AND-MOONS-DUSK2.KMX");
  ASSERT_TRUE(
      shows(p, {"'kormax' '-iabc-PLANETS-AND-MOONS-DUSK2.KMX' '-oabc-PLANETS-AND-MOONS-DUSK2.tga'",
                " '+d3' '+ft' '+w80' '+h60' '+q0'  '+x'  '+a'  '+b30'  '+s0'  '+e60'  "}));
  // Wide characters take two cells each: 27 of them in the name give a line
  // of 123 characters, quoted in 197 cells, on three rows.
  p.key(Key::Backspace, 31);
  std::string wide;
  for (int i = 0; i < 27; ++i) wide += "\u65e5";
  p.type(wide + ".KMX");
  ASSERT_TRUE(shows(p, {"'kormax' '-i" + wide + ".KMX' ", "'-o" + wide + ".tga' '+d3' '+ft' ",
                        "'+w80' '+h60' '+q0'  '+x'  '+a'  '+b30'  '+s0'  '+e60'  "}));
  p.key(Key::Backspace, 31);
  p.type("abc-PLANETS-AND-MOONS-DUSK2.KMX");
  // Home, then one more character: 125, one over the limit.
  p.key(Key::Home);
  p.type("X");
  ASSERT_TRUE(shows(p, {"Illegal function call",
                        "The command line has 125 characters, 1 over the limit of 124."}));
  // GO agrees: the same words in its notice, and nothing runs.
  p.click(kClickGo);
  ASSERT_TRUE(p.pty->wait_for_text(-1, "ERROR", 3000)) << p.pty->dump();
  const auto notice = p.pty->find_text("Illegal function call");
  ASSERT_TRUE(notice && notice->row < 25) << p.pty->dump();
  p.key(Key::Enter);
  ASSERT_TRUE(p.pty->wait_until([&] { return p.pty->find_text("ERROR") == std::nullopt; }, 3000))
      << p.pty->dump();
  EXPECT_FALSE(p.dir.exists("arg2"));
  ASSERT_TRUE(shows(p, {"Illegal function call",
                        "The command line has 125 characters, 1 over the limit of 124."}));
}

// Only the changed cells go out: a letter typed into Text3 costs about the
// cells it changes in the box and in the preview, far from a redraw of either.
TEST(PreviewE2E, ATypedLetterCostsTheChangedCells) {
  PanelRun p;
  ASSERT_TRUE(start_tall(p)) << p.pty->dump();
  PtySession& s = *p.pty;
  ASSERT_NO_FATAL_FAILURE(type_scene(p));
  ASSERT_TRUE(shows(p, kDesignRows));
  p.key(Key::Left, 4);  // before ".KMX": the stem of the output name grows too
  const std::string before = s.screen_text();
  const std::size_t sent = s.output().size();
  p.type("2");
  ASSERT_TRUE(
      shows(p, {"'kormax' '-iSCENE2.KMX' '-oSCENE2.tga' '+d3' '+ft' '+w80' '+h60' '+q0'  '+x'  ",
                "'+a'  '+b30'  '+s0'  '+e60'  "}));
  const std::size_t bytes = s.output().size() - sent;
  const std::string after = s.screen_text();
  int changed = 0;
  for (std::size_t i = 0, j = 0; i < before.size() && j < after.size(); ++i, ++j)
    changed += before[i] != after[j];
  // Every changed cell here is one ASCII byte; a few cursor moves and colours on top.
  EXPECT_GT(changed, 60);
  EXPECT_LE(bytes, static_cast<std::size_t>(changed) + 24) << changed << " cells changed";
}

TEST(PreviewE2E, NothingUnderThePanelOnATerminalOf26Rows) {
  PanelRun p;
  ASSERT_TRUE(p.start(fake_interpreter(p.dir), 26, 80)) << p.pty->dump();
  PtySession& s = *p.pty;
  ASSERT_NO_FATAL_FAILURE(type_scene(p));
  EXPECT_TRUE(s.wait_for_text(11, "SCENE.KMX", 2000)) << s.dump();
  EXPECT_EQ(s.row_text(25), std::string(80, ' ')) << s.dump();
  for (int c = 0; c < 80; ++c) ASSERT_EQ(s.bg(25, c), 0) << c << "\n" << s.dump();
  EXPECT_FALSE(s.screen_contains("Command line"));
  EXPECT_FALSE(s.screen_contains("-iSCENE"));
  EXPECT_EQ(go_and_read_launch(p), kDesignLine);
}

// After .CFG and .DEF, the title row says which file was written, in the
// folder the panel was started from, until a control changes; the command
// under it stays.
TEST(PreviewE2E, ASaveSaysWhichFileItWroteUntilAControlChanges) {
  PanelRun p;
  ASSERT_TRUE(start_tall(p)) << p.pty->dump();
  PtySession& s = *p.pty;
  ASSERT_NO_FATAL_FAILURE(type_scene(p));
  ASSERT_TRUE(shows(p, kDesignRows));
  const auto title_says = [&](const std::string& file) {
    // The path where it fits beside the title, else the name.
    std::string note = "Wrote " + p.dir.path() + "/" + file;
    if (note.size() > 66) note = "Wrote " + file;
    return s.wait_until(
        [&] {
          return s.text(kTitleRow, 0, 12) == "Command line" &&
                 s.text(kTitleRow, 80 - static_cast<int>(note.size()),
                        static_cast<int>(note.size())) == note;
        },
        3000);
  };
  p.click(kClickCfg);
  EXPECT_TRUE(title_says("MERIDOCK.CFG")) << s.dump();
  EXPECT_TRUE(p.dir.exists("MERIDOCK.CFG"));
  EXPECT_TRUE(shows(p, kDesignRows));
  p.click(kClickDef);
  EXPECT_TRUE(title_says("KORMAX.DEF")) << s.dump();
  EXPECT_TRUE(p.dir.exists("KORMAX.DEF"));
  // A change of a control takes it away.
  p.click({at::kCheck6.row0, at::kCheck6.col0 + 5});
  EXPECT_TRUE(
      s.wait_until([&] { return s.text(kTitleRow, 0, 80) == padded("Command line"); }, 3000))
      << s.dump();
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
}

// A terminal that cannot tell its size: LINES (the user's word) gives the
// rows, and the command line shows under the panel as with a size the
// terminal told; terminfo's guess of 24 rows gives the panel alone.
TEST(PreviewE2E, UnderThePanelWhereLinesGivesTheSizeOfATerminalThatCannotTellIt) {
  const struct {
    const char* what;
    std::map<std::string, std::optional<std::string>> env;
    bool rows_under;
  } cases[] = {
      {"LINES=30 COLUMNS=100", {{"LINES", "30"}, {"COLUMNS", "100"}}, true},
      {"terminfo alone", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    LaunchOptions o;
    o.argv = {MERIDOCK_BIN};
    o.cwd = dir.path();
    o.env = c.env;
    o.rows = 30;
    o.cols = 100;
    o.tell_size = false;
    PtySession s(o);
    ASSERT_TRUE(s.wait_for_text(0, kTitle, 5000)) << s.dump();
    s.send("\t\tSCENE.KMX");
    ASSERT_TRUE(s.wait_for_text(11, "SCENE.KMX", 2000)) << s.dump();
    if (c.rows_under) {
      EXPECT_TRUE(s.wait_for_text(kTitleRow, "Command line", 2000)) << s.dump();
      EXPECT_TRUE(s.wait_for_text(kTitleRow + 1, "'kormax' '-iSCENE.KMX'", 2000)) << s.dump();
      EXPECT_EQ(s.text(24, 0, 2), "\u2514\u2500") << s.dump();
    } else {
      s.wait_quiet(100);
      EXPECT_FALSE(s.screen_contains("Command line")) << s.dump();
      EXPECT_FALSE(s.screen_contains("-iSCENE")) << s.dump();
    }
  }
}

// The rows under the panel go when the panel goes (the About box) or the
// room does, and come back with it; drawn by the frame writer
// (xterm-256color) and by ncurses (xterm, eight colours).
class PreviewRoom : public ::testing::TestWithParam<const char*> {};

TEST_P(PreviewRoom, GoesAndComesBackWithThePanelAndTheRoom) {
  PanelRun p;
  auto env = fake_interpreter(p.dir);
  env["TERM"] = GetParam();
  ASSERT_TRUE(p.start(env, kRows, kCols)) << p.pty->dump();
  PtySession& s = *p.pty;
  ASSERT_NO_FATAL_FAILURE(type_scene(p));
  ASSERT_TRUE(shows(p, kDesignRows));
  auto blank_from = [&](int row) {
    return [&s, row] {
      for (int r = row; r < s.rows(); ++r)
        for (int c = 0; c < s.cols(); ++c)
          if (s.bg(r, c) != 0 || s.text(r, c, 1) != " ") return false;
      return true;
    };
  };
  p.click(kClickAbout);
  ASSERT_TRUE(s.wait_for_text(-1, "About the Panel", 3000)) << s.dump();
  EXPECT_TRUE(s.wait_until(blank_from(kScreenRowsOfPanel), 2000)) << s.dump();
  p.key(Key::Enter);
  ASSERT_TRUE(p.wait_panel()) << s.dump();
  ASSERT_TRUE(shows(p, kDesignRows));

  // One spare row is too few: it goes back to blank.
  s.resize(26, 80);
  EXPECT_TRUE(s.wait_until(blank_from(kScreenRowsOfPanel), 3000)) << s.dump();
  s.wait_quiet(150);
  EXPECT_EQ(s.text(0, 29, 21), kTitle) << s.dump();
  EXPECT_EQ(s.text(24, 0, 1), "\u2514") << s.dump();
  s.resize(kRows, kCols);
  ASSERT_TRUE(shows(p, kDesignRows));
  EXPECT_EQ(s.text(kTitleRow, 0, 12), "Command line");
  EXPECT_EQ(go_and_read_launch(p), kDesignLine);
}

INSTANTIATE_TEST_SUITE_P(PreviewE2E, PreviewRoom, ::testing::Values("xterm-256color", "xterm"));

}  // namespace
}  // namespace e2e
