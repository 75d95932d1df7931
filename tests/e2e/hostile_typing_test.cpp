// Hostile typing, end to end: huge and booby-trapped pastes, key bursts,
// resize storms and a shrink under a message box.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>

#include "tests/e2e/hostile.h"

namespace e2e {
namespace {

using namespace hostile;

// ---- hostile typing

bool save_settings(PanelRun& p) {
  p.click(kClickCfg);
  return p.pty->wait_until([&] { return p.dir.exists("MERIDOCK.CFG"); }, 3000) &&
         p.pty->wait_quiet(60);
}

TEST(HostileTyping, HugePasteKeepsPrintableCharactersAndTheBoxStillEdits) {
  // 100,000 characters: printable ASCII (no double quote, which a save
  // refuses), two- and three-byte characters, and 2% control characters.
  const char* const controls[] = {"\x01", "\x07", "\x08", "\t",       "\n",      "\r",
                                  "\x1a", "\x7f", "\x00", "\xc2\x85", "\xc2\x9b"};
  std::string paste;
  std::vector<std::string> kept;
  uint32_t seed = 12345;
  for (int i = 0; i < 100000; ++i) {
    seed = seed * 1103515245u + 12345u;
    const uint32_t r = (seed >> 8) % 1000;
    std::string c;
    if (r < 20) {
      const char* control = controls[r % std::size(controls)];
      paste += *control ? std::string(control) : std::string(1, '\0');
      continue;
    }
    if (r < 30)
      c = "\xc3\xa9";  // é
    else if (r < 35)
      c = "\xe2\x82\xac";  // €
    else {
      char ch = static_cast<char>(' ' + r % 95);
      if (ch == '"') ch = '#';
      c = std::string(1, ch);
    }
    paste += c;
    kept.push_back(c);
  }
  auto join = [&](size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to; ++i) out += kept[i];
    return out;
  };
  const std::string kept_text = join(0, kept.size());

  PanelRun p;
  ASSERT_TRUE(p.start()) << p.pty->dump();
  PtySession& s = *p.pty;
  auto text1 = [&] { return s.text(kText1Row, kText1Col, kText1Width); };
  auto cursor_at = [&](int col) { return s.cursor().row == kText1Row && s.cursor().col == col; };

  // The paste lands before the design text, where the caret was.
  const auto start = Clock::now();
  s.send("\x1b[200~" + paste + "\x1b[201~");
  ASSERT_TRUE(s.wait_until(
      [&] { return text1() == join(kept.size() - 16, kept.size()) + "c" && cursor_at(23); }, 10000))
      << s.dump();
  EXPECT_LT(ms_since(start), 3000) << "the paste took long to land";

  auto step = [&](const std::function<void()>& act, const std::string& shown, int col) {
    const auto t = Clock::now();
    act();
    EXPECT_TRUE(s.wait_until([&] { return text1() == shown && cursor_at(col); }, 3000))
        << "expected '" << shown << "' and the cursor at column " << col << "\n"
        << s.dump();
    EXPECT_LT(ms_since(t), 1000);
  };
  step([&] { s.key(Key::End); }, ":\\kormax\\include ", 23);
  step([&] { s.send("Z"); }, "\\kormax\\includeZ ", 23);
  step([&] { s.key(Key::Home); }, join(0, 17), 7);
  step([&] { s.send("A"); }, "A" + join(0, 16), 8);
  step([&] { s.key(Key::Right, 3); }, "A" + join(0, 16), 11);
  step([&] { s.key(Key::Delete); }, "A" + join(0, 3) + join(4, 17), 11);

  ASSERT_TRUE(save_settings(p)) << s.dump();
  const std::string record = *p.dir.read("MERIDOCK.CFG");
  const std::string want = "A" + join(0, 3) + join(4, kept.size()) + kDesignText1 + "Z";
  const std::string got = saved_texts(record).first;
  EXPECT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want) << "Text1 as saved differs from the printable characters pasted";
  EXPECT_EQ(after_texts(record), after_texts(design_record()));
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
}

