/*
 * Runs a command in an xterm on an Xvfb display and reads back what the window shows as text and
 * colours. The constructor writes the cookie, starts the server and then xterm, and waits for the
 * window, whose pixel size gives the cell size used to aim the pointer. Input goes in through
 * xdotool. For output, read_screen presses Print, xterm appends a page to a file through its
 * printer command, and parse_printout turns that page into cells_ and rows_. The lookups (cell,
 * text, row_holding, dump) read only the last page taken, so wait_until must run before them to
 * see a change.
 */
#include "tests/e2e/xterm_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

bool past(Clock::time_point start, int ms) {
  return Clock::now() - start > std::chrono::milliseconds(ms);
}

// A file that cannot be opened reads as an empty string. read_screen relies on this, as the
// printout does not exist until xterm first prints.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// For a path inside a shell command.
std::string shell_quoted(const std::string& s) {
  // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'.
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A cookie file whose one entry holds for every display of this host: the
// server reads it at its start, before its number is known, and so do the
// clients after.
bool write_cookie(const std::string& path) {
  std::random_device random;
  std::string cookie;
  for (int i = 0; i < 16; ++i) cookie += static_cast<char>(random() & 0xff);
  // Puts the length before a field as two bytes, high byte first: the 18 characters of the
  // protocol name give 0x00 0x12.
  auto counted = [](const std::string& s) {
    return std::string{static_cast<char>(s.size() >> 8), static_cast<char>(s.size() & 0xff)} + s;
  };
  const std::string entry = std::string("\xff\xff", 2) + counted("") + counted("") +
                            counted("MIT-MAGIC-COOKIE-1") + counted(cookie);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool ok = write(fd, entry.data(), entry.size()) == static_cast<ssize_t>(entry.size());
  close(fd);
  return ok;
}

// Starts a program that ends when this process does. Its standard input is
// `in` (or /dev/null), its output goes to `log` (or /dev/null); `pass` (when
// not -1) stays open as descriptor 3.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& cwd, const std::string& log, int in = -1, int pass = -1) {
  // a and e own the characters that argv and envp point to, so neither may change once the
  // pointers are taken. All of this is built before fork, which leaves the child little to do
  // before exec.
  std::vector<std::string> a = args, e = env;
  std::vector<char*> argv, envp;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : e) envp.push_back(s.data());
  envp.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  // A failed fork also returns here, with -1, which stop and running both take as no process.
  if (pid != 0) return pid;
  // The death signal only covers a parent that dies after this call. If it died between fork and
  // here, getppid no longer gives the recorded pid and the child leaves by itself.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(127);
  support::reset_signals_for_child();
  const int null = open("/dev/null", O_RDWR);
  const int out = log.empty() ? null : open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  // dup2 leaves the copies open across exec, even when the source was opened close-on-exec. The
  // standard streams come before descriptor 3, because null, out or in may itself be number 3 and
  // would be overwritten.
  dup2(in >= 0 ? in : null, 0);
  dup2(out >= 0 ? out : null, 1);
  dup2(out >= 0 ? out : null, 2);
  if (pass >= 0) {
    // dup2 of a descriptor onto itself does nothing and would keep its close-on-exec flag, so the
    // flag is cleared directly.
    if (pass == 3)
      fcntl(3, F_SETFD, 0);
    else
      dup2(pass, 3);
  }
  setsid();  // no terminal of the tests' own reaches it
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
  // execvp searches the PATH found in environ, so replacing environ first makes the lookup use the
  // PATH given in env.
  environ = envp.data();
  execvp(argv[0], argv.data());
  _exit(127);
}

// Ends a program started by spawn: SIGTERM, and SIGKILL when it lingers.
void stop(pid_t& pid) {
  // The guard matters: kill with -1 would signal every process this user may signal, and with 0
  // the whole process group.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  const auto start = Clock::now();
  int status;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (past(start, 5000)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    poll(nullptr, 0, 10);
  }
  // Makes a second stop harmless, as when paste ends the owner and the destructor runs later.
  pid = -1;
}

bool running(pid_t pid) {
  int status;
  // waitpid gives 0 only while the child is alive. A call that finds it ended also reaps it; later
  // calls then get -1 and still answer false.
  return pid > 0 && waitpid(pid, &status, WNOHANG) == 0;
}

