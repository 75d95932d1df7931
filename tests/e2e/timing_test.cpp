// What arrives with awkward timing: a key whose bytes come slowly over a
// link, and signals that come in quick pairs around a stop.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/panel_driver.h"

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

// What /proc says of a process: its state letter ('T' stopped), its parent,
// its process group and the terminal's foreground group.
struct ProcState {
  char state = '?';
  pid_t parent = -1, group = -1, foreground = -2;
  bool in_front() const { return group == foreground; }
};

// The first line of a file, or "" when it cannot be read.
std::string read_line(const std::string& path) {
  std::ifstream f(path);
  std::string line;
  std::getline(f, line);
  return line;
}

ProcState proc_state(pid_t pid) {
  const std::string line = read_line("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = line.rfind(')');
  ProcState st;
  if (close == std::string::npos) return st;
  std::istringstream rest(line.substr(close + 1));
  int session = 0, tty = 0;
  rest >> st.state >> st.parent >> st.group >> session >> tty >> st.foreground;
  return st;
}

// How often the process has left the processor: a stopped process that has
// not run since has the same count.
long context_switches(pid_t pid) {
  return proc_status_number(pid, "voluntary_ctxt_switches") +
         proc_status_number(pid, "nonvoluntary_ctxt_switches");
}

// The panel that the shell started.
pid_t child_of(pid_t shell) {
  pid_t found = -1;
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d)) {
      const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
      if (pid > 0 && proc_state(pid).parent == shell) found = pid;
    }
    closedir(d);
  }
  return found;
}

// Signals sent one right after the other, the last a stop request. A
// SIGSTOP among them stops the panel where it stands, on its screen, and
// hands the terminal to the shell, so that the panel may be stopped on its
// way out by the shell's terminal.
struct Storm {
  const char* name;
  std::vector<int> signals;
  bool sigstop = false;
};

void PrintTo(const Storm& s, std::ostream* os) {
  *os << s.name;
}

// The panel started from an interactive shell, with what both stop tests do
// to it: see whether it is stopped, bring it back with fg, and type a key
// into Text1 and take it out again.
struct PanelUnderShell {
  TempDir dir;
  TempDir side;  // beside the panel's folder: what the shell tells the test
  PtySession s{options()};
  pid_t panel = -1;
  int fgs = 0;  // how many fg commands were typed
  bool wchan_named = false;

  // Before each prompt the shell writes down the command it ran last.
  LaunchOptions options() const {
    LaunchOptions o = shell_options(dir);
    o.env["PROMPT_COMMAND"] = "history 1 >>'" + side.file("done") + "'";
    return o;
  }
  bool shell_done(const std::string& command) const {
    return side.read("done").value_or("").find("  " + command + "\n") != std::string::npos;
  }

  // Started and drawn; false (with the reason recorded) where it is not.
  bool start() {
    if (!start_panel_from_shell(s) || !s.wait_quiet(60)) return false;
    panel = child_of(s.pid());
    // The shell sleeps in its wait for the panel: a kernel that names where
    // a process sleeps names that.
    const std::string shell_sleeps = read_line("/proc/" + std::to_string(s.pid()) + "/wchan");
    wchan_named = !shell_sleeps.empty() && shell_sleeps != "0";
    return panel > 0;
  }
  bool stopped() const { return proc_state(panel).state == 'T'; }
  // Stopped and off the processor: the kernel has told the shell.
  bool asleep_in_stop() const {
    return stopped() && (!wchan_named || read_line("/proc/" + std::to_string(panel) + "/wchan") ==
                                             "do_signal_stop");
  }
  bool up() {
    return !stopped() && proc_state(panel).in_front() && s.alt_screen() &&
           s.text(0, 29, 21) == kTitle;
  }
  std::string state() const {
    const ProcState st = proc_state(panel);
    return std::string("state ") + st.state + (st.in_front() ? "" : " behind");
  }
  // Text1 is read where it starts: a match anywhere on the row would take
  // "xc:\kormax\include" for the text after the Backspace, and a stop that
  // came next would find that key still unread.
  bool text1_starts(const std::string& t) { return s.text(4, 7, static_cast<int>(t.size())) == t; }

