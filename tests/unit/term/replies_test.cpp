// The terminal's answers after a child, told apart from what the user typed.
#include "term/replies.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace term {
namespace {

// Feeds fixed strings to parse_replies and a live pipe to read_replies, and checks how each splits
// the bytes into a mode 1049 answer, a cursor position and leftover keys. The table covers the
// splitting alone; the pipe test adds timing, first with a report cut in two, then with none at
// all. In both, bytes not taken as an answer come back unchanged and in order.
TEST(Replies, AnswersAreToldFromKeys) {
  using Cursor = std::optional<std::pair<int, int>>;
  struct Case {
    const char* what;
    std::string bytes;
    // An answer of 0 leaves this empty, just as no answer does.
    std::optional<int> alternate;
    // Counted from zero, while the report counts from one: 12;5R gives 11 and 4.
    Cursor cursor;
    std::string keys;
  };
  const Case cases[] = {
      {"set, then the cursor", "\033[?1049;1$y\033[12;5R", 1, std::make_pair(11, 4), ""},
      {"reset", "\033[?1049;2$y\033[1;1R", 2, std::make_pair(0, 0), ""},
      {"a mode the terminal does not know", "\033[?1049;0$y\033[3;3R", std::nullopt,
       std::make_pair(2, 2), ""},
      {"keys around and between", "ab\033[?1049;1$yc\033[2;2Rd", 1, std::make_pair(1, 1), "abcd"},
      {"an arrow key first", "\033[A\033[5;1R", std::nullopt, std::make_pair(4, 0), "\033[A"},
      {"another mode's answer is no answer", "\033[?25;1$y", std::nullopt, std::nullopt,
       "\033[?25;1$y"},
      {"a report cut off", "x\033[5;", std::nullopt, std::nullopt, "x\033[5;"},
      {"no row", "\033[0;3R", std::nullopt, std::nullopt, "\033[0;3R"},
      {"digits past any screen", "\033[1234567;1R", std::nullopt, std::nullopt, "\033[1234567;1R"},
      {"nothing", "", std::nullopt, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Replies r = parse_replies(c.bytes);
    EXPECT_EQ(r.alternate_screen, c.alternate);
    EXPECT_EQ(r.cursor, c.cursor);
    EXPECT_EQ(r.keys, c.keys);
  }
}

// The reading ends with the cursor's report, whenever its pieces come, or
// at the deadline with what came.
TEST(Replies, ReadingWaitsForTheCursorReportUntilTheDeadline) {
  using Clock = std::chrono::steady_clock;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::thread writer([&] {
    // These 15 bytes stop inside the cursor report, after its row 7.
    ASSERT_EQ(write(fds[1], "k\033[?1049;1$y\033[7", 15), 15);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(write(fds[1], ";9R", 3), 3);
  });
  const Replies r = read_replies(fds[0], 5000);
  writer.join();
  EXPECT_EQ(r.alternate_screen, 1);
  EXPECT_EQ(r.cursor, std::make_pair(6, 8));
  EXPECT_EQ(r.keys, "k");

  // The write end is still open, so only the deadline can end this read, not an end of input.
  ASSERT_EQ(write(fds[1], "typed", 5), 5);
  const auto start = Clock::now();
  const Replies none = read_replies(fds[0], 200);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(150));
  EXPECT_FALSE(none.cursor.has_value());
  EXPECT_EQ(none.keys, "typed");
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace term