// The two orders swap the red and blue bits, so 1 and 4 change places, as do 3 and 6.
constexpr int kAnsiToDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// An SGR colour number (0-15 as the terminal counts them) as a DOS number.
int dos(int ansi) {
  // For example 9, bright red, becomes kAnsiToDos[1] + 8 = 12.
  return ansi < 8 ? kAnsiToDos[ansi] : kAnsiToDos[ansi - 8] + 8;
}

// The attributes in force while a page is parsed. Colours stay in the terminal's own numbering
// until cell_of converts them.
struct Pen {
  int fg = -1, bg = -1;  // -1: the default
  bool bold = false, reverse = false;
};

void apply_sgr(Pen& pen, const std::string& params) {
  std::vector<int> p;
  std::istringstream in(params);
  // An empty parameter counts as 0, and so does an empty list, so ESC[m resets the pen just as
  // ESC[0m does.
  for (std::string n; std::getline(in, n, ';');) p.push_back(n.empty() ? 0 : std::stoi(n));
  if (p.empty()) p.push_back(0);
  for (std::size_t i = 0; i < p.size(); ++i) {
    const int n = p[i];
    if (n == 0) {
      pen = Pen{};
    } else if (n == 1) {
      pen.bold = true;
    } else if (n == 22) {
      pen.bold = false;
    } else if (n == 7) {
      pen.reverse = true;
    } else if (n == 27) {
      pen.reverse = false;
    } else if (n >= 30 && n <= 37) {
      pen.fg = n - 30;
    } else if (n == 39) {
      pen.fg = -1;
    } else if (n >= 40 && n <= 47) {
      pen.bg = n - 40;
    } else if (n == 49) {
      pen.bg = -1;
    } else if (n >= 90 && n <= 97) {
      pen.fg = n - 90 + 8;
    } else if (n >= 100 && n <= 107) {
      pen.bg = n - 100 + 8;
    } else if ((n == 38 || n == 48) && i + 2 < p.size() && p[i + 1] == 5) {
      (n == 38 ? pen.fg : pen.bg) = p[i + 2] < 16 ? p[i + 2] : 16;
      // Steps over the 5 and the colour index. Otherwise they would be read as codes of their own:
      // in 38;5;1 the final 1 would turn bold on.
      i += 2;
    }
  }
}

// Settles the pen into the colours seen: defaults of 7 on 0, then bold brightening, then DOS
// numbers, then reverse. With 0;7;33 the foreground 3 becomes DOS 6 and the swap gives 0 on 6.
XCell cell_of(const Pen& pen, std::string ch) {
  XCell c;
  c.ch = std::move(ch);
  int fg = pen.fg < 0 ? 7 : pen.fg;
  if (pen.bold && fg < 8) fg += 8;
  const int bg = pen.bg < 0 ? 0 : pen.bg;
  // 16 stands for any palette index above 15. It passes through unconverted, so it equals no DOS
  // colour.
  c.fg = fg < 16 ? dos(fg) : fg;
  c.bg = bg < 16 ? dos(bg) : bg;
  if (pen.reverse) std::swap(c.fg, c.bg);
  c.bold = pen.bold;
  return c;
}

}  // namespace

// Cells that the page does not reach keep XCell's defaults, and rows or columns beyond the given
// size are dropped.
std::vector<std::vector<XCell>> parse_printout(std::string_view page, int rows, int cols) {
  std::vector<std::vector<XCell>> cells(static_cast<std::size_t>(rows),
                                        std::vector<XCell>(static_cast<std::size_t>(cols)));
  int row = 0, col = 0;
  Pen pen;
  for (std::size_t i = 0; i < page.size() && row < rows;) {
    const auto b = static_cast<unsigned char>(page[i]);
    if (b == '\n') {
      ++row;
      col = 0;
      // Attributes do not carry over to the next line, so each line has to set its own.
      pen = Pen{};
      ++i;
    } else if (b == 0x1b && i + 1 < page.size() && page[i + 1] == '[') {
      // Looks for the final byte of the sequence, 0x40 to 0x7e. Only m is acted on; others are
      // skipped. If the page ends first, i moves past its end and the loop stops.
      std::size_t end = i + 2;
      while (end < page.size() && (page[end] < 0x40 || page[end] > 0x7e)) ++end;
      if (end < page.size() && page[end] == 'm')
        apply_sgr(pen, std::string(page.substr(i + 2, end - i - 2)));
      i = end + 1;
    } else if (b == 0x1b) {
      // ESC # 5 (a line of single width), a character set: two bytes after ESC.
      i += 3;
    } else if (b < 0x20) {
      ++i;  // the carriage return before each newline
    } else {
      // The lead byte gives the length of the UTF-8 character: 0xe2, which starts the line-drawing
      // characters, means three bytes. Each character takes one column.
      std::size_t len = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
      len = std::min(len, page.size() - i);
      if (col < cols)
        cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] =
            cell_of(pen, std::string(page.substr(i, len)));
      ++col;
      i += len;
    }
  }
  return cells;
}