  // bash can run a fg on a job table that has not yet taken in the job's
  // last stop: it saw the continue, and the stop's SIGCHLD came while it was
  // printing the notice of the stop before. It then sends no SIGCONT, its
  // wait finds the job stopped, and its prompt comes back. Only then is fg
  // typed again: a panel that ran and stopped once more has left the
  // processor in between, and the test fails.
  void fg() {
    for (int tries = 0;; ++tries) {
      ASSERT_TRUE(s.wait_until([&] { return asleep_in_stop(); }, 3000)) << state() << "\n"
                                                                        << s.dump();
      const long ran = context_switches(panel);
      const std::string command = "fg # " + std::to_string(++fgs);
      s.send(command + "\r");
      bool not_continued = false;
      ASSERT_TRUE(s.wait_until(
          [&] {
            not_continued = stopped() && context_switches(panel) == ran && shell_done(command);
            return not_continued || up();
          },
          3000))
          << state() << "\n"
          << s.dump();
      if (!not_continued) break;
      ASSERT_LT(tries, 3) << "the shell never continued the panel\n" << s.dump();
    }
    // Its drawing after fg is done before a key goes.
    ASSERT_TRUE(s.wait_quiet(60));
  }
  void type_and_erase() {
    s.send("x");
    ASSERT_TRUE(s.wait_until([&] { return text1_starts("xc:\\kormax"); }, 3000))
        << "the key was not taken; " << state() << "\n"
        << s.dump();
    s.send("\x7f");
    ASSERT_TRUE(s.wait_until([&] { return text1_starts("c:\\kormax\\include"); }, 3000))
        << s.dump();
  }
};

class StopRequest : public ::testing::TestWithParam<Storm> {};

// A stop request is acted on at once and exactly once, whatever comes just
// before it: the panel leaves the screen and stops without waiting for a
// key, and after fg it stays up and takes the next key. The gaps between the
// signals run from 0 to 3 ms, over a bounded number of rounds and time.
TEST_P(StopRequest, IsActedOnAtOnceAndExactlyOnce) {
  const Storm& storm = GetParam();
  PanelUnderShell p;
  ASSERT_TRUE(p.start()) << p.s.dump();
  const auto until = Clock::now() + std::chrono::seconds(20);
  for (int round = 0; round < 200 && Clock::now() < until; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Most gaps fall while the panel is still at work on the signal before.
    const auto gap =
        std::chrono::microseconds(round % 3 == 2 ? round * 997 % 3001 : round * 3 % 600);
    for (std::size_t i = 0; i < storm.signals.size(); ++i) {
      if (i > 0) {
        const auto from = Clock::now();
        while (Clock::now() - from < gap) {
        }
      }
      ASSERT_EQ(kill(p.panel, storm.signals[i]), 0);
    }
    ASSERT_TRUE(
        p.s.wait_until([&] { return p.stopped() && (storm.sigstop || !p.s.alt_screen()); }, 3000))
        << "the stop waited; " << p.state() << "\n"
        << p.s.dump();
    ASSERT_NO_FATAL_FAILURE(p.fg());
    ASSERT_NO_FATAL_FAILURE(p.type_and_erase());
    ASSERT_FALSE(p.stopped());
  }
  exit_to_shell_with_status_0(p.s);
}

// A stop request taken up in the background (stopped with SIGSTOP, the
// shell has taken the terminal and set modes of its own, then continued)
// comes back after fg in the panel's own modes, not the shell's: in line
// mode the next key would wait for a newline, echoed over the screen.
TEST(StopRequestBehind, ComesBackInThePanelsModes) {
  PanelUnderShell p;
  ASSERT_TRUE(p.start()) << p.s.dump();
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(kill(p.panel, SIGSTOP), 0);
    ASSERT_TRUE(
        p.s.wait_until([&] { return p.stopped() && !proc_state(p.panel).in_front(); }, 3000))
        << p.s.dump();
    // Line mode with echo, as a shell leaves the terminal between prompts.
    std::optional<termios> line = p.s.modes();
    ASSERT_TRUE(line.has_value());
    line->c_lflag |= ICANON | ECHO | ISIG;
    line->c_iflag |= ICRNL;
    ASSERT_TRUE(p.s.set_modes(*line));
    // Both come before the panel runs again: it leaves from behind.
    ASSERT_EQ(kill(p.panel, SIGCONT), 0);
    ASSERT_EQ(kill(p.panel, SIGTSTP), 0);
    ASSERT_TRUE(p.s.wait_until([&] { return p.stopped(); }, 3000)) << p.s.dump();
    ASSERT_NO_FATAL_FAILURE(p.fg());
    const std::optional<termios> now = p.s.modes();
    ASSERT_TRUE(now.has_value());
    EXPECT_EQ(now->c_lflag & (ICANON | ECHO | ISIG), 0u);
    ASSERT_NO_FATAL_FAILURE(p.type_and_erase());
  }
  exit_to_shell_with_status_0(p.s);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, StopRequest,
    ::testing::Values(Storm{"CONT_TSTP", {SIGCONT, SIGTSTP}},
                      Storm{"WINCH_TSTP", {SIGWINCH, SIGTSTP}},
                      Storm{"TSTP_TSTP", {SIGTSTP, SIGTSTP}},
                      Storm{"STOP_CONT_TSTP", {SIGSTOP, SIGCONT, SIGTSTP}, true}),
    [](const ::testing::TestParamInfo<Storm>& param_info) {
      return std::string(param_info.param.name);
    });

}  // namespace
}  // namespace e2e
