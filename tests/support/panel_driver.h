#pragma once
// Runs the real meridock binary in a fresh temporary folder and knows where
// the panel's controls sit on the 80x25 screen: a control at top t, left l on
// the form starts at screen row t+1, column l+1; an option button at t, l in
// a frame at T, L starts at row T+t+2, column L+l+2.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/other_user.h"
#include "tests/support/pty_harness.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"

namespace e2e {

// The end-to-end tests speak the support library's words.
using namespace support;

// A control's cells on the screen, rows and columns inclusive.
struct Area {
  const char* name;
  int row0, row1, col0, col1;
  bool contains(Pos p) const {
    return p.row >= row0 && p.row <= row1 && p.col >= col0 && p.col <= col1;
  }
  int mid_row() const { return (row0 + row1) / 2; }
};

// Where the focus shows for each tab stop: a text box's text line, a list's
// inside, a button's whole face, the one row of an option or check box.
namespace at {
inline constexpr Area kText1{"Text1", 4, 4, 6, 24};
inline constexpr Area kText2{"Text2", 7, 7, 6, 24};
inline constexpr Area kText3{"Text3", 11, 11, 6, 20};
inline constexpr Area kFile1{"File1", 13, 19, 6, 24};
inline constexpr Area kList1{"List1", 3, 8, 29, 49};
inline constexpr Area kOption5{"Option5", 11, 11, 30, 46};
inline constexpr Area kOption10{"Option10", 20, 20, 30, 38};
inline constexpr Area kOption2{"Option2", 5, 5, 54, 70};
inline constexpr Area kCheck1{"Check1", 10, 10, 55, 75};
inline constexpr Area kCheck2{"Check2", 11, 11, 55, 74};
inline constexpr Area kCheck3{"Check3", 12, 12, 55, 76};
inline constexpr Area kCheck4{"Check4", 13, 13, 55, 76};
inline constexpr Area kCheck5{"Check5", 14, 14, 55, 78};
inline constexpr Area kCheck6{"Check6", 15, 15, 55, 78};
inline constexpr Area kCheck7{"Check7", 16, 16, 55, 76};
inline constexpr Area kText4{"Text4", 19, 19, 71, 77};
inline constexpr Area kText5{"Text5", 22, 22, 71, 77};
inline constexpr Area kHScroll1{"HScroll1", 20, 20, 45, 56};
inline constexpr Area kCommand3{"Command3 (.DEF)", 21, 23, 1, 6};
inline constexpr Area kCommand4{"Command4 (.CFG)", 21, 23, 8, 13};
inline constexpr Area kCommand1{"Command1 (GO)", 21, 23, 15, 20};
inline constexpr Area kCommand2{"Command2 (EXIT)", 21, 23, 22, 27};
inline constexpr Area kCheck8{"Check8", 17, 17, 59, 76};
inline constexpr Area kCommand5{"Command5 (About)", 1, 3, 72, 78};
}  // namespace at

// Cells to click: the middle of a button's caption row, a caption's letters.
inline constexpr Pos kClickDef{22, 2};
inline constexpr Pos kClickCfg{22, 10};
inline constexpr Pos kClickGo{22, 17};
inline constexpr Pos kClickExit{22, 25};
inline constexpr Pos kClickAbout{2, 74};

inline constexpr const char* kTitle = "KORMAX CONTROL PANEL ";

// The question a save asks before it writes over a file.
inline constexpr const char* kQuestion = "File already exists! Overwrite?";
// A KORMAX.DEF that a test puts in place before a save.
inline constexpr const char* kOldDefaults = "+lold\\include +lold\\samples \r\n";

// The panel as a user whom a folder of mode 0555 refuses new files
// (tests/support/other_user.h).
inline std::vector<std::string> as_refused_user(std::vector<std::string> argv) {
  return support::as_refused_user(std::move(argv), MERIDOCK_BIN);
}
inline std::string no_refused_user() {
  return support::no_refused_user(MERIDOCK_BIN);
}

// Gives a folder that a test locked its mode 0755 back when the test ends.
struct FolderUnlock {
  std::string path;
  ~FolderUnlock() { chmod(path.c_str(), 0755); }
};

// The settings line a save writes with the design values; quality is field 23.
inline std::string design_record(int quality = 0, int verbose = 0) {
  return "\"c:\\kormax\\include\",\"c:\\kormax\\samples\",-1,0,-1,0,0,-1,0,0,0,0,-1,0,0,1," +
         std::to_string(verbose) + ",0,1,1,0,1," + std::to_string(quality) + ",\"\",\"\"\r\n";
}

// The design samples folder "c:\kormax\samples" as a folder of `dir`, both
// as one name with backslashes and as nested folders, so that the file list
// finds it whichever way the backslashes are taken.
inline void make_samples_folder(const TempDir& dir, const std::vector<std::string>& files = {}) {
  std::string one = dir.file("c:\\kormax\\samples");
  mkdir(one.c_str(), 0755);
  std::string nested = dir.path();
  for (const char* part : {"/c:", "/kormax", "/samples"}) {
    nested += part;
    mkdir(nested.c_str(), 0755);
  }
  for (const auto& f : files) {
    dir.write("c:\\kormax\\samples/" + f, "scene\n");
    dir.write("c:/kormax/samples/" + f, "scene\n");
  }
}

// Makes the locale `name` from localedef's -i `source` and -f `charmap` in a
// folder "locales" of `dir`: the value for LOCPATH, or "" when it failed.
inline std::string make_locale(const TempDir& dir, const std::string& source,
                               const std::string& charmap, const std::string& name) {
  const std::string locales = dir.file("locales");
  const std::string make = "mkdir '" + locales + "' && localedef -i " + source + " -f " + charmap +
                           " '" + locales + "/" + name + "'";
  return std::system(make.c_str()) == 0 ? locales : "";
}

class PanelRun {
 public:
  TempDir dir;
  std::unique_ptr<PtySession> pty;

