// The program's own command line: --help and --version with no terminal at
// all, a wrong argument, output that cannot be written, and --dry-run, whose
// GO prints the launch string instead of running it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

#include "tests/support/panel_driver.h"

namespace e2e {
namespace {

constexpr const char* kUsage =
    "usage: meridock [--dry-run] [--stay] [--print] [--scene FILE] [--help]\n"
    "                [--version]\n";

struct Finished {
  int status = -1;  // as a shell reports it
  std::string out, err;
};

enum class Out { Captured, DevFull, Closed };

// Runs the program in a session of its own, so with no controlling terminal,
// standard input from /dev/null; in `cwd` where given, with `env` on top of
// this process's environment. `program` is the command before the
// arguments.
Finished run_detached(const std::vector<std::string>& args, Out to = Out::Captured,
                      const std::string& cwd = "",
                      const std::map<std::string, std::optional<std::string>>& env = {},
                      const std::vector<std::string>& program = {MERIDOCK_BIN}) {
  TempDir dir;
  const std::string out_file = to == Out::Captured ? dir.file("out") : "/dev/full";
  const std::string err_file = dir.file("err");
  std::vector<std::string> argv_strings = program;
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_strings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_strings = environment_with(env);
  std::vector<char*> envp;
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    if (to == Out::Closed) {
      close(1);
    } else {
      const int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
    }
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  Finished f;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "still running after 10 s";
      return f;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  f.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  f.out = dir.read("out").value_or("");
  f.err = dir.read("err").value_or("");
  return f;
}

const std::string kVersionLine = std::string("meridock ") + MERIDOCK_VERSION + "\n";

TEST(CommandLine, AnswersWithoutATerminal) {
  struct Case {
    std::vector<std::string> args;
    int status;
    bool help, version;     // which text goes to standard output
    std::string complaint;  // the first line on standard error, for status 2
  };
  const Case cases[] = {
      {{"--help"}, 0, true, false, ""},
      {{"-h"}, 0, true, false, ""},
      {{"--dry-run", "--help"}, 0, true, false, ""},
      {{"--stay", "--dry-run", "--help"}, 0, true, false, ""},
      {{"--help", "--bogus"}, 0, true, false, ""},
      // Every option is read before an operand is complained of.
      {{"file.kmx", "--help"}, 0, true, false, ""},
      {{"--version"}, 0, false, true, ""},
      {{"--version", "--help"}, 0, false, true, ""},
      // Every one of these is a wrong argument: two lines on standard error,
      // and no attempt at the terminal, which would end in status 1.
      {{"--bogus"}, 2, false, false, "unrecognized option '--bogus'"},
      {{"--bogus", "--help"}, 2, false, false, "unrecognized option '--bogus'"},
      {{"file.kmx"}, 2, false, false, "extra operand 'file.kmx'"},
      {{"--dry-run", "file.kmx"}, 2, false, false, "extra operand 'file.kmx'"},
      {{"a b", "c"}, 2, false, false, "extra operand 'a b'"},
      {{""}, 2, false, false, "extra operand ''"},
      {{"-"}, 2, false, false, "extra operand '-'"},
      {{"--", "--help"}, 2, false, false, "extra operand '--help'"},
      {{"--HELP"}, 2, false, false, "unrecognized option '--HELP'"},
      {{"--help=yes"}, 2, false, false, "option '--help' doesn't allow an argument"},
      {{"--dry-run="}, 2, false, false, "option '--dry-run' doesn't allow an argument"},
      {{"--stay=1"}, 2, false, false, "option '--stay' doesn't allow an argument"},
      {{"--dry"}, 2, false, false, "unrecognized option '--dry'"},
      {{"-v"}, 2, false, false, "invalid option -- 'v'"},
      {{"-xh"}, 2, false, false, "invalid option -- 'x'"},
      // An option's argument is the next word, whatever it looks like, or
      // what follows its "=".
      {{"--scene"}, 2, false, false, "option '--scene' requires an argument"},
      {{"--dry-run", "--scene"}, 2, false, false, "option '--scene' requires an argument"},
      {{"--scene", "--help", "x"}, 2, false, false, "extra operand 'x'"},
      {{"--scene=a", "b"}, 2, false, false, "extra operand 'b'"},
      {{"--print=yes"}, 2, false, false, "option '--print' doesn't allow an argument"},
      {{"--scene", "a", "--help"}, 0, true, false, ""},
      {{"--print", "--version"}, 0, false, true, ""},
      {{"--h\xc3\xa9lp"}, 2, false, false, "unrecognized option '--h\xc3\xa9lp'"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += "[" + a + "]";
    const Finished f = run_detached(c.args);
    EXPECT_EQ(f.status, c.status) << shown << "\n" << f.err;
    if (c.help) {
      EXPECT_EQ(f.out.rfind(kUsage, 0), 0u) << shown << "\n" << f.out;
      for (const char* word :
           {"kormax", "--dry-run", "--stay", "--print", "--scene FILE", "--version", "F1", "Tab",
            "Escape", "Ctrl-C", "type the start", "MERIDOCK.CFG", "KORMAX.DEF", "COMSPEC",
            "/bin/sh", "PATH", "Exit status", "128+N", "meridock(1)"})
        EXPECT_NE(f.out.find(word), std::string::npos) << shown << " has no " << word;
      EXPECT_EQ(f.out.back(), '\n');
      std::istringstream lines(f.out);
      for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 80u) << shown << ": " << line;
    } else if (c.version) {
      EXPECT_EQ(f.out, kVersionLine) << shown;
    } else {
      EXPECT_EQ(f.out, "") << shown;
    }
    EXPECT_EQ(f.err, c.status == 2 ? "meridock: " + c.complaint +
                                         "\nTry 'meridock --help' for more information.\n"
                                   : "")
        << shown;
    EXPECT_EQ(f.out.find('\x1b'), std::string::npos) << shown;
  }
}

// "--" ends the options and takes no operand itself: the panel is started,
// and here, with no terminal, says so.
TEST(CommandLine, DoubleDashAloneStartsThePanel) {
  const Finished f = run_detached({"--dry-run", "--"});
  EXPECT_EQ(f.status, 1) << f.err;
  EXPECT_EQ(f.err, "meridock: standard input is not a terminal\n");
}

TEST(CommandLine, VersionIsMeridockAndANumber) {
  const Finished f = run_detached({"--version"});
  ASSERT_GT(f.out.size(), 10u) << f.out;
  EXPECT_EQ(f.out.substr(0, 9), "meridock ");
  for (char c : f.out.substr(9, f.out.size() - 10))
    EXPECT_TRUE((c >= '0' && c <= '9') || c == '.') << f.out;
}

TEST(CommandLine, OutputThatCannotBeWrittenIsAFailure) {
  for (const char* arg : {"--help", "--version"}) {
    const Finished full = run_detached({arg}, Out::DevFull);
    EXPECT_EQ(full.status, 1) << arg;
    EXPECT_EQ(full.err, "meridock: cannot write to standard output: No space left on device\n")
        << arg;
    const Finished closed = run_detached({arg}, Out::Closed);
    EXPECT_EQ(closed.status, 1) << arg;
    EXPECT_EQ(closed.err.rfind("meridock: cannot write to standard output: ", 0), 0u)
        << arg << ": " << closed.err;
  }
}

// In a terminal, --help writes its text and nothing else: no mode change, no
// screen switch.
TEST(CommandLine, HelpInATerminalLeavesItAlone) {
  LaunchOptions o;
  o.argv = {MERIDOCK_BIN, "--help"};
  PtySession s(o);
  const ExitStatus st = s.wait_exit(5000);
  ASSERT_TRUE(st.finished);
  EXPECT_EQ(st.shell_status(), 0);
  EXPECT_EQ(s.output().find('\x1b'), std::string::npos);
  EXPECT_EQ(
      s.output().rfind("usage: meridock [--dry-run] [--stay] [--print] [--scene FILE] [--help]\r\n"
                       "                [--version]\r\n",
                       0),
      0u);
  EXPECT_TRUE(s.screen_contains("More in meridock(1)."));
}

// --- --dry-run --------------------------------------------------------------

// GO with the design values and the scene SCENE.KMX, as the interpreter would
// get it after -c.
const std::string kDesignLaunch =
    "'kormax' '-iSCENE.KMX' '-oSCENE.tga' '+d3' '+ft' '+w80' '+h60' '+q0'  '+x'  '+a'  '+b30'  "
    "'+s0'  '+e60'  ";

// An interpreter that leaves a mark if it is ever started.
std::map<std::string, std::optional<std::string>> marking_interpreter(const TempDir& dir) {
  dir.write("fakesh", "#!/bin/sh\n: > '" + dir.file("interpreter-ran") + "'\n", true);
  return {{"COMSPEC", dir.file("fakesh")}, {"MERIDOCK", MERIDOCK_BIN}};
}

// Types the scene's name into File: and presses GO, as a user would.
void go_with_scene(PanelRun& p) {
  p.click({11, 7});
  ASSERT_TRUE(p.focus_on(at::kText3)) << p.pty->dump();
  p.type("SCENE.KMX");
  ASSERT_TRUE(p.pty->wait_until([&] { return p.pty->text(11, 7, 9) == "SCENE.KMX"; }, 2000))
      << p.pty->dump();
  p.click(kClickGo);
}

// meridock --dry-run straight on the terminal: the line comes after the
// terminal is put back, on the normal screen.
TEST(DryRun, GoPrintsTheLaunchStringOnTheRestoredTerminal) {
  PanelRun p;
  LaunchOptions o;
  o.argv = {MERIDOCK_BIN, "--dry-run"};
  o.cwd = p.dir.path();
  o.env = marking_interpreter(p.dir);
  p.pty = std::make_unique<PtySession>(o);
  ASSERT_TRUE(p.wait_panel()) << p.pty->dump();
  go_with_scene(p);
  const ExitStatus st = p.pty->wait_exit(5000);
  ASSERT_TRUE(st.finished) << p.pty->dump();
  EXPECT_EQ(st.shell_status(), 0);
  EXPECT_EQ(p.restored_problems(), "");
  const std::string& out = p.pty->output();
  const std::string line = kDesignLaunch + "\r\n";
  ASSERT_GE(out.size(), line.size());
  EXPECT_EQ(out.substr(out.size() - line.size()), line);
  EXPECT_TRUE(p.pty->screen_contains("'kormax' '-iSCENE.KMX'")) << p.pty->dump();
  EXPECT_FALSE(p.dir.exists("interpreter-ran"));
}

// A shell running `command`, which sends the dry run's standard output
// elsewhere while the panel draws on the terminal; the status goes to "status".
std::unique_ptr<PtySession> shell_capturing(PanelRun& p, const std::string& command) {
  LaunchOptions o;
  o.argv = {"/bin/sh", "-c", command + "; echo $? > status"};
  o.cwd = p.dir.path();
  o.env = marking_interpreter(p.dir);
  return std::make_unique<PtySession>(o);
}

TEST(DryRun, CommandSubstitutionCapturesJustTheLine) {
  PanelRun p;
  p.pty = shell_capturing(p,
                          "cmd=$(\"$MERIDOCK\" --dry-run); st=$?; printf '%s' \"$cmd\" > cmd;"
                          " (exit $st)");
  ASSERT_TRUE(p.wait_panel()) << p.pty->dump();
  // GO's checks come first, as without --dry-run: no scene, a warning, the
  // panel stays.
  p.click(kClickGo);
  ASSERT_TRUE(p.pty->wait_for_text(-1, "Input File not selected!", 3000)) << p.pty->dump();
  p.key(Key::Enter);
  ASSERT_TRUE(p.pty->wait_until([&] { return !p.pty->screen_contains("not selected"); }, 3000));
  go_with_scene(p);
  ASSERT_TRUE(p.pty->wait_exit(5000).finished) << p.pty->dump();
  EXPECT_EQ(p.dir.read("status"), "0\n");
  // The shell takes the one trailing newline away.
  EXPECT_EQ(p.dir.read("cmd"), kDesignLaunch);
  EXPECT_EQ(shell_unquote(kDesignLaunch),
            "kormax -iSCENE.KMX -oSCENE.tga +d3 +ft +w80 +h60 +q0  +x  +a  +b30  +s0  +e60  ");
  EXPECT_EQ(p.restored_problems(), "");
  EXPECT_FALSE(p.dir.exists("interpreter-ran"));
}

TEST(DryRun, ExitPrintsNothing) {
  PanelRun p;
  p.pty = shell_capturing(p, "\"$MERIDOCK\" --dry-run > out");
  ASSERT_TRUE(p.wait_panel()) << p.pty->dump();
  p.click(kClickExit);
  ASSERT_TRUE(p.pty->wait_exit(5000).finished) << p.pty->dump();
  EXPECT_EQ(p.dir.read("status"), "0\n");
  EXPECT_EQ(p.dir.read("out"), "");
}

// A line that cannot be written is not a success, and the terminal is back
// before the complaint.
TEST(DryRun, AFullDiskIsAFailure) {
  PanelRun p;
  p.pty = shell_capturing(p, "\"$MERIDOCK\" --dry-run > /dev/full 2> err");
  ASSERT_TRUE(p.wait_panel()) << p.pty->dump();
  go_with_scene(p);
  ASSERT_TRUE(p.pty->wait_exit(5000).finished) << p.pty->dump();
  EXPECT_EQ(p.dir.read("status"), "1\n");
  EXPECT_EQ(p.dir.read("err"),
            "meridock: cannot write to standard output: No space left on device\n");
  EXPECT_EQ(p.restored_problems(), "");
  EXPECT_FALSE(p.dir.exists("interpreter-ran"));
}

// --- --print and --scene ---------------------------------------------------

// A line of more than 124 characters: the design line with SCENE.KMX is 79.
const std::string kLongScene = std::string(30, 'S') + ".KMX";

TEST(Print, PrintsWhatGoWouldRunWithoutThePanelOrATerminal) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::optional<std::string> settings;  // MERIDOCK.CFG
    int status;
    std::string out, err;
  };
  const std::string saved = kDesignLaunch.substr(0, kDesignLaunch.find("'+q0'")) + "'+q7'" +
                            kDesignLaunch.substr(kDesignLaunch.find("'+q0'") + 5);
  const Case cases[] = {
      {"the design values", {"--print", "--scene", "SCENE.KMX"}, {}, 0, kDesignLaunch + "\n", ""},
      {"the saved settings",
       {"--scene=SCENE.KMX", "--print"},
       design_record(7),
       0,
       saved + "\n",
       ""},
      {"with --dry-run too",
       {"--dry-run", "--print", "--scene=SCENE.KMX"},
       {},
       0,
       kDesignLaunch + "\n",
       ""},
      {"the last --scene",
       {"--scene", "A.KMX", "--print", "--scene", "SCENE.KMX"},
       {},
       0,
       kDesignLaunch + "\n",
       ""},
      {"no scene", {"--print"}, {}, 1, "", "meridock: Input File not selected!\n"},
      {"an empty scene",
       {"--print", "--scene", ""},
       {},
       1,
       "",
       "meridock: Input File not selected!\n"},
      {"a name of three characters",
       {"--print", "--scene", "A.K"},
       {},
       1,
       "",
       "meridock: Illegal function call\nmeridock: The file name has 3 characters; taking away "
       "the last four for the output name needs at least four.\n"},
      {"a line over the limit",
       {"--print", "--scene", kLongScene},
       {},
       1,
       "",
       "meridock: Illegal function call\nmeridock: The command line has 129 characters, 5 over "
       "the limit of 124.\n"},
      // The start's notice, and the command it leaves: the design values.
      {"a bad settings file",
       {"--print", "--scene", "SCENE.KMX"},
       std::string("garbage"),
       0,
       kDesignLaunch + "\n",
       "meridock: Input past end of file\n"},
      {"a saved samples folder that is not there",
       {"--print", "--scene", "SCENE.KMX"},
       "\"inc\",\"nowhere\"" + design_record(7).substr(design_record(7).find(",-1,")),
       0,
       saved + "\n",
       "meridock: Path not found\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    make_samples_folder(dir);
    if (c.settings) dir.write("MERIDOCK.CFG", *c.settings);
    // No terminal and no type: neither is needed.
    const Finished f = run_detached(c.args, Out::Captured, dir.path(), {{"TERM", std::nullopt}});
    EXPECT_EQ(f.status, c.status);
    EXPECT_EQ(f.out, c.out);
    EXPECT_EQ(f.err, c.err);
  }
}

// A settings file the user may not read: its notice, and the design values.
TEST(Print, ASettingsFileThatCannotBeReadIsANoticeOnStandardError) {
  if (const std::string why = no_refused_user(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  dir.write("MERIDOCK.CFG", design_record(7));
  ASSERT_EQ(chmod(dir.file("MERIDOCK.CFG").c_str(), 0), 0);
  const Finished f = run_detached({"--print", "--scene", "SCENE.KMX"}, Out::Captured, dir.path(),
                                  {}, as_refused_user({MERIDOCK_BIN}));
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(f.out, kDesignLaunch + "\n");
  EXPECT_EQ(f.err, "meridock: Path/File access error\n");
}

// On a terminal, --print writes its line and nothing else: no mode change,
// no screen switch.
TEST(Print, InATerminalLeavesItAlone) {
  TempDir dir;
  LaunchOptions o;
  o.argv = {MERIDOCK_BIN, "--print", "--scene", "SCENE.KMX"};
  o.cwd = dir.path();
  PtySession s(o);
  const ExitStatus st = s.wait_exit(5000);
  ASSERT_TRUE(st.finished);
  EXPECT_EQ(st.shell_status(), 0);
  EXPECT_EQ(s.output(), kDesignLaunch + "\r\n");
}

TEST(Print, OutputThatCannotBeWrittenIsAFailure) {
  const Finished f = run_detached({"--print", "--scene", "SCENE.KMX"}, Out::DevFull);
  EXPECT_EQ(f.status, 1);
  EXPECT_EQ(f.err, "meridock: cannot write to standard output: No space left on device\n");
}

// The loop of the manual page in a real /bin/sh: every scene of the folder
// reaches the renderer as its one name, whatever the name holds, with the
// saved settings.
TEST(Print, EachScenesCommandRunsThroughTheShellAsGoWouldRunIt) {
  TempDir dir;
  make_samples_folder(dir);
  dir.write("MERIDOCK.CFG", design_record(7));
  const std::vector<std::string> scenes = {
      "plain.kmx",           "with  blanks.kmx", "it's \"q\" $(x) `y` ;&|.kmx", "caf\xc3\xa9.kmx",
      "tab\there\nline.kmx", "\x1b[31mred.kmx",  "not utf-8 \xff.kmx",          "-dash.kmx"};
  for (const std::string& n : scenes) dir.write(n, "scene\n");
  mkdir(dir.file("bin").c_str(), 0755);
  // Each run adds its words to the log, each ended by a NUL.
  dir.write("bin/kormax", "#!/bin/sh\nprintf '%s\\0' \"$@\" >> '" + dir.file("log") + "'\n", true);
  const Finished f = run_detached(
      {"-c", "for f in *.kmx; do sh -c \"$(\"$MERIDOCK\" --print --scene \"$f\")\"; done"},
      Out::Captured, dir.path(),
      {{"MERIDOCK", MERIDOCK_BIN}, {"PATH", dir.file("bin") + ":/usr/bin:/bin"}}, {"/bin/sh"});
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_EQ(f.err, "");
  std::vector<std::string> inputs;
  std::size_t qualities = 0;
  const std::string log = dir.read("log").value_or("");
  for (std::size_t at = 0, end; (end = log.find('\0', at)) != std::string::npos; at = end + 1) {
    const std::string word = log.substr(at, end - at);
    if (word.rfind("-i", 0) == 0) inputs.push_back(word.substr(2));
    qualities += word == "+q7";
  }
  std::vector<std::string> want = scenes;
  std::sort(want.begin(), want.end());
  std::sort(inputs.begin(), inputs.end());
  EXPECT_EQ(inputs, want);
  EXPECT_EQ(qualities, scenes.size());
}

// In the panel, --scene fills File: as a pick in the file list would, and GO
// runs with it.
TEST(Scene, TheFileBoxHoldsTheSceneAtTheStart) {
  PanelRun p;
  LaunchOptions o;
  o.argv = {MERIDOCK_BIN, "--dry-run", "--scene", "my scene.kmx"};
  o.cwd = p.dir.path();
  o.env = marking_interpreter(p.dir);
  p.pty = std::make_unique<PtySession>(o);
  ASSERT_TRUE(p.wait_panel()) << p.pty->dump();
  EXPECT_EQ(p.pty->text(11, 7, 13), "my scene.kmx ") << p.pty->dump();
  EXPECT_TRUE(at::kText1.contains(p.pty->cursor())) << p.pty->dump();
  p.click(kClickGo);
  const ExitStatus st = p.pty->wait_exit(5000);
  ASSERT_TRUE(st.finished) << p.pty->dump();
  EXPECT_EQ(st.shell_status(), 0);
  EXPECT_NE(p.pty->output().find("'kormax' '-imy scene.kmx' '-omy scene.tga' '+d3'"),
            std::string::npos);
  EXPECT_FALSE(p.dir.exists("interpreter-ran"));
}

}  // namespace
}  // namespace e2e
