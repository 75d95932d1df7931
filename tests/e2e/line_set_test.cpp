// Line characters: one byte each through the terminal's line-drawing set
// where the terminal draws it in a UTF-8 locale, three bytes of UTF-8 where
// it does not. The multiplexers are asked themselves: tmux and GNU screen run
// here as real programs, with a real client attached to the pseudo-terminal
// (tests/e2e/mux_harness.h), and what their pane shows is read back from it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/mux_harness.h"
#include "tests/support/panel_driver.h"

namespace e2e {
namespace {

const std::string kBoxUtf8 = "┌─┐│└┘▒";     // the panel's box and shade characters
const std::string kBoxLetters = "lqkxmja";  // the same in the line set, in the same order
const std::string kHorizontalUtf8 = "─";

bool has(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

struct SetCase {
  const char* term;
  const char* lang;
  const char* no_utf8_acs;  // NCURSES_NO_UTF8_ACS, nullptr unset
  const char* shift_in;     // what enters the line set; nullptr: lines go as UTF-8
};

void PrintTo(const SetCase& c, std::ostream* os) {
  *os << c.term << " " << c.lang
      << " NCURSES_NO_UTF8_ACS=" << (c.no_utf8_acs ? c.no_utf8_acs : "-");
}

class LineSetChoice : public ::testing::TestWithParam<SetCase> {};

// The first frame's bytes: the line set entered and no line character as
// UTF-8, or the other way round; the box drawn right either way.
TEST_P(LineSetChoice, TheFirstFrameUsesTheLineSetOnlyWhereTheTerminalDrawsIt) {
  const SetCase& c = GetParam();
  PanelRun p;
  ASSERT_TRUE(p.start({{"TERM", c.term},
                       {"LANG", c.lang},
                       {"NCURSES_NO_UTF8_ACS",
                        c.no_utf8_acs ? std::optional<std::string>(c.no_utf8_acs) : std::nullopt}}))
      << p.pty->dump();
  const std::string& out = p.pty->output();
  if (c.shift_in) {
    EXPECT_TRUE(has(out, c.shift_in));
    EXPECT_FALSE(has(out, kHorizontalUtf8));
  } else {
    EXPECT_TRUE(has(out, kHorizontalUtf8));
    EXPECT_FALSE(has(out, "\016"));
    EXPECT_FALSE(has(out, "\033(0"));
  }
  // The frame's top-left corner and the line after it.
  EXPECT_EQ(p.pty->text(0, 0, 3), "┌──") << p.pty->dump();
}

INSTANTIATE_TEST_SUITE_P(
    Types, LineSetChoice,
    ::testing::Values(SetCase{"xterm-256color", "C.UTF-8", nullptr, "\033(0"},
                      SetCase{"tmux-256color", "C.UTF-8", nullptr, "\016"},
                      SetCase{"screen-256color", "C.UTF-8", nullptr, "\016"},
                      SetCase{"screen", "C.UTF-8", nullptr, "\016"},
                      // No colours, and nothing that says UTF-8
                      // loses the line set.
                      SetCase{"vt100", "C.UTF-8", nullptr, "\016"},
                      SetCase{"rxvt-unicode-256color", "C.UTF-8", nullptr, "\033(0"},
                      // The console in UTF-8 ignores the shifts.
                      SetCase{"linux", "C.UTF-8", nullptr, nullptr},
                      SetCase{"linux", "C", nullptr, "\016"},
                      // The user's word goes either way.
                      SetCase{"tmux-256color", "C.UTF-8", "1", nullptr},
                      SetCase{"xterm-256color", "C.UTF-8", "1", nullptr},
                      SetCase{"linux", "C.UTF-8", "0", "\016"}),
    [](const ::testing::TestParamInfo<SetCase>& param_info) {
      std::string name = std::string(param_info.param.term) + "_" + param_info.param.lang + "_" +
                         (param_info.param.no_utf8_acs ? param_info.param.no_utf8_acs : "unset");
      for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// A multiplexer with a client attached to the pseudo-terminal, running one
// command in its only pane, its folder "pane"; what the pane shows is read
// from the client's terminal.
struct Multiplexer {
  const char* name;
  Mux mux;
  const char* term;  // the type it gives its pane
};

const Multiplexer kMultiplexers[] = {
    {"tmux", Mux::Tmux, kTmuxTerm},
    {"screen", Mux::Screen, kScreenTerm},
};

void PrintTo(const Multiplexer* m, std::ostream* os) {
  *os << m->name;
}

class InMultiplexer : public ::testing::TestWithParam<const Multiplexer*> {
 protected:
  TempDir dir;
  std::unique_ptr<MuxSession> mux;
  PtySession* pty = nullptr;

  void run(const std::string& command) {
    MuxOptions o;
    o.mux = GetParam()->mux;
    o.attached = true;
    o.rows = 25;
    o.cols = 80;
    o.dir = dir.path();
    mkdir(dir.file("pane").c_str(), 0755);  // the panel lists the files of its folder
    o.cwd = dir.file("pane");
    mux = std::make_unique<MuxSession>(o, std::vector<std::string>{"/bin/sh", "-c", command});
    pty = &mux->terminal();
  }
};

// The box characters drawn both ways, the line set by the pane type's own
// terminfo strings: the pane shows the same characters on both lines.
TEST_P(InMultiplexer, ThePaneDrawsTheLineSetAsItDrawsUtf8) {
  dir.write("draw.sh",
            "printf 'U:" + kBoxUtf8 +
                "\\n'\n"
                "tput enacs; printf 'A:'; tput smacs; printf '" +
                kBoxLetters +
                "'; tput rmacs; printf '\\nend\\n'\n"
                "echo $TERM; exec sleep 60\n",
            true);
  run("sh " + dir.file("draw.sh"));
  ASSERT_TRUE(pty->wait_for_text(-1, GetParam()->term, 10000)) << pty->dump();
  const auto u = pty->find_text("U:"), a = pty->find_text("A:");
  ASSERT_TRUE(u && a) << pty->dump();
  EXPECT_EQ(pty->text(u->row, 2, 7), "┌─┐│└┘▒") << pty->dump();
  EXPECT_EQ(pty->text(a->row, 2, 7), "┌─┐│└┘▒") << pty->dump();
}

// The panel in the pane, drawing its lines through the line set: the pane
// shows every cell the panel shows on the 256-colour xterm.
TEST_P(InMultiplexer, ThePanelInThePaneShowsWhatItShowsOnXterm) {
  PanelRun ref;
  ASSERT_TRUE(ref.start()) << ref.pty->dump();
  const std::string want = ref.pty->screen_text();
  run(std::string("exec ") + MERIDOCK_BIN);
  ASSERT_TRUE(pty->wait_for_text(0, kTitle, 10000)) << pty->dump();
  ASSERT_TRUE(pty->wait_until([&] { return pty->screen_text() == want; }, 5000))
      << "want:\n"
      << want << "\nshows:\n"
      << pty->dump();
}

INSTANTIATE_TEST_SUITE_P(Real, InMultiplexer,
                         ::testing::Values(&kMultiplexers[0], &kMultiplexers[1]),
                         [](const ::testing::TestParamInfo<const Multiplexer*>& param_info) {
                           return std::string(param_info.param->name);
                         });

}  // namespace
}  // namespace e2e
