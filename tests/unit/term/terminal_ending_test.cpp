// How the capability probe judges a terminal for the ways out of the program:
// refused without cursor addressing, the clear that stands in for a missing
// alternate screen, and the bytes a signal handler sends to put it back.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "term/probe.h"

namespace term {
namespace {

// A terminfo entry of strings; cup and csr take their parameters as ANSI does.
class FakeInfo final : public TermInfo {
 public:
  explicit FakeInfo(std::map<std::string, std::string> strings) : strings_(std::move(strings)) {}
  std::string str(const char* name) const override {
    auto it = strings_.find(name);
    return it == strings_.end() ? std::string() : it->second;
  }
  int num(const char*) const override { return -1; }
  bool flag(const char*) const override { return false; }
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
    EXPECT_EQ(reset_move(info, p, 25), c.clear);
    EXPECT_EQ(reset_move(info, p, 0), c.clear);
  }
}

// With one, a signal's reset leaves it and moves to the bottom line first, so
// that the shell's prompt follows what was on the main screen.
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
  EXPECT_EQ(p.reset_head, "\030\033(B\033[m");
  EXPECT_EQ(p.reset_tail,
            "\033[?2004l\033[?1006l\033[?1000l\033[?1l\033>\033[?12l\033[?25h\033[?1049l");
  EXPECT_EQ(reset_move(info, p, 25), "\r\033[25;1H");
  EXPECT_EQ(reset_move(info, p, 60), "\r\033[60;1H");
  EXPECT_EQ(reset_move(info, p, 0), "\r\033[1;1H");
}

// A child that had the terminal last may have left its modes on: each goes
// back, and an alternate screen it left up is left by a switch that moves no
// cursor, so the shell goes on after the child's output. The entries' rmcup
// strings are those of the terminal types named.
TEST(TerminalEnding, WhatAChildMayHaveLeftOnGoesBack) {
  struct Case {
    const char* term;
    const char* rmcup;  // nullptr: no alternate screen
    std::string normal_screen;
  };
  const Case cases[] = {
      {"xterm-256color, xterm", "\033[?1049l\033[23;0;0t", "\033[?1047l"},
      {"tmux-256color, screen-256color", "\033[?1049l", "\033[?1047l"},
      {"rxvt-unicode", "\033[r\033[?1049l", "\033[?1047l"},
      {"xterm-r6", "\033[2J\033[?47l\0338", "\033[?47l"},
      {"an unknown switch", "\033[?7h\033[2J", ""},
      {"linux, vt100", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    std::map<std::string, std::string> entry = kVt100;
    entry["cnorm"] = "\033[?12l\033[?25h";
    if (c.rmcup) {
      entry["smcup"] = "\033[?1049h";
      entry["rmcup"] = c.rmcup;
    }
    const FakeInfo info(entry);
    const Profile p = probe_terminal(info, ProbeEnv{});
    EXPECT_EQ(normal_screen_switch(info, p), c.normal_screen);
    EXPECT_EQ(child_modes_off(info, p),
              "\033[m\033[?1003l\033[?1002l\033[?1006l\033[?1000l\033[?9l\033[?1004l\033[?1l\033>"
              "\033[?2004l\033[?12l\033[?25h" +
                  c.normal_screen);
  }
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