  void make_samples_folder(const std::vector<std::string>& files = {}) const {
    e2e::make_samples_folder(dir, files);
  }

  // Starts the panel; true once its title is up and the drawing has settled.
  bool start(const std::map<std::string, std::optional<std::string>>& env = {}, int rows = 25,
             int cols = 80) {
    launch(env, rows, cols);
    if (rows < 24 || cols < 80) return pty->wait_quiet(100, 3000);
    return wait_panel();
  }

  // Starts the panel without waiting for it: for a start that shows a notice first.
  void launch(const std::map<std::string, std::optional<std::string>>& env = {}, int rows = 25,
              int cols = 80) {
    LaunchOptions o;
    o.argv = {MERIDOCK_BIN};
    o.cwd = dir.path();
    o.env = env;
    o.rows = rows;
    o.cols = cols;
    pty = std::make_unique<PtySession>(o);
  }

  bool wait_panel(int timeout_ms = 5000) {
    return pty->wait_for_text(0, kTitle, timeout_ms) && pty->wait_quiet(80);
  }

  void click(Pos p) {
    pty->click(p.row, p.col);
    pty->wait_quiet(60);
  }
  void key(Key k, int times = 1, int mods = 0) {
    pty->key(k, times, mods);
    pty->wait_quiet(60);
  }
  void type(const std::string& text) {
    pty->send(text);
    pty->wait_quiet(60);
  }
  // Waits until the cursor is on the control.
  bool focus_on(const Area& a, int timeout_ms = 2000) {
    return pty->wait_until([&] { return a.contains(pty->cursor()); }, timeout_ms);
  }
  // Label13's inside: " 0" centred in four cells.
  std::string quality_label() const { return pty->text(22, 49, 4); }

  // The terminal as the program left it: modes, cursor, main screen.
  std::string restored_problems() const {
    std::string why;
    auto t = pty->modes();
    if (!t) return "no terminal modes";
    if (!(t->c_lflag & ECHO)) why += "ECHO off; ";
    if (!(t->c_lflag & ICANON)) why += "ICANON off; ";
    if (!pty->cursor_visible()) why += "cursor hidden; ";
    if (pty->alt_screen()) why += "alternate screen still on; ";
    return why;
  }
};

// Clicks the button, answers OK, and waits for the notice and takes it away.
inline void save_and_expect(PanelRun& p, Pos button, const char* notice) {
  PtySession& s = *p.pty;
  p.click(button);
  ASSERT_TRUE(s.wait_for_text(-1, kQuestion, 3000)) << s.dump();
  p.key(Key::Left);
  p.key(Key::Enter);  // on OK
  ASSERT_TRUE(s.wait_for_text(-1, notice, 5000)) << s.dump();
  p.key(Key::Enter);
  ASSERT_TRUE(s.wait_until([&] { return !s.screen_contains(notice); }, 3000)) << s.dump();
}

// An interactive shell with job control in the pty, for what the panel does
// with a shell around it: Ctrl-Z and fg, the status it leaves.
inline LaunchOptions shell_options(const TempDir& dir) {
  LaunchOptions o;
  o.argv = {"/bin/bash", "--norc", "--noprofile", "-i"};
  o.env = {{"PS1", "prompt$ "}, {"HISTFILE", "/dev/null"}};
  o.cwd = dir.path();
  return o;
}

// At the shell's prompt: starts the panel and waits for it.
inline bool start_panel_from_shell(PtySession& s) {
  if (!s.wait_for_text(-1, "prompt$", 5000)) return false;
  s.send(std::string(MERIDOCK_BIN) + "\r");
  return s.wait_for_text(0, kTitle, 5000);
}

// With the focus on Text1: Shift-Tab back to EXIT and Enter; the shell then
// shows that the panel ended with status 0.
inline void exit_to_shell_with_status_0(PtySession& s) {
  s.send("\x1b[Z\x1b[Z\x1b[Z\r");
  ASSERT_TRUE(s.wait_until([&] { return !s.alt_screen(); }, 3000)) << s.dump();
  s.send("echo status=$?\r");
  EXPECT_TRUE(s.wait_for_text(-1, "status=0", 3000)) << s.dump();
}

// The rows of the screen down to its last one with text, trailing blanks
// dropped.
inline std::vector<std::string> rows_shown(const PtySession& s) {
  std::vector<std::string> rows;
  for (int r = 0; r < s.rows(); ++r) {
    std::string row = s.row_text(r);
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

// A test's name for the terminal type it runs under: gtest takes no '-'.
inline std::string term_test_name(const ::testing::TestParamInfo<const char*>& info) {
  std::string name = info.param;
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}

}  // namespace e2e
