#include "panel/launch.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <vector>

#include "forms/error.h"
#include "panel/cmdline.h"
#include "term/headless.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/utf8_locale.h"

namespace {

// Runs the launch string the way the panel does: with the terminal handed
// over for the run, the child given the hand-over's signals.
int run_handed_over(const std::string& interpreter, const std::string& launch, char** env) {
  term::HeadlessTerminal terminal;
  const term::HandOver child(terminal);
  return panel::run_interpreter(interpreter, launch, env, child.child_signals());
}

using panel::launch_string;

// Takes the shell quoting away again: single quotes and backslash escapes,
// everything else kept as it stands.
std::string unquote(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\'') {
      std::size_t close = s.find('\'', i + 1);
      if (close == std::string::npos) throw std::runtime_error("unterminated quote");
      out += s.substr(i + 1, close - i - 1);
      i = close;
    } else if (s[i] == '\\' && i + 1 < s.size()) {
      out += s[++i];
    } else {
      out += s[i];
    }
  }
  return out;
}

std::vector<std::string> blank_separated_words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  for (char c : line) {
    if (c != ' ') {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

TEST(CommandInterpreter, FirstExactComspecEntry) {
  struct Case {
    std::vector<const char*> env;
    const char* interpreter;
  } cases[] = {
      {{}, "/bin/sh"},
      {{"PATH=/bin", "COMSPEC=/opt/sh"}, "/opt/sh"},
      {{"COMSPEC=/first", "COMSPEC=/second"}, "/first"},
      {{"comspec=/lower", "Comspec=/mixed"}, "/bin/sh"},
      {{"COMSPECX=/x", "XCOMSPEC=/y", "COMSPEC"}, "/bin/sh"},
      {{"COMSPEC="}, ""},
      {{"COMSPEC==/odd"}, "=/odd"},
  };
  for (const Case& c : cases) {
    std::vector<char*> env;
    for (const char* e : c.env) env.push_back(const_cast<char*>(e));
    env.push_back(nullptr);
    EXPECT_EQ(panel::command_interpreter(env.data()), c.interpreter);
  }
  EXPECT_EQ(panel::command_interpreter(nullptr), "/bin/sh");
}

TEST(LaunchString, QuotesEachWordAndKeepsBlanks) {
  struct Case {
    const char *line, *launch;
  } cases[] = {
      {"", ""},
      {"kormax -iA.KMX ", "'kormax' '-iA.KMX' "},
      {"  a  b", "  'a'  'b'"},
      {"-ia'b", "'-ia'\\''b'"},
      {"''", "''\\'''\\'''"},
      {"-i$(x);`y`>z", "'-i$(x);`y`>z'"},
      {"a\nb\tc", "'a\nb\tc'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(launch_string(c.line), c.launch);
    EXPECT_EQ(unquote(launch_string(c.line)), c.line);
  }
}

// Ranges given whole are one word each, blanks and all; the rest is split.
TEST(LaunchString, WholeRangesAreOneWordEach) {
  struct Case {
    std::string line;
    std::vector<panel::WholeWord> whole;
    const char* launch;
  } cases[] = {
      {"k -ia b -oa c +d", {{2, 7}, {8, 13}}, "'k' '-ia b' '-oa c' '+d'"},
      {"k -i  a  -o  ", {{2, 7}, {9, 12}}, "'k' '-i  a'  '-o ' "},
      {"k -ia'b c", {{2, 9}}, "'k' '-ia'\\''b c'"},
      {"k -i", {{2, 4}}, "'k' '-i'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(launch_string(c.line, c.whole), c.launch) << c.line;
    EXPECT_EQ(unquote(launch_string(c.line, c.whole)), c.line) << c.line;
  }
}

// The launch string of the panel's state, what GO runs and the preview and
// --dry-run show: the input and output options whole, whatever blanks Text3
// holds, leading ones kept; the command line itself is as before.
TEST(LaunchString, TheFileNameReachesTheRendererWhole) {
  struct Case {
    const char* text3;
    const char* line;
    const char* launch;
  } cases[] = {
      {"SCENE.KMX", "kormax -iSCENE.KMX -oSCENE.tga +d3 +ft +w80 +h60 +q0  +s0  +e60  ",
       "'kormax' '-iSCENE.KMX' '-oSCENE.tga' '+d3' '+ft' '+w80' '+h60' '+q0'  '+s0'  '+e60'  "},
      {"my scene.kmx", "kormax -imy scene.kmx -omy scene.tga +d3 +ft +w80 +h60 +q0  +s0  +e60  ",
       "'kormax' '-imy scene.kmx' '-omy scene.tga' '+d3' '+ft' '+w80' '+h60' '+q0'  '+s0'  "
       "'+e60'  "},
      {"  lead.kmx", "kormax -i  lead.kmx -o  lead.tga +d3 +ft +w80 +h60 +q0  +s0  +e60  ",
       "'kormax' '-i  lead.kmx' '-o  lead.tga' '+d3' '+ft' '+w80' '+h60' '+q0'  '+s0'  '+e60'  "},
      {"tail.kmx  ", "kormax -itail.kmx   -otail.k.tga +d3 +ft +w80 +h60 +q0  +s0  +e60  ",
       "'kormax' '-itail.kmx  ' '-otail.k.tga' '+d3' '+ft' '+w80' '+h60' '+q0'  '+s0'  '+e60'  "},
      {"    ", "kormax -i     -o.tga +d3 +ft +w80 +h60 +q0  +s0  +e60  ",
       "'kormax' '-i    ' '-o.tga' '+d3' '+ft' '+w80' '+h60' '+q0'  '+s0'  '+e60'  "},
  };
  for (const Case& c : cases) {
    panel::PanelSnapshot s;
    s.text[panel::kText3] = c.text3;
    s.number[panel::kList1] = -1;
    s.number[panel::kOption2] = s.number[panel::kOption5] = s.number[panel::kOption10] = -1;
    s.number[panel::kCheck1] = 1;
    EXPECT_EQ(panel::render_command_line(kUtf8, s), c.line) << c.text3;
    EXPECT_EQ(panel::render_launch(kUtf8, s), c.launch) << c.text3;
    const panel::GoVerdict v = panel::go_verdict(kUtf8, s);
    EXPECT_EQ(v.line, c.line);
    EXPECT_EQ(v.launch, c.launch);
  }
}

TEST(LaunchString, UnquotingGivesBackAnyLine) {
  std::mt19937 random(12345);
  const std::string alphabet = " '\"\\$`;&|<>()*?~#\n\tab-+.";
  for (int n = 0; n < 2000; ++n) {
    std::string line;
    std::size_t length = random() % 40;
    for (std::size_t i = 0; i < length; ++i)
      line += random() % 4 ? alphabet[random() % alphabet.size()]
                           : static_cast<char>(1 + random() % 255);
    ASSERT_EQ(unquote(launch_string(line)), line) << line;
  }
}

// A temporary folder with a fake renderer on PATH that records its arguments,
// and an empty work folder that the tests run in.
class RealShell : public ::testing::Test {
 protected:
  // The signals these tests send, expecting their default actions in the
  // shell and the handlers they install themselves in this process.
  static constexpr int kSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGUSR1};

  void SetUp() override {
    // Whatever the test runner was started with (a blocked or ignored
    // signal is inherited through exec), the tests start from the defaults.
    sigset_t none;
    sigemptyset(&none);
    ASSERT_EQ(sigprocmask(SIG_SETMASK, &none, &saved_mask_), 0);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
      ASSERT_EQ(sigaction(kSignals[i], &dfl, &saved_actions_[i]), 0);
    // A shell that dies of SIGQUIT leaves no core file among the work files.
    ASSERT_EQ(getrlimit(RLIMIT_CORE, &saved_core_), 0);
    struct rlimit no_core = saved_core_;
    no_core.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core), 0);
    root_ = folder_.path();
    ASSERT_EQ(mkdir((root_ + "/bin").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root_ + "/work").c_str(), 0755), 0);
    std::ofstream(root_ + "/bin/kormax")
        << "#!/bin/sh\nfor a; do printf '%s' \"$a\"; printf '\\000'; done > \"$KORMAX_LOG\"\n";
    ASSERT_EQ(chmod((root_ + "/bin/kormax").c_str(), 0755), 0);
    std::ofstream(root_ + "/work/decoy.kmx") << "x";
    in_.emplace(root_ + "/work");
    env_strings_ = {"PATH=" + root_ + "/bin:/usr/bin:/bin", "KORMAX_LOG=" + log(), "HOME=/tmp"};
    for (std::string& e : env_strings_) env_.push_back(e.data());
    env_.push_back(nullptr);
  }
  void TearDown() override {
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
      sigaction(kSignals[i], &saved_actions_[i], nullptr);
    sigprocmask(SIG_SETMASK, &saved_mask_, nullptr);
    setrlimit(RLIMIT_CORE, &saved_core_);
    in_.reset();
  }

  std::string log() const { return root_ + "/kormax.log"; }
  char** env() { return env_.data(); }

  std::vector<std::string> recorded() const {
    std::ifstream in(log(), std::ios::binary);
    std::vector<std::string> args;
    std::string arg;
    while (std::getline(in, arg, '\0')) args.push_back(arg);
    return args;
  }

  std::set<std::string> work_files() const {
    std::set<std::string> names;
    DIR* d = opendir((root_ + "/work").c_str());
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
    closedir(d);
    return names;
  }

  support::TempDir folder_;
  std::optional<support::InFolder> in_;
  std::string root_;
  std::vector<std::string> env_strings_;
  std::vector<char*> env_;
  sigset_t saved_mask_{};
  struct sigaction saved_actions_[std::size(kSignals)]{};
  struct rlimit saved_core_ {};
};

