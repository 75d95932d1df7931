// The probe's cell addresses: the usual cup string is known to give the
// ECMA-48 form for every cell without filling it in 2,000 times at start-up;
// any other string is still filled in and checked for every cell.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "term/probe.h"

namespace term {
namespace {

// A 256-colour entry whose cup is `cup`, filled in as terminfo would for the
// two forms used here; it counts the fill-ins of cup.
class CountingInfo final : public TermInfo {
 public:
  explicit CountingInfo(std::string cup) : cup_(std::move(cup)) {}
  std::string str(const char* name) const override {
    const std::string n(name);
    if (n == "cup") return cup_;
    static const std::map<std::string, std::string> kStrings = {{"clear", "\033[H\033[2J"},
                                                                {"sgr0", "\033[m"},
                                                                {"el", "\033[K"},
                                                                {"setaf", "\033[38;5;%p1%dm"},
                                                                {"setab", "\033[48;5;%p1%dm"}};
    const auto it = kStrings.find(n);
    return it == kStrings.end() ? std::string() : it->second;
  }
  int num(const char* name) const override {
    const std::string n(name);
    return n == "colors" ? 256 : n == "pairs" ? 65536 : -1;
  }
  bool flag(const char* name) const override {
    const std::string n(name);
    return n == "am" || n == "xenl";
  }
  std::string param(const char* name, int a, int b) const override {
    const std::string n(name);
    if (n == "setaf") return "\033[38;5;" + std::to_string(a) + "m";
    if (n == "setab") return "\033[48;5;" + std::to_string(a) + "m";
    if (n != "cup") return {};
    ++cup_fill_ins;
    const char end = cup_.back();  // H, or f for the other form of the same move
    return "\033[" + std::to_string(a + 1) + ";" + std::to_string(b + 1) + end;
  }
  mutable int cup_fill_ins = 0;

 private:
  std::string cup_;
};

TEST(ProbeCellAddress, TheUsualEntryIsKnownAndAnyOtherIsCheckedCellByCell) {
  struct Case {
    const char* cup;
    int fill_ins_at_start;  // while the terminal is probed
    std::string first_column, elsewhere;
  };
  const Case cases[] = {
      {"\033[%i%p1%d;%p2%dH", 0, "\033[5H", "\033[5;8H"},
      {"\033[%i%p1%d;%p2%df", 25 * 80, "\033[5;1f", "\033[5;8f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cup);
    const CountingInfo info(c.cup);
    const Profile p = probe_terminal(info, ProbeEnv{});
    ASSERT_TRUE(p.writer.has_value());
    EXPECT_EQ(info.cup_fill_ins, c.fill_ins_at_start);
    EXPECT_EQ(p.writer->cup(4, 0), c.first_column);
    EXPECT_EQ(p.writer->cup(4, 7), c.elsewhere);
  }
}

}  // namespace
}  // namespace term
