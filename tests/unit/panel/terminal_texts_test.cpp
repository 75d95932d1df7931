// The program's words for the terminal: why it cannot start, and the notice
// of a terminal too small.
#include "panel/terminal_texts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

using term::TerminalUnavailable;
using Reason = TerminalUnavailable::Reason;

// Each case fills in just the details its reason uses: a type name, a missing capability or an
// errno. The last one also passes "xterm", yet the expected text leaves the name out and ends in
// the system's wording for EMFILE.
TEST(TerminalTexts, WhyTheStartFailed) {
  struct Case {
    TerminalUnavailable why;
    const char* text;
  };
  const Case cases[] = {
      {TerminalUnavailable(Reason::NotATerminal), "meridock: standard input is not a terminal"},
      {TerminalUnavailable(Reason::NoType), "meridock: the TERM environment variable is not set"},
      {TerminalUnavailable(Reason::UnknownType, "no-such-term"),
       "meridock: cannot use the terminal type \"no-such-term\""},
      {TerminalUnavailable(Reason::Unusable, "dumb", "cursor addressing"),
       "meridock: the terminal type \"dumb\" cannot be used: it has no cursor addressing"},
      {TerminalUnavailable(Reason::NoDescriptor, "xterm", {}, EMFILE),
       "meridock: cannot read the terminal type's entry: Too many open files"},
  };
  for (const Case& c : cases) EXPECT_EQ(panel::start_failure_text(c.why), c.text);
}

TEST(TerminalTexts, TheInterruptKeyByName) {
  // A control character is named by the character 64 above it: 3 gives 67, "C", and 28 gives 92,
  // the backslash. DEL is named "?" instead, while 0 and a printable character such as "q" have no
  // Ctrl name and get the general wording.
  const std::pair<unsigned char, const char*> cases[] = {
      {3, "Ctrl-C"},
      {1, "Ctrl-A"},
      {26, "Ctrl-Z"},
      {0, "The interrupt key"},
      // stty names the others too: Ctrl-\ for 28, Ctrl-? for DEL (stty intr '^?').
      {28, "Ctrl-\\"},
      {0x7F, "Ctrl-?"},
      {'q', "The interrupt key"},
  };
  for (const auto& [c, name] : cases)
    EXPECT_EQ(panel::control_name(c), name) << static_cast<int>(c);
}

TEST(TerminalTexts, TheNoticeOfATerminalTooSmall) {
  // The arguments run rows, then columns, but the text names columns first, so 24 and 79 read "79
  // by 24". One missing column is enough to ask for more.
  EXPECT_EQ(panel::too_small_notice(24, 79, 3),
            (std::vector<std::string>{"Please make the terminal at least 80 columns by 24 rows.",
                                      "It is now 79 by 24.", "Ctrl-C ends the program."}));
  EXPECT_EQ(panel::too_small_notice(3, 10, 0)[2], "The interrupt key ends the program.");
  const auto notice = panel::terminal_texts().too_small;
  // Stops the test here if no notice is set, since the next line calls it.
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice(10, 40, 0x7F)[1], "It is now 40 by 10.");
}

}  // namespace
