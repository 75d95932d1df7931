// What the backend settles before it touches the terminal.
#include "term/startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace term {

using cells::TextLocale;
namespace {

TEST(Startup, WhatStopsTheStart) {
  using Reason = TerminalUnavailable::Reason;
  EXPECT_EQ(start_problem(false, "xterm"), Reason::NotATerminal);
  EXPECT_EQ(start_problem(false, nullptr), Reason::NotATerminal);
  EXPECT_EQ(start_problem(true, nullptr), Reason::NoType);
  EXPECT_EQ(start_problem(true, ""), Reason::NoType);
  EXPECT_EQ(start_problem(true, "xterm"), std::nullopt);
}

// Sets a variable for the life of the guard, or unsets it, and puts the old
// value back afterwards.
class EnvGuard {
 public:
  EnvGuard(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvGuard() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Startup, TheEnvironmentCountsWhereSetAndNotEmpty) {
  struct Case {
    const char *no_color, *no_acs;
    bool want_no_color;
    int want_no_acs;  // -1 unset, 0 the line set trusted, 1 not
  };
  const Case cases[] = {
      {nullptr, nullptr, false, -1}, {"", "", false, -1},        {"1", nullptr, true, -1},
      {"0", "1", true, 1},           {nullptr, "yes", false, 1}, {nullptr, "0", false, 0},
  };
  for (const Case& c : cases) {
    EnvGuard colour("NO_COLOR", c.no_color), acs("NCURSES_NO_UTF8_ACS", c.no_acs);
    for (bool utf8 : {true, false}) {
      const ProbeEnv env = probe_env(utf8 ? TextLocale() : TextLocale::single_byte({}));
      EXPECT_EQ(env.locale.is_utf8(), utf8);
      EXPECT_EQ(env.no_color, c.want_no_color) << (c.no_color ? c.no_color : "(unset)");
      EXPECT_EQ(env.no_utf8_acs, c.want_no_acs) << (c.no_acs ? c.no_acs : "(unset)");
    }
  }
}

}  // namespace
}  // namespace term
