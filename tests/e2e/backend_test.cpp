// The ncurses backend on its own, through the backend_demo fixture in a real
// pseudo-terminal read by libvterm: what a terminal sends must arrive as the
// right events, and what is drawn must show with the matching colours and
// line glyphs whatever the locale and the terminal type.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "tests/support/pty_harness.h"
#include "tests/support/temp_dir.h"

namespace e2e {

using namespace support;
namespace {

// backend_demo is built next to the panel.
std::string demo_path() {
  std::string bin = MERIDOCK_BIN;
  return bin.substr(0, bin.rfind('/') + 1) + "backend_demo";
}

using Env = std::map<std::string, std::optional<std::string>>;

struct Demo {
  TempDir dir;
  std::unique_ptr<PtySession> pty;

  explicit Demo(Env env = {}, int rows = 25, int cols = 80) {
    LaunchOptions o;
    o.argv = {demo_path()};
    o.env = std::move(env);
    o.env["BACKEND_DEMO_LOG"] = dir.file("events.log");
    o.rows = rows;
    o.cols = cols;
    pty = std::make_unique<PtySession>(o);
  }

  std::vector<std::string> events() const {
    std::vector<std::string> lines;
    const std::string text = dir.read("events.log").value_or("");
    for (std::size_t pos = 0; pos < text.size();) {
      const std::size_t end = text.find('\n', pos);
      lines.push_back(text.substr(pos, end - pos));
      pos = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
  }

  // Waits until the log holds n events.
  bool wait_events(std::size_t n, int timeout_ms = 3000) {
    return pty->wait_until([&] { return events().size() >= n; }, timeout_ms);
  }

  bool started() { return pty->wait_for_text(0, "BACKEND DEMO", 3000) && pty->wait_quiet(50); }

  int quit() {
    pty->send("q");
    return pty->wait_exit(3000).shell_status();
  }
};

class BackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(demo_path().c_str(), X_OK) != 0)
      GTEST_SKIP() << "backend_demo is not built: " << demo_path();
  }
};

TEST_F(BackendTest, TerminalSequencesDecodeToEvents) {
  struct Case {
    const char* bytes;
    const char* event;
  };
  // Sequences of xterm in both cursor modes, of the Linux console, modified
  // keys and keys the terminal type does not know.
  const Case cases[] = {
      {"\t", "Key Tab"},
      {"\033[Z", "Key BackTab"},
      {"\r", "Key Enter"},
      {"\n", "Key Enter"},
      {"\033OM", "Key Enter"},
      {"\x7f", "Key Backspace"},
      {"\b", "Key Backspace"},
      {"\033[3~", "Key Delete"},
      {"\033[A", "Key Up"},
      {"\033OB", "Key Down"},
      {"\033[C", "Key Right"},
      {"\033OD", "Key Left"},
      {"\033[1;5A", "Key Up ctrl"},
      {"\033[1;2D", "Key Left shift"},
      {"\033[H", "Key Home"},
      {"\033OF", "Key End"},
      {"\033[1~", "Key Home"},
      {"\033[4~", "Key End"},
      {"\033[7~", "Key Home"},
      {"\033[8~", "Key End"},
      {"\033[5~", "Key PageUp"},
      {"\033[6~", "Key PageDown"},
      {"\033[9;9~", nullptr},
      {"\001", "Key Control a"},
      {"\033x", "Alt x U+120"},
      {"\0331", "Alt 1 U+49"},
      {"\xc3\xa9", "Char \xc3\xa9 U+233"},
      {"\xff", nullptr},
      {"\x0c", "Key Redraw"},
      {"Z", "Char Z U+90"},
  };
  Demo d;
  ASSERT_TRUE(d.started()) << d.pty->dump();
  std::vector<std::string> want;
  for (const Case& c : cases) {
    d.pty->send(c.bytes);
    if (c.event) want.push_back(c.event);
    // A marker after each case shows that nothing more came of it.
    d.pty->send("-");
    want.push_back("Char - U+45");
    ASSERT_TRUE(d.wait_events(want.size())) << "after " << testing::PrintToString(c.bytes);
  }
  EXPECT_EQ(d.events(), want);
  EXPECT_EQ(d.quit(), 0);
}

TEST_F(BackendTest, LoneEscapeIsAnsweredAtOnce) {
  Demo d;
  ASSERT_TRUE(d.started()) << d.pty->dump();
  std::vector<double> ms;
  for (std::size_t i = 1; i <= 5; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    d.pty->send("\033");
    ASSERT_TRUE(d.wait_events(i)) << d.pty->dump();
    ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    d.pty->wait_quiet(20);
  }
  EXPECT_EQ(d.events(), std::vector<std::string>(5, "Key Escape"));
  std::sort(ms.begin(), ms.end());
  EXPECT_LT(ms[2], 30.0) << "median Escape time in ms";
  EXPECT_EQ(d.quit(), 0);
}

