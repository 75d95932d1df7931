// GO end to end: the command interpreter named by COMSPEC is a script of the
// test that records what it was given and then runs it through a real
// /bin/sh, with a fake kormax on PATH that records the words it received.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/e2e/fake_interpreter.h"
#include "tests/support/panel_driver.h"

namespace e2e {
namespace {

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::string lines(const std::vector<std::string>& ws) {
  std::string out;
  for (const auto& w : ws) out += w + "\n";
  return out;
}

// Checks a finished launch of `expected` (the render command line).
void expect_launched(PanelRun& p, const std::string& expected) {
  ExitStatus st = p.pty->wait_exit(5000);
  ASSERT_TRUE(st.finished) << p.pty->dump();
  EXPECT_TRUE(st.exited);
  EXPECT_EQ(st.code, 0);
  EXPECT_EQ(p.restored_problems(), "");
  EXPECT_EQ(p.dir.read("arg1"), "-c");
  auto arg2 = p.dir.read("arg2");
  ASSERT_TRUE(arg2.has_value()) << "nothing was launched\n" << p.pty->dump();
  EXPECT_EQ(*arg2, quoted(expected));
  EXPECT_EQ(shell_unquote(*arg2), expected);
  // The renderer got the command line's words after its own name.
  std::vector<std::string> args = words(expected);
  args.erase(args.begin());
  EXPECT_EQ(p.dir.read("kormax.args"), lines(args));
  // The interpreter ran on a terminal in its normal modes.
  auto modes = p.dir.read("modes");
  ASSERT_TRUE(modes.has_value());
  std::string m = " " + *modes + " ";
  for (char& c : m)
    if (c == '\n' || c == ';') c = ' ';
  EXPECT_NE(m.find(" icanon "), std::string::npos) << *modes;
  EXPECT_NE(m.find(" echo "), std::string::npos) << *modes;
}

TEST(LaunchE2E, GoWithTheDesignValuesRunsTheRenderCommandLine) {
  PanelRun p;
  ASSERT_TRUE(p.start(fake_interpreter(p.dir))) << p.pty->dump();
  p.key(Key::Tab, 2);
  ASSERT_TRUE(p.focus_on(at::kText3)) << p.pty->dump();
  p.type("SCENE.KMX");
  EXPECT_TRUE(p.pty->wait_until([&] { return p.pty->text(11, 7, 9) == "SCENE.KMX"; }, 2000))
      << p.pty->dump();
  p.click(kClickGo);
  expect_launched(
      p, "kormax -iSCENE.KMX -oSCENE.tga +d3 +ft +w80 +h60 +q0  +x  +a  +b30  +s0  +e60  ");
}

TEST(LaunchE2E, GoAfterSettingControlsByMouse) {
  PanelRun p;
  ASSERT_TRUE(p.start(fake_interpreter(p.dir))) << p.pty->dump();
  PtySession& s = *p.pty;
  p.click({4, 33});   // List1: "0-Autodetect disp"
  p.click({13, 36});  // Option7: w320+h200
  p.click({11, 60});  // Check2 on
  p.click({13, 60});  // Check4 off
  p.click({16, 60});  // Check7 off
  p.click({20, 50});  // HScroll1 takes the focus (and may step) ...
  p.key(Key::End);    // ... and goes to 9
  EXPECT_TRUE(s.wait_until([&] { return p.quality_label() == "  9 "; }, 2000))
      << "Label13 shows '" << p.quality_label() << "'\n"
      << s.dump();
  p.click({11, 10});  // into Text3
  ASSERT_TRUE(p.focus_on(at::kText3)) << s.dump();
  p.type("SCENE.KMX");
  p.click(kClickGo);
  expect_launched(p, "kormax -iSCENE.KMX -oSCENE.tga +d03 +ft +w320 +h200 +q9  +a  +s0  +e200  ");
}

// Some cell of the screen has this background, outside the given area.
bool any_bg(const PtySession& s, int colour, const Area& except) {
  for (int r = 0; r < s.rows(); ++r)
    for (int c = 0; c < s.cols(); ++c)
      if (!except.contains(Pos{r, c}) && s.bg(r, c) == colour) return true;
  return false;
}

TEST(LaunchE2E, GoWithEmptyFileBoxShowsTheNoticeAndLaunchesNothing) {
  PanelRun p;
  ASSERT_TRUE(p.start(fake_interpreter(p.dir))) << p.pty->dump();
  PtySession& s = *p.pty;
  const Area none{"none", -1, -1, -1, -1};
  ASSERT_FALSE(any_bg(s, 2, none)) << "green before any notice";
  int bells = s.bell_count();

  p.click(kClickGo);
  ASSERT_TRUE(s.wait_for_text(-1, "Input File not selected!", 3000)) << s.dump();
  EXPECT_TRUE(s.screen_contains("WARNING")) << s.dump();
  EXPECT_TRUE(s.screen_contains("OK")) << s.dump();
  EXPECT_FALSE(s.screen_contains("Cancel")) << s.dump();
  EXPECT_EQ(s.bell_count(), bells + 1);
  EXPECT_TRUE(any_bg(s, 2, none)) << "the active border is not green while the notice is up";

  p.key(Key::Enter);
  ASSERT_TRUE(s.wait_until([&] { return !s.screen_contains("Input File not selected!"); }, 3000))
      << s.dump();
  p.pty->wait_quiet(80);
  EXPECT_FALSE(any_bg(s, 2, none)) << "green left after the notice\n" << s.dump();
  EXPECT_EQ(s.text(0, 29, 21), kTitle);
  EXPECT_FALSE(p.dir.exists("arg2"));

  // Still running, and the notice comes again on a second GO; Escape ends it too.
  p.click(kClickGo);
  ASSERT_TRUE(s.wait_for_text(-1, "Input File not selected!", 3000)) << s.dump();
  p.key(Key::Escape);
  ASSERT_TRUE(s.wait_until([&] { return !s.screen_contains("Input File not selected!"); }, 3000))
      << s.dump();

  p.click(kClickExit);
  ExitStatus st = s.wait_exit(3000);
  EXPECT_EQ(st.shell_status(), 0);
  EXPECT_FALSE(p.dir.exists("arg1"));
  EXPECT_FALSE(p.dir.exists("arg2"));
}

// Text3 counted in characters as the screen shows them, through the real
// panel: the scene is the one file of the samples folder, picked in File1.
struct CharCase {
  const char* name;
  const char* lang;
  std::string scene;
  bool adapter0;         // a settings file selects List1's first item ("+d03 ")
  std::string expected;  // the launched command line; empty: "Illegal function call"
};

std::string times(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

const std::string kE = "\u00e9";  // two bytes, one character in UTF-8
const std::string kTail = "+ft +w80 +h60 +q0  +x  +a  +b30  +s0  +e60  ";
const std::string kE27 = times(kE, 27);

const CharCase kCharCases[] = {
    {"FourCharactersTakenAway", "C.UTF-8", "X" + kE + "abc", false,
     "kormax -iX" + kE + "abc -oX.tga +d3 " + kTail},
    {"TwoCharactersRefused", "C.UTF-8", kE + kE, false, ""},
    // 124 characters, 178 bytes.
    {"Line124Characters", "C.UTF-8", kE27 + ".kmx", true,
     "kormax -i" + kE27 + ".kmx -o" + kE27 + ".tga +d03 " + kTail},
    {"Line125CharactersRefused", "C.UTF-8", times(kE, 28) + ".kmx", false, ""},
    // Every byte is a character.
    {"BytesInTheCLocale", "C", kE + kE, false, "kormax -i" + kE + kE + " -o.tga +d3 " + kTail},
    {"CutBytesInTheCLocale", "C", "X" + kE + "abc", false,
     "kormax -iX" + kE + "abc -oX\xc3.tga +d3 " + kTail},
    {"Line178BytesRefusedInTheCLocale", "C", kE27 + ".kmx", true, ""},
};

void PrintTo(const CharCase& c, std::ostream* os) {
  *os << c.name;
}

class SceneCharacters : public ::testing::TestWithParam<CharCase> {};

TEST_P(SceneCharacters, GoCountsCharactersAsTheScreenShowsThem) {
  const CharCase& c = GetParam();
  PanelRun p;
  p.make_samples_folder({c.scene});
  if (c.adapter0) {
    std::string record = design_record();
    record.replace(record.find(",-1,"), 4, ",0,");
    p.dir.write("MERIDOCK.CFG", record);
  }
  auto env = fake_interpreter(p.dir);
  env["LANG"] = c.lang;
  ASSERT_TRUE(p.start(env)) << p.pty->dump();
  PtySession& s = *p.pty;
  p.key(Key::Tab, 3);
  ASSERT_TRUE(p.focus_on(at::kFile1)) << s.dump();
  p.key(Key::Down);  // the folder's one scene into Text3
  p.click(kClickGo);
  if (!c.expected.empty()) {
    expect_launched(p, c.expected);
    return;
  }
  ASSERT_TRUE(s.wait_for_text(-1, "Illegal function call", 3000)) << s.dump();
  EXPECT_EQ(s.text(0, 29, 21), kTitle) << "the panel was hidden before the notice\n" << s.dump();
  p.key(Key::Enter);
  ASSERT_TRUE(s.wait_until([&] { return !s.screen_contains("Illegal function call"); }, 3000))
      << s.dump();
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
  EXPECT_FALSE(p.dir.exists("arg2"));
}

INSTANTIATE_TEST_SUITE_P(Table, SceneCharacters, ::testing::ValuesIn(kCharCases),
                         [](const ::testing::TestParamInfo<CharCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// What a renderer leaves on goes back after it: the alternate screen (by a
// switch that moves no cursor where the terminal cannot tell whether it is
// up, as libvterm cannot), the hidden cursor, the mouse in every protocol,
// focus reports, the application keypad and cursor keys. The program then
// ends with the interpreter's status.
struct LeftOnCase {
  const char* term;
  const char* normal_screen;  // what leaves the alternate screen; nullptr: none
};

void PrintTo(const LeftOnCase& c, std::ostream* os) {
  *os << c.term;
}

class RendererLeftOn : public ::testing::TestWithParam<LeftOnCase> {};

TEST_P(RendererLeftOn, ItsModesAreUndoneAndItsStatusKept) {
  const LeftOnCase& c = GetParam();
  PanelRun p;
  p.dir.write("leaves-modes",
              "#!/bin/sh\n"
              "printf 'RENDERED\\033[?1049h\\033=\\033[?1h\\033[?9h\\033[?1004h\\033[?1000h"
              "\\033[?25l'\n"
              "exit 5\n",
              true);
  ASSERT_TRUE(p.start({{"COMSPEC", p.dir.file("leaves-modes")}, {"TERM", c.term}}))
      << p.pty->dump();
  p.key(Key::Tab, 2);
  p.type("SCENE.KMX");
  p.click(kClickGo);
  const ExitStatus st = p.pty->wait_exit(5000);
  ASSERT_TRUE(st.finished) << p.pty->dump();
  EXPECT_EQ(st.shell_status(), 5);
  EXPECT_TRUE(p.pty->cursor_visible());
  EXPECT_FALSE(p.pty->mouse_reporting());
  // Without an alternate screen of the terminal type's there is none to leave.
  EXPECT_EQ(p.pty->alt_screen(), c.normal_screen == nullptr) << p.pty->dump();
  const std::string& out = p.pty->output();
  const std::size_t rendered = out.find("RENDERED");
  ASSERT_NE(rendered, std::string::npos);
  const std::string after = out.substr(rendered);
  for (const char* undo : {"\033>", "\033[?1l", "\033[?9l", "\033[?1004l", "\033[?1000l"})
    EXPECT_NE(after.find(undo), std::string::npos) << "no " << undo + 1;
  if (c.normal_screen) {
    EXPECT_NE(after.find(c.normal_screen), std::string::npos);
  }
  // The cursor stays where the renderer left it, after its word at the top
  // (a terminal that cannot tell whether the alternate screen is up gives
  // the cursor of that screen), for the shell to go on from.
  EXPECT_EQ(p.pty->cursor().row, 0) << p.pty->dump();
  EXPECT_EQ(p.pty->cursor().col, 8) << p.pty->dump();
}

INSTANTIATE_TEST_SUITE_P(LaunchE2E, RendererLeftOn,
                         ::testing::Values(LeftOnCase{"xterm-256color", "\033[?1047l"},
                                           LeftOnCase{"xterm", "\033[?1047l"},
                                           LeftOnCase{"tmux-256color", "\033[?1047l"},
                                           LeftOnCase{"screen-256color", "\033[?1047l"},
                                           LeftOnCase{"linux", nullptr}),
                         [](const ::testing::TestParamInfo<LeftOnCase>& param_info) {
                           std::string name = param_info.param.term;
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace e2e
