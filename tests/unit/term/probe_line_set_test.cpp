// What the probe makes of the line set and of the colours: the text that may
// stay in the set, as each entry's acsc allows; a VT100 drawn by the frame
// writer in bold and reverse video; colours named by their 256-colour index.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "term/probe.h"

namespace term {
namespace {

TEST(ProbeLineSet, TextStaysInTheSetOnlyWhereTheSetShowsItAsItself) {
  struct Case {
    const char* entry;
    std::string acsc;
    std::string kept, left;  // characters the set shows as themselves, and not
  };
  const Case cases[] = {
      {"xterm", "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~",
       " ()*AZ9[^=", "0+,-._`aqx~"},
      {"tmux", "++,,--..00``aaffgghhiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~", " ()*AZ9",
       "0+,-._q"},
      // rxvt draws its arrows and block for capitals in the set.
      {"rxvt", "+C,D-A.B0E``aaffgghFiGjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~", " ()HZ9",
       "ABCDEFG0q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const std::array<bool, 128> keeps = line_set_keeps(c.acsc);
    for (char ch : c.kept) EXPECT_TRUE(keeps[static_cast<unsigned char>(ch)]) << ch;
    for (char ch : c.left) EXPECT_FALSE(keeps[static_cast<unsigned char>(ch)]) << ch;
  }
}

// The VT100's own entry, less what the probe does not read.
class Vt100Info final : public TermInfo {
 public:
  std::string str(const char* name) const override {
    static const std::map<std::string, std::string> kStrings = {
        {"cup", "\033[%i%p1%d;%p2%dH"},
        {"clear", "\033[H\033[J"},
        {"ed", "\033[J"},
        {"el", "\033[K"},
        {"sgr0", "\033[m\017"},
        {"bold", "\033[1m"},
        {"rev", "\033[7m"},
        {"smacs", "\016"},
        {"rmacs", "\017"},
        {"enacs", "\033(B\033)0"},
        {"acsc", "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~"}};
    const auto it = kStrings.find(name);
    return it == kStrings.end() ? std::string() : it->second;
  }
  int num(const char*) const override { return -1; }
  bool flag(const char* name) const override {
    const std::string n(name);
    return n == "am" || n == "xenl";
  }
  std::string param(const char* name, int a, int b) const override {
    if (std::string(name) != "cup") return {};
    return "\033[" + std::to_string(a + 1) + ";" + std::to_string(b + 1) + "H";
  }
};

// The VT100's entry with rxvt-unicode's 256 colours, each named by its index.
class IndexedInfo final : public TermInfo {
 public:
  std::string str(const char* name) const override {
    const std::string n(name);
    if (n == "setaf") return "\033[38;5;%p1%dm";
    if (n == "setab") return "\033[48;5;%p1%dm";
    return vt100_.str(name);
  }
  int num(const char* name) const override {
    const std::string n(name);
    return n == "colors" ? 256 : n == "pairs" ? 32767 : -1;
  }
  bool flag(const char* name) const override { return vt100_.flag(name); }
  std::string param(const char* name, int a, int b) const override {
    const std::string n(name);
    if (n == "setaf") return "\033[38;5;" + std::to_string(a) + "m";
    if (n == "setab") return "\033[48;5;" + std::to_string(a) + "m";
    return vt100_.param(name, a, b);
  }

 private:
  Vt100Info vt100_;
};

// The first eight by ECMA-48's own SGR, the bright ones as the entry says.
TEST(ProbeLineSet, ColoursNamedByIndexGoOutShortWhereTheStandardHasThem) {
  const Profile p = probe_terminal(IndexedInfo(), ProbeEnv{});
  ASSERT_TRUE(p.writer.has_value());
  EXPECT_EQ(p.writer->bg[1], "44");  // DOS blue, ANSI 4
  EXPECT_EQ(p.writer->fg[0], "30");
  EXPECT_EQ(p.writer->fg[15], "38;5;15");
  EXPECT_EQ(p.writer->bg[12], "48;5;9");  // DOS light red, ANSI 9
}

TEST(ProbeLineSet, AVt100IsDrawnByTheFrameWriterInBoldAndReverseVideo) {
  const Vt100Info info;
  ProbeEnv env;
  const Profile p = probe_terminal(info, env);
  ASSERT_TRUE(p.writer.has_value());
  EXPECT_TRUE(p.line_set);
  EXPECT_EQ(p.writer->bold_on, "1");
  EXPECT_EQ(p.writer->reverse_on, "7");
  EXPECT_EQ(p.writer->fg[15], "");
  EXPECT_TRUE(p.writer->fg_bold[15]);  // DOS white
  EXPECT_FALSE(p.writer->fg_bold[7]);
  EXPECT_TRUE(p.writer->bg_reverse[1]);  // DOS blue
  EXPECT_FALSE(p.writer->bg_reverse[7]);
  EXPECT_TRUE(p.writer->line_set_keeps['A']);
  EXPECT_FALSE(p.writer->line_set_keeps['q']);
  // NO_COLOR leaves the drawing to ncurses.
  env.no_color = true;
  EXPECT_FALSE(probe_terminal(info, env).writer.has_value());
}

}  // namespace
}  // namespace term