std::optional<Pos> terminal_size(const std::string& tty) {
  // O_NOCTTY keeps the terminal from becoming this process's controlling one, and O_NONBLOCK keeps
  // the open from waiting.
  const int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct winsize ws {};
  const int r = ioctl(fd, TIOCGWINSZ, &ws);
  close(fd);
  if (r != 0) return std::nullopt;
  return Pos{ws.ws_row, ws.ws_col};
}

// The order counts: the server reads the cookie at its start, and xterm needs the DISPLAY that
// start_display adds to env_. On a failure error_ is set and the remaining steps are left out.
XtermSession::XtermSession(const XtermOptions& options, const std::vector<std::string>& command)
    : options_(options) {
  if (options_.cwd.empty()) options_.cwd = options_.dir;
  printout_ = options_.dir + "/printout";
  cols_ = options_.cols;
  const std::string home = options_.dir + "/home";
  mkdir(home.c_str(), 0700);

  std::map<std::string, std::optional<std::string>> changes;
  for (const char* name :
       {"DISPLAY", "WINDOWID", "TERM", "TMUX", "TMUX_PANE", "STY", "WINDOW", "LINES", "COLUMNS",
        "LC_ALL", "LC_CTYPE", "LC_MESSAGES", "NO_COLOR", "XENVIRONMENT", "XAPPLRESDIR",
        "XUSERFILESEARCHPATH", "XFILESEARCHPATH", "XMODIFIERS", "COLORTERM"})
    changes[name] = std::nullopt;
  // LC_ALL and LC_CTYPE would override LANG, so they are given no value above. The locale must be
  // UTF-8 because parse_printout decodes the page as such.
  changes["LANG"] = "C.UTF-8";
  changes["HOME"] = home;
  changes["XAUTHORITY"] = options_.dir + "/cookie";
  // Comes last, so the caller's values win over the defaults above.
  for (const auto& [name, value] : options_.env) changes[name] = value;
  if (!write_cookie(*changes["XAUTHORITY"])) {
    error_ = "cannot write the display's cookie";
    return;
  }
  env_ = environment_with(changes);
  if (!start_display()) return;

  std::vector<std::string> args = {
      "xterm", "-geometry",
      std::to_string(options_.cols) + "x" + std::to_string(options_.rows) + "+0+0", "-tn",
      options_.term};
  // With no border, scroll bar or tool bar the window is exactly its cells, which find_window and
  // pointer_at count on. The Print key, the appending command and the form feed after each page
  // are what read_screen works with.
  for (const std::string& line : std::vector<std::string>{
           "font: fixed",
           "internalBorder: 0",
           "borderWidth: 0",
           "scrollBar: false",
           "toolBar: false",
           "cursorBlink: false",
           "waitForMap: true",  // the program starts in a window of its final size
           "printerCommand: cat >> " + shell_quoted(printout_),
           "printAttributes: 2",  // colours too
           "printerFormFeed: true",
           "printerNewLine: true",
           "VT100.translations: #override <Key>Print: print()",
       }) {
    args.push_back("-xrm");
    args.push_back("XTerm*" + line);
  }
  // xterm takes everything after -e as the command, so it has to be the last option.
  args.push_back("-e");
  args.insert(args.end(), command.begin(), command.end());
  xterm_ = spawn(args, env_, options_.cwd, options_.dir + "/xterm.log");
  if (!find_window()) return;
}