TEST_F(BackendTest, PasteIsOneEventOfPrintableTextAndMouseBurstsKeepEveryReport) {
  Demo d;
  ASSERT_TRUE(d.started()) << d.pty->dump();
  // Control bytes go, the printable rest of an escape sequence stays, and
  // nothing inside the paste acts as a key.
  d.pty->send("\033[200~ab\033[2Jc\001\td\r\n\xc3\xa9\033[A\033[201~");
  // Press, release, wheel up, wheel down, a press outside the screen, a
  // right button, a control-click: all in one read.
  d.pty->send(
      "\033[<0;11;6M\033[<0;11;6m\033[<64;3;4M\033[<65;3;4M\033[<0;90;6M"
      "\033[<2;13;6M\033[<16;14;7M");
  d.pty->click(24, 79);
  d.pty->wheel(0, 0, true);
  const std::vector<std::string> want = {
      "Paste 11 [ab[2Jcd\xc3\xa9[A]",
      "Click 5,10",
      "Release 5,10",
      "WheelUp 3,2",
      "WheelDown 3,2",
      "Click 6,13 ctrl",
      "Click 24,79",
      "Release 24,79",
      "WheelUp 0,0",
  };
  ASSERT_TRUE(d.wait_events(want.size())) << d.pty->dump();
  d.pty->wait_quiet(50);
  EXPECT_EQ(d.events(), want);
  EXPECT_EQ(d.pty->text(11, 1, 20), "typed: ab[2Jcd\xc3\xa9[A   ");
  EXPECT_EQ(d.quit(), 0);
}

// The demo draws "A".."P" in foregrounds 0-15 on backgrounds 0-15 from row 2.
int grid_row(int bg) {
  return 2 + bg / 2;
}
int grid_col(int bg, int fg) {
  return 2 + (bg % 2) * 18 + fg;
}

TEST_F(BackendTest, DosColoursShowAsTheMatchingTerminalColours) {
  Demo d;
  ASSERT_TRUE(d.started()) << d.pty->dump();
  for (int bg = 0; bg < 16; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      const int r = grid_row(bg), c = grid_col(bg, fg);
      EXPECT_EQ(d.pty->fg(r, c), fg) << "bg " << bg << " fg " << fg;
      EXPECT_EQ(d.pty->bg(r, c), bg) << "bg " << bg << " fg " << fg;
      EXPECT_FALSE(d.pty->bold(r, c));
    }
  }
  EXPECT_EQ(d.quit(), 0);
}

TEST_F(BackendTest, EightColourAndMonochromeTerminalsStayReadable) {
  {
    Demo d(Env{{"TERM", "xterm"}});  // 8 colours: bright is bold, bright backgrounds go dark
    ASSERT_TRUE(d.started()) << d.pty->dump();
    const int r = grid_row(9), c = grid_col(9, 14);
    EXPECT_EQ(d.pty->fg(r, c), 6);
    EXPECT_TRUE(d.pty->bold(r, c));
    EXPECT_EQ(d.pty->bg(r, c), 1);
    EXPECT_FALSE(d.pty->bold(grid_row(1), grid_col(1, 7)));
    EXPECT_EQ(d.quit(), 0);
  }
  {
    Demo d(Env{{"NO_COLOR", "1"}});
    ASSERT_TRUE(d.started()) << d.pty->dump();
    struct Case {
      int bg, fg;
      bool reverse, bold;
    };
    const Case cases[] = {{0, 7, true, false},   {1, 14, true, true},  {4, 0, true, false},
                          {7, 0, false, false},  {3, 15, false, true}, {8, 7, true, false},
                          {15, 1, false, false}, {6, 9, true, true}};
    for (const Case& k : cases) {
      const int r = grid_row(k.bg), c = grid_col(k.bg, k.fg);
      EXPECT_EQ(d.pty->reverse(r, c), k.reverse) << "bg " << k.bg << " fg " << k.fg;
      EXPECT_EQ(d.pty->bold(r, c), k.bold) << "bg " << k.bg << " fg " << k.fg;
    }
    EXPECT_EQ(d.quit(), 0);
  }
}

