// The panel on the terminal types in common use: xterm's with 256 and with
// 8 colours, the two multiplexers', the Linux console's, and an xterm entry
// without column addressing. Each shows the panel the 256-colour xterm shows,
// cell for cell (on eight colours a bright foreground is bold and a bright
// background dark), and a typed letter costs one byte.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/panel_driver.h"

namespace e2e {
namespace {

struct Look {
  std::string ch;
  int fg, bg;
  bool bold;
};

std::vector<Look> look(const PtySession& s) {
  std::vector<Look> out;
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c)
      out.push_back({s.text(r, c, 1), s.fg(r, c), s.bg(r, c), s.bold(r, c)});
  return out;
}

struct TermCase {
  const char* term;
  const char* lang;
  bool eight;       // eight colours
  bool acs_arrows;  // the arrows go out as the line set's arrow letters
};

void PrintTo(const TermCase& t, std::ostream* os) {
  *os << t.term << " " << t.lang;
}

// libvterm's line set has no arrows: it shows the letters that stand for
// them on terminals that have them. `drawn` is the cell in a UTF-8 locale.
std::string as_shown(const std::string& ch, const std::string& drawn, bool acs_arrows) {
  static const std::map<std::string, std::string> letters = {
      {"\u25c4", ","}, {"\u25ba", "+"}, {"\u25b2", "-"}, {"\u25bc", "."}};
  const auto it = letters.find(drawn);
  return acs_arrows && it != letters.end() ? it->second : ch;
}

// The panel as the 16-colour xterm shows it in a locale.
const std::vector<Look>& reference(const std::string& lang) {
  static std::map<std::string, std::vector<Look>> refs;
  auto it = refs.find(lang);
  if (it != refs.end()) return it->second;
  PanelRun p;
  EXPECT_TRUE(p.start({{"TERM", "xterm-256color"}, {"LANG", lang}})) << p.pty->dump();
  return refs[lang] = look(*p.pty);
}

// Where the looks differ, described; empty when they agree.
std::string differences(const std::vector<Look>& want, const std::vector<Look>& got,
                        const TermCase& t) {
  const bool eight = t.eight;
  const std::vector<Look>& utf8 = reference("C.UTF-8");
  std::string out;
  int count = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    const Look& w = want[i];
    const Look& g = got[i];
    const bool blank = w.ch == " ";
    const int fg = eight ? w.fg & 7 : w.fg, bg = eight ? w.bg & 7 : w.bg;
    const bool bold = eight && w.fg >= 8;
    const bool same = as_shown(w.ch, utf8[i].ch, t.acs_arrows) == g.ch && bg == g.bg &&
                      (blank || (fg == g.fg && bold == g.bold));
    if (same) continue;
    if (count++ < 8)
      out += std::to_string(i / 80) + "," + std::to_string(i % 80) + ": wants '" + w.ch + "' " +
             std::to_string(fg) + (bold ? "b" : "") + "/" + std::to_string(bg) + ", shows '" +
             g.ch + "' " + std::to_string(g.fg) + (g.bold ? "b" : "") + "/" + std::to_string(g.bg) +
             "\n";
  }
  if (count > 8) out += std::to_string(count) + " cells in all\n";
  return out;
}

class OnTerminal : public ::testing::TestWithParam<TermCase> {};

TEST_P(OnTerminal, ThePanelIsDrawnRightAndALetterCostsOneByte) {
  const TermCase& t = GetParam();
  const std::vector<Look>& want = reference(t.lang);
  ASSERT_EQ(want.size(), 2000u);
  PanelRun p;
  ASSERT_TRUE(p.start({{"TERM", t.term}, {"LANG", t.lang}})) << p.pty->dump();
  PtySession& s = *p.pty;
  EXPECT_EQ(differences(want, look(s), t), "") << s.dump();
  // The title bar in the colours the load handler sets: bright white on magenta.
  const auto title = s.find_text(kTitle);
  ASSERT_TRUE(title.has_value());
  EXPECT_EQ(s.bg(title->row, title->col), 5);
  EXPECT_EQ(s.fg(title->row, title->col), t.eight ? 7 : 15);
  EXPECT_EQ(s.bold(title->row, title->col), t.eight);

  // A letter typed at the end of Text1, once the text is short enough not to
  // scroll: the letter itself and nothing else.
  p.key(Key::End);
  p.key(Key::Backspace, 3);
  const size_t before = s.output().size();
  p.type("x");
  ASSERT_TRUE(s.wait_for_text(4, "\\kormax\\inclx ", 2000)) << s.dump();
  s.wait_quiet(60);
  EXPECT_EQ(s.output().substr(before), "x");
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
}

// A VT100 has no colours: each cell the 256-colour xterm shows, its
// character in reverse video where the background is dark and bold where the
// foreground is bright.
TEST(OnVt100, ThePanelIsDrawnInReverseVideoAndBold) {
  const std::vector<Look>& want = reference("C.UTF-8");
  ASSERT_EQ(want.size(), 2000u);
  PanelRun p;
  ASSERT_TRUE(p.start({{"TERM", "vt100"}, {"LANG", "C.UTF-8"}})) << p.pty->dump();
  const PtySession& s = *p.pty;
  std::string wrong;
  for (int i = 0; i < 2000 && wrong.size() < 400; ++i) {
    const int r = i / 80, c = i % 80;
    const Look& w = want[static_cast<std::size_t>(i)];
    const bool dark = w.bg == 0 || w.bg == 1 || w.bg == 4 || w.bg == 5 || w.bg == 6 || w.bg == 8;
    if (s.text(r, c, 1) != w.ch || s.reverse(r, c) != dark || s.bold(r, c) != (w.fg >= 8))
      wrong += std::to_string(r) + "," + std::to_string(c) + ": wants '" + w.ch + "'" +
               (dark ? " reverse" : "") + (w.fg >= 8 ? " bold" : "") + ", shows '" +
               s.text(r, c, 1) + "'" + (s.reverse(r, c) ? " reverse" : "") +
               (s.bold(r, c) ? " bold" : "") + "\n";
  }
  EXPECT_EQ(wrong, "") << s.dump();
}

INSTANTIATE_TEST_SUITE_P(
    CommonTypes, OnTerminal,
    ::testing::Values(TermCase{"xterm-256color", "C.UTF-8", false, false},
                      TermCase{"tmux-256color", "C.UTF-8", false, false},
                      TermCase{"screen-256color", "C.UTF-8", false, false},
                      TermCase{"xterm", "C.UTF-8", true, false},
                      TermCase{"linux", "C.UTF-8", true, false},
                      TermCase{"xterm-color", "C.UTF-8", true, false},
                      TermCase{"rxvt-unicode-256color", "C.UTF-8", false, false},
                      // Outside UTF-8 the line characters go through the line set.
                      TermCase{"tmux-256color", "C", false, true},
                      TermCase{"linux", "C", true, true}),
    [](const ::testing::TestParamInfo<TermCase>& param_info) {
      std::string name = std::string(param_info.param.term) + "_" + param_info.param.lang;
      for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

}  // namespace
}  // namespace e2e
