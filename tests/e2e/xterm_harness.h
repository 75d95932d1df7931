#pragma once
// Runs a command in a real xterm on a virtual X display of its own (Xvfb),
// drives it with real X input through the XTEST extension (xdotool: keys,
// clicks, the wheel, a paste of the X selection with the middle button, a
// window resize) and reads xterm's own screen back. Free of any test
// framework: the tests assert on what it reports.
//
// The screen is read through xterm's print action, bound to the Print key
// (which xterm keeps for itself, so the program never gets it; every keymap
// has it, and a key that xdotool has to map for the moment can reach xterm
// after the map is undone): xterm writes every cell of the current screen,
// the alternate one when it is up, with its colours as SGR codes to its
// printer command (started anew for each print), a page a print, each
// ended by a form feed. The pages are added to a file, read back and parsed
// into cells here.
//
// The display admits only clients that hold its cookie; the look is fixed by
// xterm's own resources (the server's built-in 6x13 font, no border, no scroll
// bar, no user resource files).
#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/pty_harness.h"
#include "tests/support/temp_dir.h"

namespace e2e {

using namespace support;

struct XtermOptions {
  // The folder for the display's cookie, xterm's printouts and home; it must
  // outlive the session.
  std::string dir;
  std::string cwd;  // where the command starts; empty: dir
  int rows = 25;
  int cols = 80;
  // The type xterm gives the program (its termName resource).
  std::string term = "xterm";
  // Entries set on top of this process's environment for xterm and so the
  // command; nullopt removes one. DISPLAY, XAUTHORITY and HOME are the
  // session's, LANG=C.UTF-8, and what could change xterm's look or the
  // program's (the other locale entries, LINES, COLUMNS, TMUX, STY, the X
  // resource paths) is removed unless given.
  std::map<std::string, std::optional<std::string>> env;
};

// One cell as xterm holds it. Colours as the user sees them, DOS numbers
// 0-15 as PtySession gives them: reverse video applied, the default
// foreground 7, the default background 0, and bold shown bright, as xterm
// shows a bold cell of the first eight colours (its boldColors resource).
struct XCell {
  std::string ch = " ";  // UTF-8
  int fg = 7;
  int bg = 0;
  bool bold = false;
};

class XtermSession {
 public:
  XtermSession(const XtermOptions& options, const std::vector<std::string>& command);
  ~XtermSession();  // ends xterm, the selection owner and the display
  XtermSession(const XtermSession&) = delete;
  XtermSession& operator=(const XtermSession&) = delete;

  // Whether the display and xterm's window are up; why not otherwise.
  bool started() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // --- input, all through XTEST ----------------------------------------
  // Key names as X calls them ("Tab", "shift+Tab", "Return", "ctrl+c").
  void key(const std::string& keysyms);
  void type(std::string_view text);
  void click(int row, int col, int button = 1);
  void wheel(int row, int col, bool up);
  // Puts text in the PRIMARY selection, owned by another X client, and
  // pastes it with Shift and the middle button on a cell, as a user pastes
  // into a program that reads the mouse.
  bool paste(int row, int col, std::string_view text);
  // Resizes the window to rows by cols cells, as a window manager would.
  void resize(int rows, int cols);

  // --- the screen --------------------------------------------------------
  // Prints the screen and reads it; false when no page came.
  bool read_screen();
  // Prints the screen until pred() holds on it; false on timeout.
  bool wait_until(const std::function<bool()>& pred, int timeout_ms = 15000);
  bool wait_for_text(std::string_view text, int timeout_ms = 15000);
  // The screen last read: its rows, trailing blanks dropped, and its cells.
  const std::vector<std::string>& rows() const { return rows_; }
  int screen_rows() const { return static_cast<int>(cells_.size()); }
  XCell cell(int row, int col) const;
  std::string text(int row, int col, int len) const;
  int row_holding(std::string_view text) const;  // first row with text, or -1
  std::string dump() const;                      // the rows, numbered, for failure messages

 private:
  void run_xdotool(std::vector<std::string> args) const;
  std::vector<std::string> pointer_at(int row, int col) const;
  bool start_display();
  bool find_window();

  XtermOptions options_;
  std::string error_;
  std::vector<std::string> env_;  // NAME=value for every X client
  pid_t xvfb_ = -1, xterm_ = -1, owner_ = -1;
  std::string window_;
  int cell_w_ = 0, cell_h_ = 0;
  int cols_ = 0;  // the window's width as last asked for
  std::string printout_;
  std::size_t read_ = 0;  // bytes of the printout taken
  std::vector<std::vector<XCell>> cells_;
  std::vector<std::string> rows_;
};

// The size the kernel holds for a terminal (a /dev/pts/N), as rows and
// columns; nullopt when it cannot be read.
std::optional<Pos> terminal_size(const std::string& tty);

// The cells of one printed page: lines of SGR codes and characters, as
// xterm's print action writes them. Exposed for the harness's own test.
std::vector<std::vector<XCell>> parse_printout(std::string_view page, int rows, int cols);

}  // namespace e2e