TEST(HostileTyping, EscapeSequencesInAPasteLandAsTextAndActNowhere) {
  // Keys, mouse reports and signals' bytes a paste must not act on: Down,
  // Up, Tab, Enter, Shift-Tab, a click on EXIT and one on Option7 in both
  // mouse protocols, Ctrl-C, Ctrl-Z, Ctrl-L, a nested paste start, and
  // sequences a terminal would act on.
  const std::string hostile =
      "\x1b[B\x1b[A\x1bOB\t\r\n\x1b[Z"
      "\x1b[<0;26;23M\x1b[<0;26;23m\x1b[M E.\x1b[M#E."
      "\x03\x1a\x0c\x1b[200~"
      "\x1b[2J\x1b]0;t\x07\x1bx\x1b[3~\x7f\x1b[H";
  PanelRun p;
  ASSERT_TRUE(p.start()) << p.pty->dump();
  PtySession& s = *p.pty;
  const std::vector<Look> before = look(s);
  s.send("\x1b[200~HEAD" + hostile + "TAIL\x1b[201~");
  ASSERT_TRUE(s.wait_until([&] { return s.text(kText1Row, kText1Col, 5) != "c:\\ko"; }, 3000))
      << s.dump();
  s.wait_quiet(150);
  EXPECT_FALSE(s.finished()) << "the paste ended the panel";
  EXPECT_EQ(s.cursor().row, kText1Row) << "the focus left Text1\n" << s.dump();
  EXPECT_EQ(s.title(), "");
  EXPECT_TRUE(s.alt_screen());
  EXPECT_EQ(differences(before, s, {at::kText1}), "") << s.dump();

  ASSERT_TRUE(save_settings(p)) << s.dump();
  const std::string record = *p.dir.read("MERIDOCK.CFG");
  const auto [text1, text2] = saved_texts(record);
  // The sequences land as text: only their control bytes are dropped.
  std::string printable;
  for (char c : hostile)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) printable += c;
  EXPECT_EQ(text1, "HEAD" + printable + "TAIL" + kDesignText1);
  EXPECT_EQ(text2, kDesignText2);
  // No option, box, list or scroll bar changed.
  EXPECT_EQ(after_texts(record), after_texts(design_record()));
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
}

TEST(HostileTyping, AKeyBurstInOneWriteIsReadInFullAndInOrder) {
  auto letters = [](int n, int salt) {
    const char* pool = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string out;
    for (int i = 0; i < n; ++i) out += pool[(i * 7 + salt) % 62];
    return out;
  };
  const std::string l1 = letters(100, 0), l2 = letters(50, 1), l3 = letters(50, 2),
                    l4 = letters(30, 3);
  // Text1 (the caret at its start): l1, Home, l2, Delete, End, l3, two
  // Backspaces, three Lefts, "XYZ"; Tab into Text2, End, l4; a click on Check2
  // (Verbose On) and one on .CFG, in SGR mouse reports.
  const std::string burst = l1 + "\x1b[H" + l2 + "\x1b[3~" + "\x1bOF" + l3 + "\x7f\x7f" +
                            "\x1bOD\x1b[D\x1bOD" + "XYZ" + "\t" + "\x1b[F" + l4 +
                            "\x1b[<0;61;12M\x1b[<0;61;12m" + "\x1b[<0;11;23M\x1b[<0;11;23m";
  ASSERT_GE(burst.size(), 250u);
  PanelRun p;
  ASSERT_TRUE(p.start()) << p.pty->dump();
  PtySession& s = *p.pty;
  s.send(burst);
  ASSERT_TRUE(s.wait_until([&] { return p.dir.exists("MERIDOCK.CFG"); }, 5000)) << s.dump();
  s.wait_quiet(60);
  const std::string record = *p.dir.read("MERIDOCK.CFG");
  const auto [text1, text2] = saved_texts(record);
  const std::string l3_cut = l3.substr(0, 48);
  EXPECT_EQ(text1,
            l2 + l1.substr(1) + kDesignText1 + l3_cut.substr(0, 45) + "XYZ" + l3_cut.substr(45));
  EXPECT_EQ(text2, kDesignText2 + l4);
  EXPECT_EQ(after_texts(record), after_texts(design_record(0, 1)));
  EXPECT_TRUE(p.focus_on(at::kCommand4)) << s.dump();
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
}

