// What arrives with awkward timing: a key whose bytes come slowly over a
// link, and signals that come in quick pairs around a stop.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "panel_driver.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The bytes of a Left arrow with `gap_ms` between them; returns the longest
// gap there really was.
int slow_left_arrow(PtySession& s, int gap_ms) {
  int longest = 0;
  Clock::time_point last{};
  for (const char* b : {"\x1b", "[", "D"}) {
    if (last != Clock::time_point{}) {
      std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms));
      const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last);
      longest = std::max(longest, static_cast<int>(gap.count()));
    }
    s.send(b);
    last = Clock::now();
  }
  return longest;
}

// ESCDELAY is the wait for the rest of an escape sequence, as in ncurses
// programs: with 50 ms a Left arrow whose bytes come 15 ms apart is a Left
// arrow; by default (10 ms) it is an Escape and then "[D" typed.
TEST(SlowLink, ESCDELAYGivesTheRestOfAnArrowKeyTimeToArrive) {
  struct Case {
    const char* escdelay;
    const char* text1;  // after "ab", the arrow and "X"
  };
  const Case cases[] = {
      {"50", "aXbc:\\kormax"},
      {nullptr, "ab[DXc:\\kormax"},
      {"junk", "ab[DXc:\\kormax"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escdelay ? c.escdelay : "unset");
    // A machine too busy to keep the gaps under the delay makes the try
    // void, not failed.
    bool tried = false;
    for (int attempt = 0; attempt < 5 && !tried; ++attempt) {
      PanelRun p;
      std::map<std::string, std::optional<std::string>> env;
      if (c.escdelay) env["ESCDELAY"] = c.escdelay;
      ASSERT_TRUE(p.start(env)) << p.pty->dump();
      p.type("ab");
      ASSERT_TRUE(p.pty->wait_for_text(4, "abc:\\kormax", 2000)) << p.pty->dump();
      const int longest = slow_left_arrow(*p.pty, 15);
      if (c.escdelay && std::string(c.escdelay) == "50" && longest >= 45) continue;
      tried = true;
      p.pty->send("X");
      EXPECT_TRUE(p.pty->wait_for_text(4, c.text1, 2000)) << p.pty->dump();
      EXPECT_EQ(p.pty->text(4, 7, static_cast<int>(std::string(c.text1).size())), c.text1)
          << p.pty->dump();
    }
    EXPECT_TRUE(tried) << "the gaps never came under the delay";
  }
}

}  // namespace
}  // namespace e2e
