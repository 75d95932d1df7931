#pragma once
// Runs a program in a pseudo-terminal and reads its screen through the
// emulator (tests/support/emulator.h), the way a user's terminal would show
// it. Free of any test framework: the tests assert on what it reports.
#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/emulator.h"

namespace support {

struct LaunchOptions {
  std::vector<std::string> argv;  // argv[0] is the program's path
  // Entries set on top of this process's environment. A value of nullopt
  // removes the entry. TERM=xterm-256color and LANG=C.UTF-8 are set unless
  // given here; LC_ALL, LC_CTYPE, LINES, COLUMNS and NO_COLOR are removed
  // unless given, so the outer environment cannot change what is drawn.
  std::map<std::string, std::optional<std::string>> env;
  std::string cwd;  // empty: this process's current folder
  int rows = 25;
  int cols = 80;
  // false: the kernel tells the program a window of 0 by 0, a size it cannot
  // know; the emulator stays rows by cols.
  bool tell_size = true;
  // When both are set, the size the kernel tells the program instead: a
  // window far larger than any emulator could hold, whose cells past rows by
  // cols the emulator drops.
  int told_rows = 0, told_cols = 0;
  // A terminal that ignores the alternate screen (modes 47, 1047, 1049), as
  // GNU screen does unless told `altscreen on`: the switches reach the
  // emulator as nothing.
  bool ignore_alt_screen = false;
  // A terminal that tells whether the alternate screen is up when asked
  // (DECRQM of mode 1049), as xterm does; libvterm itself does not know it.
  bool answer_alt_screen = false;
};

struct ExitStatus {
  bool finished = false;  // false: still running when the wait ran out
  bool exited = false;    // ended through exit(); code holds the status
  int code = -1;
  int signal = 0;  // the terminating signal when !exited
  // The status as a shell reports it: the exit code, or 128 + the signal.
  int shell_status() const { return exited ? code : (signal ? 128 + signal : -1); }
};

// One program in one pseudo-terminal, its screen the emulator's (whose
// reading it shares). Rows and columns count from 0.
class PtySession : public Emulator {
 public:
  explicit PtySession(const LaunchOptions& options);
  ~PtySession();  // kills the program's process group if it is still running
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  pid_t pid() const { return pid_; }

  // --- input -------------------------------------------------------------
  void send(std::string_view bytes);
  // Keys are encoded by the emulator for the modes the program has set
  // (application cursor keys give ESC O A, normal mode ESC [ A).
  void key(Key k, int times = 1, int mods = 0);
  // A left click (press and release) on a cell, in the mouse protocol that
  // the program enabled; nothing is sent when it enabled none.
  void click(int row, int col);
  // The two halves of a click, each where the pointer then is: a press on
  // one cell and a release on another is a drag (the motion in between is
  // reported only to a program that asked for it).
  void press(int row, int col);
  void release(int row, int col);
  // Text as the terminal sends a paste: between ESC [ 200~ and ESC [ 201~
  // when the program asked for bracketed paste, bare otherwise.
  void paste(std::string_view text);
  void wheel(int row, int col, bool up);
  // The same, always as SGR 1006 reports, whatever the program enabled.
  void click_sgr(int row, int col);

  // --- waiting -----------------------------------------------------------
  // Reads output until none came for quiet_ms; false when output kept coming
  // for max_ms.
  bool wait_quiet(int quiet_ms = 80, int max_ms = 5000);
  // Reads output until pred() holds; false on timeout.
  bool wait_until(const std::function<bool()>& pred, int timeout_ms = 5000);
  // Waits until row (or, with row < 0, any row) contains text.
  bool wait_for_text(int row, std::string_view text, int timeout_ms = 5000);
  // Reads whatever output is waiting, without blocking.
  void pump(int timeout_ms = 0);

  // --- the screen (and the rest of the emulator's reading) ---------------
  const std::string& output() const { return output_; }  // every byte the program wrote

  // --- the terminal and the process --------------------------------------
  void resize(int rows, int cols);  // new window size: the kernel sends SIGWINCH
  void signal(int sig);
  // Bytes for the emulator alone, as if the program had written them: the
  // terminal's state changed behind the program's back. Not kept in output().
  void disturb(std::string_view bytes);
  ExitStatus wait_exit(int timeout_ms = 5000);
  bool finished() const { return status_.finished; }
  // The terminal's modes (the slave side's termios, read through the master).
  std::optional<struct termios> modes() const;
  // Sets them through the master, as another program on the terminal would.
  bool set_modes(const struct termios& t);

 private:
  // The program's output read from the terminal.
  void received(const char* bytes, size_t len);
  void flush_keyboard();
  bool read_some(int timeout_ms);
  void reap(bool block);

  pid_t pid_ = -1;
  int master_ = -1;
  bool eof_ = false;
  std::string output_;
  ExitStatus status_;
};

// In a forked child before it runs a program: no signal held and every
// signal a test's process may have changed back at its default, so the
// program starts as it would from a shell.
void reset_signals_for_child();

// Removes shell single quoting: 'x' runs, \x escapes, other characters as they are.
std::string shell_unquote(std::string_view quoted);

// This process's environment with `changes` on top (nullopt removes an
// entry), as NAME=value strings.
std::vector<std::string> environment_with(
    const std::map<std::string, std::optional<std::string>>& changes);

// Runs a program (looked up on PATH) with the environment `env`, NAME=value
// strings, no input and its errors dropped; what it printed, or nullopt when
// it could not start or did not exit with 0.
std::optional<std::string> run_output(std::vector<std::string> args,
                                      const std::vector<std::string>& env);
// The same, given up after `timeout_ms` (the program killed, nullopt), with
// `meanwhile` called between looks while it runs: a program that talks to a
// server which itself writes to a terminal the caller reads (GNU screen's
// commands and its client) cannot then wait on the caller for ever.
std::optional<std::string> run_output(std::vector<std::string> args,
                                      const std::vector<std::string>& env, int timeout_ms,
                                      const std::function<void()>& meanwhile);

// A number that /proc/PID/status gives for a field (VmHWM, in KB;
// voluntary_ctxt_switches); -1 when the field or the process is not there.
long proc_status_number(pid_t pid, const std::string& field);

}  // namespace support
