// How the capability probe judges a terminal for the ways out of the program:
// refused without cursor addressing, the clear that stands in for a missing
// alternate screen, and the bytes a signal handler sends to put it back.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "term/probe.h"

namespace term {
namespace {

// A terminfo entry of strings (a flag is there when its name is); cup and
// csr take their parameters as ANSI does.
class FakeInfo final : public TermInfo {
 public:
  explicit FakeInfo(std::map<std::string, std::string> strings) : strings_(std::move(strings)) {}
  std::string str(const char* name) const override {
    auto it = strings_.find(name);
    return it == strings_.end() ? std::string() : it->second;
  }
  int num(const char*) const override { return -1; }
  bool flag(const char* name) const override { return strings_.count(name) > 0; }
  std::string param(const char* name, int a, int b) const override {
    if (str(name).empty()) return {};
    const std::string n(name);
    if (n == "cup") return "\033[" + std::to_string(a + 1) + ";" + std::to_string(b + 1) + "H";
    if (n == "csr") return "\033[" + std::to_string(a + 1) + ";" + std::to_string(b + 1) + "r";
    return {};
  }

 private:
  std::map<std::string, std::string> strings_;
};

const std::map<std::string, std::string> kVt100 = {{"cup", "\033[%i%p1%d;%p2%dH"},
                                                   {"clear", "\033[H\033[J"},
                                                   {"ed", "\033[J"},
                                                   {"cnorm", ""},
                                                   {"sgr0", "\033[m"},
                                                   {"rmkx", "\033[?1l\033>"}};

TEST(TerminalEnding, WithoutCursorAddressingTheTerminalIsRefused) {
  for (const auto& strings :
       {std::map<std::string, std::string>{},
        std::map<std::string, std::string>{
            {"clear", "\033[H\033[J"}, {"smcup", "\033[?1049h"}, {"rmcup", "\033[?1049l"}}}) {
    const Profile p = probe_terminal(FakeInfo(strings), ProbeEnv{});
    EXPECT_EQ(p.missing, "cursor addressing");
  }
  EXPECT_EQ(probe_terminal(FakeInfo(kVt100), ProbeEnv{}).missing, "");
}

// Without an alternate screen the end is a cleared screen with the cursor at
// the top left: the terminal's clear, or a move home and a clear to the end.
TEST(TerminalEnding, WithoutAnAlternateScreenTheEndClearsTheScreen) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> strings;
    std::string clear;
  };
  std::map<std::string, std::string> no_clear = kVt100;
  no_clear.erase("clear");
  const Case cases[] = {
      {"its own clear", kVt100, "\033[H\033[J"},
      {"no clear", no_clear, "\033[1;1H\033[J"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FakeInfo info(c.strings);
    const Profile p = probe_terminal(info, ProbeEnv{});
    EXPECT_FALSE(p.alt_screen);
    EXPECT_EQ(p.clear, c.clear);
    // After a signal, the shell goes on at the top of the cleared screen.
    EXPECT_EQ(p.reset_head, "\030\033[m" + c.clear);
  }
}

// With one, a signal's reset clears it before it leaves, so that nothing of
// the panel stays where the terminal ignores the alternate screen.
TEST(TerminalEnding, TheSignalResetTurnsEveryModeOffAndLeavesTheAlternateScreen) {
  std::map<std::string, std::string> xterm = kVt100;
  xterm["smcup"] = "\033[?1049h";
  xterm["rmcup"] = "\033[?1049l";
  xterm["cnorm"] = "\033[?12l\033[?25h";
  xterm["kmous"] = "\033[<";
  xterm["rmacs"] = "\033(B";
  const FakeInfo info(xterm);
  const Profile p = probe_terminal(info, ProbeEnv{});
  EXPECT_TRUE(p.alt_screen);
  EXPECT_TRUE(p.mouse);
  EXPECT_EQ(p.reset_head, "\030\033(B\033[m\033[H\033[J");
  EXPECT_EQ(p.reset_tail,
            "\033[?2004l\033[?1006l\033[?1000l\033[?1l\033>\033[?12l\033[?25h\033[?1049l");
}

// An alternate screen a child left up is left by a switch that moves no
// cursor, so the shell goes on after the child's output; where the terminal
// says the mode 1049 is still set, by that mode, which brings back the
// cursor the child saved. The entries' rmcup strings are those of the
// terminal types named.
TEST(TerminalEnding, AnAlternateScreenAChildLeftUpIsLeftByWhatTheTerminalSays) {
  struct Case {
    const char* term;
    const char* rmcup;  // nullptr: no alternate screen
    std::string normal_screen;
    bool asked;  // DECRQM 1049 is asked
  };
  const Case cases[] = {
      {"xterm-256color, xterm", "\033[?1049l\033[23;0;0t", "\033[?1047l", true},
      {"tmux-256color, screen-256color", "\033[?1049l", "\033[?1047l", true},
      {"rxvt-unicode", "\033[r\033[?1049l", "\033[?1047l", true},
      {"xterm-r6", "\033[2J\033[?47l\0338", "\033[?47l", false},
      {"an unknown switch", "\033[?7h\033[2J", "", false},
      {"linux, vt100", nullptr, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    std::map<std::string, std::string> entry = kVt100;
    entry["u7"] = "\033[6n";
    entry["u6"] = "\033[%i%d;%dR";
    if (c.rmcup) {
      entry["smcup"] = "\033[?1049h";
      entry["rmcup"] = c.rmcup;
    }
    const FakeInfo info(entry);
    const Profile p = probe_terminal(info, ProbeEnv{});
    EXPECT_EQ(normal_screen_switch(info, p), c.normal_screen);
    EXPECT_EQ(asks_alternate_screen(info, p), c.asked);
    EXPECT_EQ(child_screen_switch(info, p, std::nullopt), c.normal_screen);
    EXPECT_EQ(child_screen_switch(info, p, 1), c.asked ? "\033[?1049l" : c.normal_screen);
    EXPECT_EQ(child_screen_switch(info, p, 2), c.asked ? "" : c.normal_screen);
  }
  // Without a cursor report in the entry nothing is asked.
  std::map<std::string, std::string> entry = kVt100;
  entry["smcup"] = "\033[?1049h";
  entry["rmcup"] = "\033[?1049l";
  const FakeInfo info(entry);
  EXPECT_FALSE(asks_alternate_screen(info, probe_terminal(info, ProbeEnv{})));
}

// A child may have left its modes on: each goes back without a move of the
// cursor, as the entry says the terminal starts (insert mode off by its rmir
// or ANSI's own, autowrap where it wraps, the character sets of its enacs,
// shifted in).
TEST(TerminalEnding, WhatAChildMayHaveLeftOnGoesBack) {
  const std::string common =
      "\033[m\033[?1003l\033[?1002l\033[?1006l\033[?1000l\033[?9l\033[?1004l\033[?1l\033>"
      "\033[?2004l\033[?12l\033[?25h";
  struct Case {
    const char* term;
    std::map<std::string, std::string> more;  // "am" stands for the flag
    std::string tail;
  };
  const Case cases[] = {
      {"xterm",
       {{"am", ""}, {"rmir", "\033[4l"}, {"smam", "\033[?7h"}},
       "\033[4l\033[?7h\033(B\017"},
      {"screen, tmux",
       {{"am", ""}, {"rmir", "\033[4l"}, {"enacs", "\033(B\033)0"}},
       "\033[4l\033[?7h\033(B\033)0\017"},
      {"no rmir, G1 alone in enacs",
       {{"am", ""}, {"smam", "\033[?7h"}, {"enacs", "\033)0"}},
       "\033[4l\033[?7h\033(B\033)0\017"},
      {"no autowrap", {{"rmir", "\033[4l"}}, "\033[4l\033(B\017"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    std::map<std::string, std::string> entry = kVt100;
    entry["cnorm"] = "\033[?12l\033[?25h";
    entry.insert(c.more.begin(), c.more.end());
    const FakeInfo info(entry);
    const Profile p = probe_terminal(info, ProbeEnv{});
    EXPECT_EQ(child_modes_off(info, p), common + c.tail);
  }
}

// The scrolling region goes back with the cursor saved around it, and
// origin mode off with the cursor put where the terminal reported it.
TEST(TerminalEnding, TheRegionAndOriginModeGoBackWithTheCursorKept) {
  std::map<std::string, std::string> entry = kVt100;
  entry["csr"] = "\033[%i%p1%d;%p2%dr";
  entry["sc"] = "\0337";
  entry["rc"] = "\0338";
  EXPECT_EQ(region_reset(FakeInfo(entry), 30), "\0337\033[1;30r\0338");
  EXPECT_EQ(origin_reset(FakeInfo(entry), 4, 9), "\033[?6l\033[5;10H");
  entry.erase("sc");
  EXPECT_EQ(region_reset(FakeInfo(entry), 30), "");
}

// Padding marks are for tputs only; everything else of the string stays.
TEST(TerminalEnding, PaddingMarksAreDropped) {
  const std::pair<const char*, const char*> cases[] = {
      {"\033[H\033[2J$<50>", "\033[H\033[2J"},
      {"$<5*/>\033[m", "\033[m"},
      {"\033[1;2r$<2>x$<3>", "\033[1;2rx"},
      {"price $5", "price $5"},
      {"$<unclosed", "$<unclosed"},
      {"$", "$"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(strip_padding(in), out) << in;
}

}  // namespace
}  // namespace term