bool XtermSession::start_display() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error_ = "pipe";
    return false;
  }
  xvfb_ = spawn({"Xvfb", "-displayfd", "3", "-auth", options_.dir + "/cookie", "-nolisten", "tcp",
                 "-noreset", "-screen", "0", "1280x1024x24"},
                env_, options_.dir, options_.dir + "/xvfb.log", -1, fds[1]);
  // With this copy closed, read reports end of file if Xvfb exits without writing a number.
  close(fds[1]);
  // Xvfb picks a free display, writes its number and a newline.
  std::string number;
  const auto start = Clock::now();
  while (number.find('\n') == std::string::npos && !past(start, 30000)) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) {
      if (!running(xvfb_)) break;
      continue;
    }
    char buf[32];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) {
    error_ = "Xvfb gave no display: " + read_file(options_.dir + "/xvfb.log");
    return false;
  }
  number.erase(number.find('\n'));
  const std::string display = "DISPLAY=:" + number;
  // Programs started with env_ from here on reach this display.
  env_.push_back(display);
  return true;
}

bool XtermSession::find_window() {
  const auto start = Clock::now();
  while (!past(start, 30000)) {
    if (!running(xterm_)) break;
    const auto found = run_output(
        {"xdotool", "search", "--onlyvisible", "--class", "XTerm", "getwindowgeometry"}, env_);
    // "Window 2097164\n  Position: 0,0 (screen: 0)\n  Geometry: 480x325\n"
    int w = 0, h = 0;
    std::string id;
    if (found && found->rfind("Window ", 0) == 0) {
      std::istringstream in(*found);
      std::string word;
      in >> word >> id;
      const auto g = found->find("Geometry: ");
      if (g != std::string::npos &&
          std::sscanf(found->c_str() + g, "Geometry: %dx%d", &w, &h) == 2 && w > 0 && h > 0) {
        window_ = id;
        // A window of 480x325 pixels for 80x25 cells gives cells of 6x13. The starting size in
        // options_ is used here; cols_ is what follows later resizes.
        cell_w_ = w / options_.cols;
        cell_h_ = h / options_.rows;
        // Keys go to the window whatever the pointer does.
        run_xdotool({"windowfocus", "--sync", window_});
        return true;
      }
    }
    poll(nullptr, 0, 50);
  }
  error_ = "no xterm window: " + read_file(options_.dir + "/xterm.log");
  return false;
}

XtermSession::~XtermSession() {
  // Clients go before the server, so that xterm does not lose its display while still running.
  stop(owner_);
  stop(xterm_);
  stop(xvfb_);
}

void XtermSession::run_xdotool(std::vector<std::string> args) const {
  args.insert(args.begin(), "xdotool");
  run_output(args, env_);
}

// XTEST events reach the server in order, so a click after the move lands
// where it went; xdotool's --sync would wait long for a move to where the
// pointer already is.
std::vector<std::string> XtermSession::pointer_at(int row, int col) const {
  // Aims at the middle of the cell: with 6x13 cells, row 11 and column 10 give x = 63 and y = 149.
  return {"mousemove", "--window", window_, std::to_string(col * cell_w_ + cell_w_ / 2),
          std::to_string(row * cell_h_ + cell_h_ / 2)};
}

void XtermSession::key(const std::string& keysyms) {
  run_xdotool({"key", "--clearmodifiers", keysyms});
}

void XtermSession::type(std::string_view text) {
  // The -- lets text that begins with a dash be typed instead of read as an option.
  run_xdotool({"type", "--delay", "20", "--", std::string(text)});
}

void XtermSession::click(int row, int col, int button) {
  auto args = pointer_at(row, col);
  args.insert(args.end(), {"click", std::to_string(button)});
  run_xdotool(args);
}

void XtermSession::wheel(int row, int col, bool up) {
  // X delivers the wheel as buttons 4 (up) and 5 (down), one click for each notch.
  click(row, col, up ? 4 : 5);
}

