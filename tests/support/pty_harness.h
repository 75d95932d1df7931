#pragma once
// Runs a program in a pseudo-terminal and reads its screen through libvterm,
// the way a user's terminal would show it. Free of any test framework: the
// tests assert on what it reports.
#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace e2e {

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

struct Pos {
  int row = 0;
  int col = 0;
};

enum class Key {
  Tab,
  ShiftTab,
  Enter,
  Escape,
  Space,
  Backspace,
  Delete,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PageUp,
  PageDown,
  Insert,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
};

// Modifiers held with a key, as bits: what the emulator encodes them as is
// the terminal's business (xterm's ESC [ 1 ; 5 D for Ctrl-Left).
namespace mod {
inline constexpr int kShift = 1, kAlt = 2, kCtrl = 4;
}  // namespace mod

// One program in one pseudo-terminal. Rows and columns count from 0.
class PtySession {
 public:
  explicit PtySession(const LaunchOptions& options);
  ~PtySession();  // kills the program's process group if it is still running
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  pid_t pid() const { return pid_; }
  int rows() const { return rows_; }
  int cols() const { return cols_; }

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

  // --- the screen --------------------------------------------------------
  std::string text(int row, int col, int len) const;          // UTF-8, blanks for empty cells
  std::string row_text(int row) const;                        // the whole row, trailing blanks kept
  std::string screen_text() const;                            // all rows, joined by '\n'
  std::optional<Pos> find_text(std::string_view text) const;  // first occurrence
  bool screen_contains(std::string_view text) const { return find_text(text).has_value(); }
  // Colours as the user sees them (reverse video applied), as DOS colour
  // numbers 0-15. The terminal's default foreground reads as 7, its default
  // background as 0.
  int fg(int row, int col) const;
  int bg(int row, int col) const;
  bool bold(int row, int col) const;
  bool reverse(int row, int col) const;
  Pos cursor() const;
  bool cursor_visible() const { return cursor_visible_; }
  bool alt_screen() const { return alt_screen_; }
  const std::string& title() const { return title_; }
  int bell_count() const { return bells_; }
  const std::string& output() const { return output_; }  // every byte the program wrote
  std::string dump() const;  // the screen with the cursor, for failure messages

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
  // Mouse reporting as the program last set it (any of the click, drag and
  // motion modes).
  bool mouse_reporting() const { return mouse_mode_ != 0; }
  // Whether a paste would now come between ESC [ 200~ and ESC [ 201~: asks
  // the emulator to encode one; nothing reaches the program.
  bool bracketed_paste();

 private:
  void feed(const char* bytes, size_t len);
  // The program's bytes into the emulator, as the terminal of the options
  // takes them.
  void emulate(const char* bytes, size_t len);
  void flush_keyboard();
  bool read_some(int timeout_ms);
  void reap(bool block);
  void mouse(int row, int col, int button);

  pid_t pid_ = -1;
  int master_ = -1;
  int rows_, cols_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;
  bool cursor_visible_ = true;
  bool alt_screen_ = false;
  int mouse_mode_ = 0;  // VTERM_PROP_MOUSE_*
  std::string title_;
  int bells_ = 0;
  bool eof_ = false;
  std::string output_;
  std::string to_program_;  // what the emulator answers or encodes, not yet written
  bool ignore_alt_screen_ = false, answer_alt_screen_ = false;
  std::string held_;  // the start of a mode sequence, until its end comes
  ExitStatus status_;

  friend struct Callbacks;
};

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

// A number that /proc/PID/status gives for a field (VmHWM, in KB;
// voluntary_ctxt_switches); -1 when the field or the process is not there.
long proc_status_number(pid_t pid, const std::string& field);

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }
  void write(std::string_view name, std::string_view bytes, bool executable = false) const;
  std::optional<std::string> read(std::string_view name) const;
  bool exists(std::string_view name) const;

 private:
  std::string path_;
};

}  // namespace e2e