TEST_F(RealShell, HostileTextsReachTheRendererAsTheirWords) {
  const char* scenes[] = {
      "a'b.kmx",
      "a;touch PWNED;.kmx",
      "$(touch PWNED).kmx",
      "`touch PWNED`.kmx",
      "a>PWNED.kmx",
      "my scene.kmx",
      "a\ntouch PWNED\n.kmx",
      "'$(touch PWNED)'.kmx",
      "a&&touch PWNED|.kmx",
      "*.kmx",
      "~/x\\y\"z.kmx",
      "$HOME#.kmx",
  };
  for (const char* scene : scenes) {
    unlink(log().c_str());
    panel::PanelSnapshot s;
    s.text[panel::kText3] = scene;
    s.number[panel::kList1] = -1;
    s.number[panel::kOption5] = s.number[panel::kOption10] = -1;
    s.number[panel::kCheck8] = 1;
    s.text[panel::kText4] = "1;touch PWNED";
    s.text[panel::kText5] = "$(touch PWNED2)";
    const std::string name = scene;

    EXPECT_EQ(run_handed_over("/bin/sh", panel::render_launch(kUtf8, s), env()), 0);

    // The name whole in the input and output options; the rest word by word.
    std::vector<std::string> words = {"-i" + name, "-o" + name.substr(0, name.size() - 4) + ".tga"};
    for (const std::string& w : blank_separated_words("-d+ft +w80 +h60 +q0  +s1;touch PWNED  "
                                                      "+e$(touch PWNED2) "))
      words.push_back(w);
    EXPECT_EQ(recorded(), words) << scene;
    EXPECT_EQ(work_files(), std::set<std::string>{"decoy.kmx"}) << scene;
  }
}