TEST(HostileTyping, AThousandResizesInASecondAndThePanelDrawsRightAfterwards) {
  PanelRun p;
  ASSERT_TRUE(p.start()) << p.pty->dump();
  PtySession& s = *p.pty;
  const std::vector<Look> before = look(s);
  const Pos cursor = s.cursor();
  const int sizes[][2] = {{30, 100}, {20, 60}, {25, 80}, {24, 80}, {25, 79}, {40, 132}};
  const auto start = Clock::now();
  for (int i = 0; i < 1000; ++i) {
    const auto& size = sizes[static_cast<std::size_t>(i) % std::size(sizes)];
    s.resize(size[0], size[1]);
    // Spread over a second: each resize is a signal of its own.
    const int behind = (i + 1) - ms_since(start);
    if (behind > 0) usleep(static_cast<useconds_t>(behind) * 1000);
  }
  EXPECT_LT(ms_since(start), 3000);
  s.resize(25, 80);
  ASSERT_TRUE(p.wait_panel(5000)) << s.dump();
  EXPECT_FALSE(s.finished());
  wait_same(before, s);
  EXPECT_EQ(differences(before, s), "") << s.dump();
  EXPECT_EQ(s.cursor().row, cursor.row);
  EXPECT_EQ(s.cursor().col, cursor.col);
  // And it still answers.
  p.type("q");
  EXPECT_TRUE(s.wait_for_text(kText1Row, "qc:\\kormax", 2000)) << s.dump();
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
}

// A resize can leave the terminal's scrolling region short of its rows: the
// region set for 25 rows reaches the terminal while it has 24, and stays at
// 24 when it grows back. The panel, finding its old size again, redraws all
// of it; a line feed on the region's last row would then scroll the panel a
// row up. Its redraws (after a size signal, and on Ctrl-L) set the region to
// the whole terminal first.
TEST(HostileTyping, ARedrawAfterTheScrollingRegionWasLeftShortDrawsThePanelInPlace) {
  const auto size_signal = [](PtySession& s) { s.signal(SIGWINCH); };
  const auto ctrl_l = [](PtySession& s) { s.send("\x0c"); };
  const struct {
    const char* name;
    std::map<std::string, std::optional<std::string>> env;  // NO_COLOR: ncurses draws
    std::function<void(PtySession&)> redraw;
  } cases[] = {
      {"the frame writer, a size signal for the same size", {}, size_signal},
      {"the frame writer, Ctrl-L", {}, ctrl_l},
      {"ncurses, a size signal for the same size", {{"NO_COLOR", "1"}}, size_signal},
      {"ncurses, Ctrl-L", {{"NO_COLOR", "1"}}, ctrl_l},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PanelRun p;
    ASSERT_TRUE(p.start(c.env)) << p.pty->dump();
    PtySession& s = *p.pty;
    const std::vector<Look> before = look(s);
    const Pos cursor = s.cursor();
    s.disturb("\x1b[1;24r");
    const std::size_t written = s.output().size();
    c.redraw(s);
    ASSERT_TRUE(s.wait_until([&] { return s.output().size() > written + 1000; }, 3000)) << s.dump();
    s.wait_quiet(100);
    EXPECT_EQ(differences(before, s), "") << s.dump();
    EXPECT_EQ(s.cursor().row, cursor.row);
    EXPECT_EQ(s.cursor().col, cursor.col);
    p.click(kClickExit);
    EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
  }
}

