// What a parent can hand the panel: a terminal left non-blocking, a locale of
// one byte a character, its own choice of interrupt key, LINES and COLUMNS
// that are no size at all, signals ignored under nohup, and almost no file
// descriptors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/panel_driver.h"

namespace e2e {
namespace {

std::string fixture(const char* name) {
  std::string bin = MERIDOCK_BIN;
  return bin.substr(0, bin.rfind('/') + 1) + name;
}

std::unique_ptr<PtySession> launch(const TempDir& dir, std::vector<std::string> argv,
                                   std::map<std::string, std::optional<std::string>> env = {},
                                   bool tell_size = true) {
  LaunchOptions o;
  o.argv = std::move(argv);
  o.cwd = dir.path();
  o.env = std::move(env);
  o.tell_size = tell_size;
  return std::make_unique<PtySession>(o);
}

// A terminal left non-blocking by an earlier program: while the terminal is
// slow to read, the panel's writes would fail with EAGAIN and frames would be
// lost, so the screen would no longer show what the panel holds. Two hundred
// redraws fill the terminal's buffer while nobody reads it; the letters typed
// after them must still reach the screen.
TEST(Inherited, ANonBlockingTerminalLosesNoOutput) {
  PanelRun p;
  p.pty = launch(p.dir, {fixture("exec_with"), "--nonblock", "--", MERIDOCK_BIN});
  ASSERT_TRUE(p.wait_panel()) << p.pty->dump();
  p.key(Key::End);
  p.pty->send(std::string(200, '\x0c'));
  p.pty->send("ABC");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(p.pty->wait_for_text(4, "rmax\\includeABC", 5000)) << p.pty->dump();
  EXPECT_TRUE(p.pty->wait_quiet(200, 5000));
  EXPECT_EQ(p.pty->text(4, 7, 17), "ormax\\includeABC ") << p.pty->dump();
  p.click(kClickExit);
  EXPECT_EQ(p.pty->wait_exit(3000).shell_status(), 0);
  EXPECT_EQ(p.restored_problems(), "") << p.pty->dump();
}

// The same terminal made non-blocking while the panel was stopped: Ctrl-Z,
// a program at the shell prompt that leaves the shared terminal non-blocking,
// `fg` on the same line (so the shell reads nothing in between and does not
// make it blocking itself). The panel takes the terminal back blocking, and
// the redraws that fill the terminal's buffer lose nothing.
TEST(Inherited, ATerminalMadeNonBlockingWhileStoppedLosesNoOutput) {
  TempDir dir;
  PtySession s(shell_options(dir));
  ASSERT_TRUE(start_panel_from_shell(s)) << s.dump();
  s.wait_quiet(60);
  s.send("\x1a");  // Ctrl-Z
  ASSERT_TRUE(s.wait_for_text(-1, "Stopped", 3000)) << s.dump();
  s.wait_quiet(60);
  // The fixture leaves the terminal non-blocking and ends; fg follows on the
  // same line, before bash's prompt could make it blocking again.
  s.send("'" + fixture("exec_with") + "' --nonblock -- /bin/true; fg\r");
  ASSERT_TRUE(s.wait_for_text(0, kTitle, 5000)) << s.dump();
  s.wait_quiet(100);
  s.key(Key::End);
  s.send(std::string(200, '\x0c'));
  s.send("ABC");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(s.wait_for_text(4, "rmax\\includeABC", 5000)) << s.dump();
  EXPECT_TRUE(s.wait_quiet(200, 5000));
  EXPECT_EQ(s.text(4, 7, 17), "ormax\\includeABC ") << s.dump();
  exit_to_shell_with_status_0(s);
}

// In a locale of several bytes a character that is not UTF-8 (GB18030) the
// texts still hold one byte a character, so a character of several bytes is
// refused whole, typed or pasted, even split over two writes: never taken in
// pieces (81 30 81 30 once went in as "00", 81 40 as "@"). A start that the
// next byte breaks off is refused alone (81 30 once took the letter after it).
TEST(Inherited, AGb18030CharacterIsRefusedWholeNeverTakenInPieces) {
  PanelRun p;
  const std::string locales = make_locale(p.dir, "zh_CN", "GB18030", "zh_CN.GB18030");
  ASSERT_FALSE(locales.empty()) << "localedef (Debian's locales) makes the locale";
  p.launch({{"LOCPATH", locales}, {"LC_ALL", "zh_CN.GB18030"}});
  ASSERT_TRUE(p.wait_panel()) << p.pty->dump();
  const std::vector<std::vector<std::string>> typed = {
      {"\x81\x30\x81\x30"},      // four bytes, U+0080
      {"\x81\x30", "\x81\x30"},  // the same in two writes
      {"\x81\x40"},              // two bytes, the second ASCII
      {"\xb0\xa1"},              // two bytes past ASCII
      {"\x81\x39\xee\x39"},      // four bytes, U+3400
  };
  // Each write is followed by a letter, typed at the caret after the last.
  std::string typed_so_far;
  auto text1_is = [&](const std::string& letters) {
    return p.pty->wait_for_text(4, (letters + "c:\\kormax\\include").substr(0, 17), 2000);
  };
  for (const auto& writes : typed) {
    for (const std::string& w : writes) p.pty->send(w);
    p.type("k");
    typed_so_far += "k";
    ASSERT_TRUE(text1_is(typed_so_far)) << p.pty->dump();
  }
  // The start of a character of four bytes that a letter breaks off, in the
  // same write: only the start is refused, the letter counts.
  p.pty->send("\x81\x30k");
  typed_so_far += "k";
  ASSERT_TRUE(text1_is(typed_so_far)) << p.pty->dump();
  p.pty->paste("\x81\x30\x81\x30p\x81\x40\x81\x30q");
  ASSERT_TRUE(text1_is(typed_so_far + "pq")) << p.pty->dump();
  p.click(kClickCfg);
  p.click(kClickExit);
  ASSERT_EQ(p.pty->wait_exit(3000).shell_status(), 0) << p.pty->dump();
  EXPECT_EQ(p.dir.read("MERIDOCK.CFG").value_or("").substr(0, 12), "\"kkkkkkpqc:\\");
}

// In a Latin-1 locale the texts are Latin-1 bytes: e acute typed and e acute
// pasted are each the one byte 0xE9 in the settings file and the defaults
// file, as the terminal sent them, and a Latin-1 terminal shows them as e
// acute, not as stand-ins.
TEST(Inherited, ALatin1LocaleKeepsTypedAndPastedBytes) {
  PanelRun p;
  const std::string locales = make_locale(p.dir, "en_US", "ISO-8859-1", "en_US.ISO-8859-1");
  ASSERT_FALSE(locales.empty()) << "localedef (Debian's locales) makes the locale";
  p.launch({{"LOCPATH", locales}, {"LC_ALL", "en_US.ISO-8859-1"}});
  ASSERT_TRUE(p.wait_panel()) << p.pty->dump();
  p.type("\xe9");
  p.pty->paste("\xe9");
  p.pty->wait_quiet(80);
  ASSERT_TRUE(p.pty->bracketed_paste());
  // What a redraw sends for the text box: the bytes are the point, as the
  // emulator reads UTF-8 (a stand-in would be the line set's bullet).
  const std::size_t redraw = p.pty->output().size();
  p.type("\x0c");
  EXPECT_NE(p.pty->output().find("\xe9\xe9"
                                 "c:\\kormax\\inclu",
                                 redraw),
            std::string::npos)
      << "e acute drawn as a stand-in";
  p.click(kClickCfg);
  p.click(kClickDef);
  p.click(kClickExit);
  ASSERT_EQ(p.pty->wait_exit(3000).shell_status(), 0) << p.pty->dump();
  EXPECT_EQ(p.dir.read("MERIDOCK.CFG").value_or("").substr(0, 9),
            "\"\xe9\xe9"
            "c:\\kor");
  EXPECT_EQ(p.dir.read("KORMAX.DEF").value_or("").substr(0, 8),
            "+l\xe9\xe9"
            "c:\\k");
}

// Outside UTF-8 the bytes 0x80-0x9F are characters where the locale's
// character set prints them (KOI8-R's box characters, CP1252's euro sign)
// and C1 controls where it does not (Latin-1). Typed and pasted, the panel
// keeps them or drops them as the locale says; kept, a redraw sends them to
// the terminal as they came and the settings file holds them.
TEST(Inherited, ASingleByteLocaleSaysWhichHighBytesAreText) {
  struct Case {
    const char* locale;
    const char* source;  // localedef's -i and -f
    const char* charmap;
    std::string kept;   // of 0x80 and 0x9F, typed, then pasted
    std::string drawn;  // what a redraw sends between the label and the text
  } cases[] = {
      {"en_US.ISO-8859-1", "en_US", "ISO-8859-1", "", "\x1b(0x\x1b(B"},
      // KOI8-R's 0x80 is the horizontal line, drawn as the frame's own is.
      {"ru_RU.KOI8-R", "ru_RU", "KOI8-R", "\x80\x9f\x80\x9f",
       "\x1b(0xq\x1b(B\x9f\x1b(0q\x1b(B\x9f"},
      {"en_US.CP1252", "en_US", "CP1252", "\x80\x9f\x80\x9f", "\x1b(0x\x1b(B\x80\x9f\x80\x9f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    const std::string charmap = std::string("/usr/share/i18n/charmaps/") + c.charmap + ".gz";
    if (access(charmap.c_str(), R_OK) != 0) {
      std::printf("no charmap %s: the %s row is skipped\n", c.charmap, c.locale);
      continue;
    }
    PanelRun p;
    const std::string locales = make_locale(p.dir, c.source, c.charmap, c.locale);
    ASSERT_FALSE(locales.empty()) << "localedef (Debian's locales) makes the locale";
    p.launch({{"LOCPATH", locales}, {"LC_ALL", c.locale}});
    ASSERT_TRUE(p.wait_panel()) << p.pty->dump();
    p.type("\x80\x9f");
    p.pty->paste("\x80\x9f");
    p.pty->wait_quiet(80);
    ASSERT_TRUE(p.pty->bracketed_paste());
    const std::size_t redraw = p.pty->output().size();
    p.type("\x0c");
    // The label's capital may go out in the line set that the frame goes on in.
    EXPECT_NE(p.pty->output().find("ncl:" + c.drawn + "c:\\kormax", redraw), std::string::npos)
        << testing::PrintToString(p.pty->output().substr(redraw));
    p.click(kClickCfg);
    p.click(kClickExit);
    ASSERT_EQ(p.pty->wait_exit(3000).shell_status(), 0) << p.pty->dump();
    EXPECT_EQ(p.dir.read("MERIDOCK.CFG").value_or("").substr(0, 1 + c.kept.size() + 6),
              "\"" + c.kept + "c:\\kor");
  }
}

// A terminal whose interrupt character is DEL (stty intr '^?', an old Unix
// habit): while the terminal is too small the message names that key, and it
// ends the panel as Ctrl-C would otherwise; with the panel up it does too.
TEST(Inherited, TheTerminalsOwnInterruptKeyEndsThePanel) {
  for (const bool too_small : {true, false}) {
    SCOPED_TRACE(too_small ? "too small" : "the panel up");
    PanelRun p;
    p.pty = launch(p.dir, {"/bin/sh", "-c", "stty intr '^?' && exec \"$0\"", MERIDOCK_BIN});
    ASSERT_TRUE(p.wait_panel()) << p.pty->dump();
    if (too_small) {
      p.pty->resize(24, 79);
      ASSERT_TRUE(p.pty->wait_for_text(-1, "Ctrl-? ends the program.", 3000)) << p.pty->dump();
    }
    p.pty->send("\x7f");
    const ExitStatus st = p.pty->wait_exit(3000);
    ASSERT_TRUE(st.finished) << p.pty->dump();
    EXPECT_EQ(st.shell_status(), 130);
    EXPECT_EQ(p.restored_problems(), "") << p.pty->dump();
  }
}

// The Linux console's entry has ncurses set a scrolling region of its own
// rows (24) once it first draws; on a terminal that cannot tell its size the
// panel takes 25, and the line feeds on its last rows scrolled the title away.
// Where LINES gives the size (of the console it runs on), the panel takes
// that, with the command line under it from 27 rows.
TEST(Inherited, TheLinuxConsoleOfUnknownSizeKeepsThePanelInPlace) {
  const struct {
    const char* lines;
    int rows;  // the console's
  } cases[] = {{"", 25}, {"20", 25}, {"30", 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("LINES=") + c.lines);
    PanelRun p;
    LaunchOptions o;
    o.argv = {"/bin/sh", "-c", "stty rows 0 cols 0 && exec \"$0\"", MERIDOCK_BIN};
    o.cwd = p.dir.path();
    o.env = {{"TERM", "linux"}};
    if (*c.lines) o.env["LINES"] = c.lines;
    o.rows = c.rows;
    p.pty = std::make_unique<PtySession>(o);
    ASSERT_TRUE(p.pty->wait_for_text(-1, "KORMAX", 5000)) << p.pty->dump();
    p.pty->wait_quiet(100);
    EXPECT_TRUE(p.pty->wait_for_text(0, kTitle, 1000)) << p.pty->dump();
    EXPECT_EQ(p.pty->text(24, 0, 1), "\xe2\x94\x94") << p.pty->dump();
    EXPECT_EQ(p.pty->screen_contains("Command line"), c.rows >= 27) << p.pty->dump();
    p.type("Q");
    EXPECT_TRUE(p.pty->wait_for_text(4, "Qc:\\kormax", 2000)) << p.pty->dump();
    EXPECT_TRUE(p.pty->wait_for_text(0, kTitle, 1000)) << p.pty->dump();
    p.click(kClickExit);
    EXPECT_EQ(p.pty->wait_exit(3000).shell_status(), 0);
  }
}

// LINES and COLUMNS that are no size a screen can have: where the terminal
// tells its size they are not needed, and where it cannot they are not
// taken. Either way the panel is drawn and answers.
TEST(Inherited, LinesAndColumnsBeyondAnyScreenAreNotTaken) {
  const struct {
    const char* lines;
    const char* columns;
    bool tell_size;
  } cases[] = {
      {"32768", "80", true},  // more rows than a screen can hold
      {"100000", "100000", true},
      {"99999999999", "1", false},  // past an int
      {"30x", "-5", false},         // no numbers at all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("LINES=") + c.lines + " COLUMNS=" + c.columns +
                 (c.tell_size ? "" : ", no size told"));
    PanelRun p;
    std::vector<std::string> argv = {MERIDOCK_BIN};
    if (!c.tell_size) argv = {"/bin/sh", "-c", "stty rows 0 cols 0 && exec \"$0\"", MERIDOCK_BIN};
    p.pty = launch(p.dir, argv, {{"LINES", c.lines}, {"COLUMNS", c.columns}});
    ASSERT_TRUE(p.wait_panel()) << p.pty->dump();
    p.type("Q");
    EXPECT_TRUE(p.pty->wait_for_text(4, "Qc:\\kormax", 2000)) << p.pty->dump();
    EXPECT_TRUE(p.pty->screen_contains(kTitle)) << p.pty->dump();
    p.click(kClickExit);
    EXPECT_EQ(p.pty->wait_exit(3000).shell_status(), 0);
  }
}

// Under nohup (or any parent that ignores them) the panel still ends on a
// hang-up, Ctrl-C or SIGTERM, but the renderer it starts finds those signals
// ignored, as it would have without the panel in between: a render started
// under nohup outlives the terminal.
TEST(Inherited, SignalsIgnoredAtTheStartStayIgnoredForTheRenderer) {
  PanelRun p;
  p.make_samples_folder({"SCENE.KMX"});
  p.dir.write("ignsh",
              "#!/bin/bash\ngrep SigIgn /proc/self/status > '" + p.dir.file("ignored") + "'\n",
              true);
  p.pty = launch(p.dir,
                 {fixture("exec_with"), "--ignore", std::to_string(SIGHUP), "--ignore",
                  std::to_string(SIGINT), "--ignore", std::to_string(SIGTERM), "--", MERIDOCK_BIN},
                 {{"COMSPEC", p.dir.file("ignsh")}});
  ASSERT_TRUE(p.wait_panel()) << p.pty->dump();
  p.key(Key::Tab, 2);
  p.type("SCENE.KMX");
  p.click(kClickGo);
  ASSERT_EQ(p.pty->wait_exit(5000).shell_status(), 0) << p.pty->dump();
  const std::string line = p.dir.read("ignored").value_or("");
  ASSERT_EQ(line.compare(0, 8, "SigIgn:\t"), 0) << line;
  const unsigned long long ignored = std::stoull(line.substr(8, 16), nullptr, 16);
  for (int sig : {SIGHUP, SIGINT, SIGTERM})
    EXPECT_NE(ignored & (1ull << (sig - 1)), 0u) << "signal " << sig << " in " << line;
  // SIGQUIT was not ignored at the start: the renderer gets its default.
  EXPECT_EQ(ignored & (1ull << (SIGQUIT - 1)), 0u) << line;
}

// With too few descriptors to read the terminal's entry (0, 1 and 2 take all
// three), the panel cannot start; it says so, rather than blaming a terminal
// type that is fine.
TEST(Inherited, TooFewDescriptorsAreSaidToBeTheReason) {
  PanelRun p;
  p.pty = launch(p.dir, {"/bin/sh", "-c", "ulimit -n 3 && exec \"$0\"", MERIDOCK_BIN});
  const ExitStatus st = p.pty->wait_exit(3000);
  ASSERT_TRUE(st.finished) << p.pty->dump();
  EXPECT_EQ(st.shell_status(), 1);
  EXPECT_TRUE(p.pty->screen_contains("Too many open files")) << p.pty->dump();
  EXPECT_FALSE(p.pty->screen_contains("terminal type \"")) << p.pty->dump();
  EXPECT_EQ(p.restored_problems(), "") << p.pty->dump();
}

}  // namespace
}  // namespace e2e