// The interpreter's status as a shell gives it: its exit status, or 128+N
// when signal N ended it.
TEST_F(RealShell, TheStatusIsTheInterpretersAsAShellGivesIt) {
  const std::pair<const char*, int> cases[] = {
      {"exit 0", 0},
      {"exit 3", 3},
      {"exit 255", 255},
      {"no-such-command", 127},
      {"kill -TERM $$", 128 + SIGTERM},
      {"kill -USR1 $$", 128 + SIGUSR1},
  };
  for (const auto& [launch, status] : cases)
    EXPECT_EQ(run_handed_over("/bin/sh", launch, env()), status) << launch;
}

TEST_F(RealShell, InterpreterThatCannotStartIsIllegal) {
  std::ofstream(root_ + "/plain") << "#!/bin/sh\ntouch STARTED\n";
  chmod((root_ + "/plain").c_str(), 0644);
  std::ofstream(root_ + "/noshebang") << "\177ELF garbage";
  chmod((root_ + "/noshebang").c_str(), 0755);
  for (std::string interpreter : {root_ + "/missing", root_ + "/plain", root_ + "/noshebang",
                                  root_ + "/bin", std::string()}) {
    try {
      run_handed_over(interpreter, "touch STARTED", env());
      ADD_FAILURE() << "started " << interpreter;
    } catch (const forms::RuntimeError& e) {
      EXPECT_STREQ(e.what(), "Illegal function call") << interpreter;
    }
  }
  EXPECT_EQ(work_files(), std::set<std::string>{"decoy.kmx"});
}