// A terminal shrunk and grown back while the panel is busy: the panel finds
// its old size when it looks, but the terminal has dropped the rows that did
// not fit meanwhile, so it must draw them again.
TEST(HostileTyping, AShrinkAndGrowTooQuickToSeeStillRedrawsTheLostRows) {
  PanelRun p;
  ASSERT_TRUE(p.start()) << p.pty->dump();
  PtySession& s = *p.pty;
  const std::vector<Look> before = look(s);
  // Something to keep the panel busy while the terminal changes size twice.
  s.send("\x1b[200~" + std::string(100000, 'w') + "\x1b[201~");
  s.resize(22, 80);
  s.resize(25, 80);
  ASSERT_TRUE(s.wait_for_text(kText1Row, "wwwwwwwwwwwwwwwwc", 5000)) << s.dump();
  wait_same(before, s, {at::kText1});
  EXPECT_EQ(differences(before, s, {at::kText1}), "") << s.dump();
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
}

// A paste is one act of the user's, read in many pieces: whether the panel
// takes it is settled by whether it was shown when the paste began. A send far
// larger than the terminal's input buffer returns only once the panel has read
// its start.
TEST(HostileTyping, APasteIsTakenOrDroppedWholeByWhereTheTerminalStoodAtItsStart) {
  const std::string big_v(200000, 'v'), big_w(200000, 'w');
  PanelRun p;
  ASSERT_TRUE(p.start({}, 20, 60)) << p.pty->dump();
  PtySession& s = *p.pty;
  ASSERT_TRUE(s.wait_for_text(-1, "at least 80", 3000)) << s.dump();
  // Begun while the terminal is too small: dropped, though it ends after the grow.
  s.send("\x1b[200~" + big_v);
  s.resize(25, 80);
  ASSERT_TRUE(p.wait_panel()) << s.dump();
  s.send("\x1b[201~k");
  ASSERT_TRUE(s.wait_for_text(kText1Row, "kc:\\kormax", 3000)) << s.dump();
  EXPECT_EQ(s.text(kText1Row, kText1Col, kText1Width), "kc:\\kormax\\includ") << s.dump();
  // Begun while the panel is shown: taken, though its end is read while the
  // terminal is too small.
  s.send("\x1b[200~" + big_w);
  s.resize(22, 80);
  ASSERT_TRUE(s.wait_for_text(-1, "at least 80", 3000)) << s.dump();
  s.send("\x1b[201~");
  s.resize(25, 80);
  ASSERT_TRUE(s.wait_for_text(kText1Row, "wwwwwwwwwwwwwwwwc", 3000)) << s.dump();
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
}

TEST(HostileTyping, ShrinkingUnderAMessageBoxAndGrowingBringsBoxAndPanelBack) {
  PanelRun p;
  ASSERT_TRUE(p.start()) << p.pty->dump();
  PtySession& s = *p.pty;
  const std::vector<Look> panel = look(s);
  p.click(kClickGo);
  ASSERT_TRUE(s.wait_for_text(-1, "Input File not selected!", 3000)) << s.dump();
  s.wait_quiet(60);
  const std::vector<Look> with_box = look(s);

  s.resize(20, 60);
  ASSERT_TRUE(
      s.wait_until([&] { return s.screen_contains("80") && s.screen_contains("24"); }, 3000))
      << s.dump();
  s.wait_quiet(60);
  EXPECT_FALSE(s.screen_contains("Input File not selected!")) << s.dump();
  EXPECT_FALSE(s.screen_contains("KORMAX")) << s.dump();
  s.resize(25, 80);
  ASSERT_TRUE(s.wait_for_text(-1, "Input File not selected!", 3000)) << s.dump();
  wait_same(with_box, s);
  EXPECT_EQ(differences(with_box, s), "") << s.dump();

  // The box still answers Escape.
  p.key(Key::Escape);
  ASSERT_TRUE(s.wait_until([&] { return !s.screen_contains("Input File not selected!"); }, 3000))
      << s.dump();
  s.wait_quiet(60);
  EXPECT_EQ(differences(panel, s, {at::kCommand1}), "") << s.dump();
  EXPECT_TRUE(p.focus_on(at::kCommand1)) << s.dump();
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
}

}  // namespace
}  // namespace e2e