// True means that the selection was owned and the click sent, not that the program has taken the
// text; wait for that with wait_until.
bool XtermSession::paste(int row, int col, std::string_view text) {
  stop(owner_);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  // With -quiet xclip stays in the foreground, so owner_ is the process that holds the selection.
  // It must live on, since X asks the owner for the text at the time of the paste.
  owner_ = spawn({"xclip", "-quiet", "-in", "-selection", "primary"}, env_, options_.dir,
                 options_.dir + "/xclip.log", fds[0]);
  close(fds[0]);
  const bool written = write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // xclip reads its input to the end before it offers the selection, so the pipe must be closed.
  close(fds[1]);
  if (!written) return false;
  // The selection is pasted once it is owned.
  const auto start = Clock::now();
  for (;;) {
    if (run_output({"xclip", "-out", "-selection", "primary"}, env_) == std::string(text)) break;
    if (past(start, 15000)) return false;
    poll(nullptr, 0, 20);
  }
  auto args = pointer_at(row, col);
  // Shift makes xterm handle the middle button itself, even when the program inside has asked for
  // mouse reports.
  args.insert(args.begin(), {"keydown", "Shift_L"});
  args.insert(args.end(), {"click", "2", "keyup", "Shift_L"});
  run_xdotool(args);
  return true;
}

void XtermSession::resize(int rows, int cols) {
  // The next page is parsed at the new width; its height comes from the page itself. xterm may not
  // have resized yet, so follow this with wait_until.
  cols_ = cols;
  run_xdotool(
      {"windowsize", window_, std::to_string(cols * cell_w_), std::to_string(rows * cell_h_)});
}

bool XtermSession::read_screen() {
  if (!started()) return false;
  run_xdotool({"key", "Print"});
  const auto start = Clock::now();
  for (;;) {
    const std::string all = read_file(printout_);
    // Until the form feed arrives the page may be only partly written, so nothing is parsed before
    // it.
    const auto end = all.find('\f', read_);
    if (end != std::string::npos) {
      const std::string page = all.substr(read_, end - read_);
      // Moves past this page, so that the next call waits for a new one.
      read_ = end + 1;
      // The page has a line for each row of the window: a resize changes them.
      int lines = 0;
      for (char c : page) lines += c == '\n';
      cells_ = parse_printout(page, lines, cols_);
      // rows_ is cells_ as text without trailing spaces or blank rows at the bottom, so it can be
      // shorter than the window. On a blank row npos + 1 wraps to 0 and the whole text is erased.
      rows_.clear();
      for (const auto& r : cells_) {
        std::string text;
        for (const XCell& c : r) text += c.ch;
        text.erase(text.find_last_not_of(' ') + 1);
        rows_.push_back(text);
      }
      while (!rows_.empty() && rows_.back().empty()) rows_.pop_back();
      return true;
    }
    if (past(start, 10000) || !running(xterm_)) return false;
    poll(nullptr, 0, 10);
  }
}

// Takes a new page for each try and tries at least once. A single read_screen can wait up to 10
// seconds, so the total may run past timeout_ms.
bool XtermSession::wait_until(const std::function<bool()>& pred, int timeout_ms) {
  const auto start = Clock::now();
  for (;;) {
    if (read_screen() && pred()) return true;
    if (past(start, timeout_ms)) return false;
    poll(nullptr, 0, 20);
  }
}

bool XtermSession::wait_for_text(std::string_view text, int timeout_ms) {
  return wait_until([&] { return row_holding(text) >= 0; }, timeout_ms);
}

XCell XtermSession::cell(int row, int col) const {
  // A position off the page gives a default cell, so text may run past an edge.
  if (row < 0 || row >= screen_rows() || col < 0 ||
      col >= static_cast<int>(cells_[static_cast<std::size_t>(row)].size()))
    return XCell{};
  return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

// len counts cells, not bytes: one line-drawing cell adds three bytes.
std::string XtermSession::text(int row, int col, int len) const {
  std::string out;
  for (int c = col; c < col + len; ++c) out += cell(row, c).ch;
  return out;
}

// Gives the first match from the top, or -1. Rows have lost their trailing spaces, so use text to
// check for blanks at the end of a row.
int XtermSession::row_holding(std::string_view text) const {
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].find(text) != std::string::npos) return static_cast<int>(i);
  return -1;
}

std::string XtermSession::dump() const {
  std::ostringstream out;
  if (!started()) out << "xterm not started: " << error_ << "\n";
  out << "xterm screen:\n";
  for (std::size_t i = 0; i < rows_.size(); ++i)
    out << (i < 10 ? " " : "") << i << "|" << rows_[i] << "\n";
  return out.str();
}

}  // namespace e2e