int g_signals_seen = 0;
void count_signal(int) {
  ++g_signals_seen;
}

TEST_F(RealShell, PanelIgnoresInterruptsWhileTheChildGetsThem) {
  struct sigaction counting {
  }, before_int, before_quit, after;
  counting.sa_handler = count_signal;
  sigemptyset(&counting.sa_mask);
  ASSERT_EQ(sigaction(SIGINT, &counting, &before_int), 0);
  ASSERT_EQ(sigaction(SIGQUIT, &counting, &before_quit), 0);
  g_signals_seen = 0;

  // The parent survives both signals; the shell dies of its own SIGINT.
  run_handed_over("/bin/sh", "kill -INT $PPID; kill -QUIT $PPID; kill -INT $$; touch SURVIVED",
                  env());
  EXPECT_EQ(g_signals_seen, 0);
  EXPECT_EQ(work_files(), std::set<std::string>{"decoy.kmx"});
  run_handed_over("/bin/sh", "kill -QUIT $$; touch SURVIVED", env());
  EXPECT_EQ(work_files(), std::set<std::string>{"decoy.kmx"});

  ASSERT_EQ(sigaction(SIGINT, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, count_signal);
  ASSERT_EQ(sigaction(SIGQUIT, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, count_signal);
  raise(SIGINT);
  EXPECT_EQ(g_signals_seen, 1);

  sigaction(SIGINT, &before_int, nullptr);
  sigaction(SIGQUIT, &before_quit, nullptr);
}

TEST_F(RealShell, SignalIgnoredBeforeStaysIgnoredForTheChild) {
  struct sigaction ignore {
  }, before, after;
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ASSERT_EQ(sigaction(SIGINT, &ignore, &before), 0);
  run_handed_over("/bin/sh", "kill -INT $$; touch SURVIVED", env());
  ASSERT_EQ(sigaction(SIGINT, &before, &after), 0);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
  EXPECT_EQ(work_files(), (std::set<std::string>{"decoy.kmx", "SURVIVED"}));
}

// The child gets the signal mask the program was started with; with no
// terminal started, that is the mask the test runs with. bash keeps the mask
// it was given, where dash would clear it.
TEST_F(RealShell, ChildStartsWithTheProgramsSignalMask) {
  sigset_t usr1, before;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &usr1, &before), 0);
  run_handed_over("/bin/bash", "grep SigBlk /proc/self/status > MASK", env());
  sigprocmask(SIG_SETMASK, &before, nullptr);
  std::ifstream in(root_ + "/work/MASK");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "SigBlk:\t0000000000000200");  // SIGUSR1 is 10: bit 9
}

}  // namespace