TEST_F(BackendTest, LineGlyphsReadRightInEveryLocaleAndTerminal) {
  struct Case {
    const char* lang;
    const char* term;
    const char* glyphs;  // row 2 from column 42
    const char* accents;
  };
  const Case cases[] = {
      {"C.UTF-8", "xterm-256color", "─ │ ┌ ┐ └ ┘ ▒ █ ◄ ► ▲ ▼ ·", "été über"},
      {"C.UTF-8", "linux", "─ │ ┌ ┐ └ ┘ ▒ █ ◄ ► ▲ ▼ ·", "été über"},
      // The line set through the alternate characters; xterm's set has no
      // arrows or block, so those fall back to ASCII.
      {"C", "xterm-256color", "─ │ ┌ ┐ └ ┘ ▒ # < > ^ v ·", "?t? ?ber"},
      {"C", "vt100", "─ │ ┌ ┐ └ ┘ ▒ # < > ^ v ·", "?t? ?ber"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.lang) + " " + k.term);
    Demo d(Env{{"LANG", k.lang}, {"TERM", k.term}});
    ASSERT_TRUE(d.started()) << d.pty->dump();
    EXPECT_EQ(d.pty->text(2, 42, 25), k.glyphs) << d.pty->dump();
    EXPECT_EQ(d.pty->text(3, 42, 8), k.accents);
    EXPECT_EQ(d.pty->text(1, 0, 1), "┌");
    EXPECT_EQ(d.quit(), 0);
  }
}

TEST_F(BackendTest, ResizeStormAndSmallTerminalLeaveTheScreenAsItWas) {
  Demo d(Env{}, 20, 60);
  // The notice's lines may reach the terminal in separate writes.
  d.pty->wait_until(
      [&] { return d.pty->screen_contains("at least 80") && d.pty->screen_contains("60 by 20"); },
      3000);
  ASSERT_TRUE(d.pty->screen_contains("at least 80")) << d.pty->dump();
  EXPECT_TRUE(d.pty->screen_contains("60 by 20")) << d.pty->dump();
  d.pty->resize(25, 80);
  ASSERT_TRUE(d.started()) << d.pty->dump();
  d.pty->send("xy");
  ASSERT_TRUE(d.pty->wait_for_text(11, "typed: xy", 3000));
  const int sizes[][2] = {{20, 60}, {40, 120}, {25, 80}, {24, 79}};
  for (int i = 0; i < 1000; ++i) {
    d.pty->resize(sizes[i % 4][0], sizes[i % 4][1]);
    if (i % 100 == 0) d.pty->pump();
  }
  d.pty->resize(25, 80);
  d.pty->wait_quiet(100, 10000);
  d.pty->send("z");
  ASSERT_TRUE(d.pty->wait_for_text(11, "typed: xyz", 3000)) << d.pty->dump();
  // The whole screen comes again once the sizes have stopped changing; on a
  // busy machine that can follow the letter.
  d.pty->wait_until(
      [&] {
        return d.pty->text(24, 79, 1) == "#" && d.pty->cursor().row == 11 &&
               d.pty->cursor().col == 11;
      },
      3000);
  EXPECT_EQ(d.pty->text(24, 79, 1), "#") << d.pty->dump();
  EXPECT_EQ(d.pty->cursor().row, 11);
  EXPECT_EQ(d.pty->cursor().col, 11);
  EXPECT_EQ(d.quit(), 0);
}

TEST_F(BackendTest, ChildGetsANormalTerminalAndThePanelComesBackWhole) {
  TempDir out;
  const std::string child = "stty -a > '" + out.file("stty") +
                            "'; printf 'CHILD HERE'; sleep 0.3";  // TMPDIR may hold blanks
  Demo d(Env{{"BACKEND_DEMO_CHILD", child}});
  ASSERT_TRUE(d.started()) << d.pty->dump();
  d.pty->send("xc");
  ASSERT_TRUE(d.pty->wait_for_text(-1, "CHILD HERE", 3000)) << d.pty->dump();
  EXPECT_FALSE(d.pty->alt_screen());
  EXPECT_TRUE(d.pty->cursor_visible());
  EXPECT_FALSE(d.pty->mouse_reporting());
  EXPECT_FALSE(d.pty->bracketed_paste());
  ASSERT_TRUE(d.pty->wait_for_text(-1, "child status 0", 3000)) << d.pty->dump();
  d.pty->wait_quiet(50);
  const std::string modes = out.read("stty").value_or("");
  EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
  EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
  EXPECT_TRUE(d.pty->alt_screen());
  EXPECT_TRUE(d.pty->mouse_reporting());
  EXPECT_TRUE(d.pty->bracketed_paste());
  EXPECT_EQ(d.pty->text(0, 2, 12), "BACKEND DEMO");
  EXPECT_EQ(d.pty->text(11, 1, 8), "typed: x");
  EXPECT_EQ(d.quit(), 0);
  EXPECT_FALSE(d.pty->alt_screen());
  EXPECT_FALSE(d.pty->mouse_reporting());
}

}  // namespace
}  // namespace e2e
