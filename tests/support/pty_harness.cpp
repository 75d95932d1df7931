#include "pty_harness.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

int ms_since(Clock::time_point t) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// The harness keeps its own encoder: it reads the emulator's screen
// independently of the product, so a fault in the product's codec cannot
// cancel itself out in a comparison.
void append_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// ANSI colour index 0-7 to the DOS number of the same colour; the table is
// its own inverse (red and blue, yellow/brown and cyan swap places).
constexpr int kAnsiToDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int ansi_to_dos(int idx) {
  return idx < 8 ? kAnsiToDos[idx] : kAnsiToDos[idx - 8] + 8;
}

// A continuation cell of a double-width character.
constexpr uint32_t kWideTail = static_cast<uint32_t>(-1);

VTermKey vterm_key(Key k) {
  switch (k) {
    case Key::Tab:
    case Key::ShiftTab:
      return VTERM_KEY_TAB;
    case Key::Enter:
      return VTERM_KEY_ENTER;
    case Key::Escape:
      return VTERM_KEY_ESCAPE;
    case Key::Backspace:
      return VTERM_KEY_BACKSPACE;
    case Key::Delete:
      return VTERM_KEY_DEL;
    case Key::Up:
      return VTERM_KEY_UP;
    case Key::Down:
      return VTERM_KEY_DOWN;
    case Key::Left:
      return VTERM_KEY_LEFT;
    case Key::Right:
      return VTERM_KEY_RIGHT;
    case Key::Home:
      return VTERM_KEY_HOME;
    case Key::End:
      return VTERM_KEY_END;
    case Key::PageUp:
      return VTERM_KEY_PAGEUP;
    case Key::PageDown:
      return VTERM_KEY_PAGEDOWN;
    case Key::Insert:
      return VTERM_KEY_INS;
    case Key::Space:
      break;
    default:
      if (k >= Key::F1 && k <= Key::F12)
        return static_cast<VTermKey>(
            VTERM_KEY_FUNCTION(1 + static_cast<int>(k) - static_cast<int>(Key::F1)));
      break;
  }
  return VTERM_KEY_NONE;
}

}  // namespace

struct Callbacks {
  static int settermprop(VTermProp prop, VTermValue* val, void* user) {
    auto* s = static_cast<PtySession*>(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE:
        s->cursor_visible_ = val->boolean != 0;
        break;
      case VTERM_PROP_ALTSCREEN:
        s->alt_screen_ = val->boolean != 0;
        break;
      case VTERM_PROP_TITLE:
        s->title_ = val->string ? val->string : "";
        break;
      case VTERM_PROP_MOUSE:
        s->mouse_mode_ = val->number;
        break;
      default:
        break;
    }
    return 1;
  }
  static int bell(void* user) {
    ++static_cast<PtySession*>(user)->bells_;
    return 1;
  }
  static void output(const char* s, size_t len, void* user) {
    static_cast<PtySession*>(user)->to_program_.append(s, len);
  }
};

namespace {
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr,                 // damage
    nullptr,                 // moverect
    nullptr,                 // movecursor
    Callbacks::settermprop,  // settermprop
    Callbacks::bell,         // bell
    nullptr,                 // resize
    nullptr,                 // sb_pushline
    nullptr,                 // sb_popline
};
}  // namespace

PtySession::PtySession(const LaunchOptions& options)
    : rows_(options.rows),
      cols_(options.cols),
      ignore_alt_screen_(options.ignore_alt_screen),
      answer_alt_screen_(options.answer_alt_screen) {
  if (options.argv.empty()) throw std::invalid_argument("PtySession: empty argv");

  // Everything the child needs is built before the fork.
  std::map<std::string, std::optional<std::string>> changes = {{"TERM", "xterm-256color"},
                                                               {"LANG", "C.UTF-8"}};
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LINES", "COLUMNS", "NO_COLOR"})
    changes[name] = std::nullopt;
  for (const auto& [name, value] : options.env) changes[name] = value;
  std::vector<std::string> env_strings = environment_with(changes);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = options.argv;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, Callbacks::output, this);
  state_ = vterm_obtain_state(vt_);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_screen_reset(screen_, 1);

  struct winsize ws {};
  const bool told = options.told_rows > 0 && options.told_cols > 0;
  ws.ws_row = static_cast<unsigned short>(!options.tell_size ? 0
                                          : told             ? options.told_rows
                                                             : rows_);
  ws.ws_col = static_cast<unsigned short>(!options.tell_size ? 0
                                          : told             ? options.told_cols
                                                             : cols_);
  pid_ = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ < 0) {
    vterm_free(vt_);
    throw std::runtime_error(std::string("forkpty: ") + strerror(errno));
  }
  if (pid_ == 0) {
    // The child: a session leader with the pty as its controlling terminal.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU,
                    SIGWINCH, SIGALRM, SIGUSR1, SIGUSR2})
      ::signal(sig, SIG_DFL);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    environ = envp.data();
    execvp(argv[0], argv.data());
    _exit(127);
  }
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtySession::~PtySession() {
  if (pid_ > 0 && !status_.finished) {
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    reap(true);
  }
  if (master_ >= 0) close(master_);
  if (vt_) vterm_free(vt_);
}

void PtySession::feed(const char* bytes, size_t len) {
  output_.append(bytes, len);
  emulate(bytes, len);
  flush_keyboard();  // answers to the program's queries go back at once
}

namespace {

// "ESC [ ? digits" at the start of `s`: where its digits end (0 when it is
// no such sequence) and their number, or that the text ends before the
// sequence could be told (its digits, final byte or "$p" still to come).
struct PrivateMode {
  std::size_t digits_end = 0;
  bool cut = false;
  std::string number;
};

PrivateMode private_mode(std::string_view s) {
  PrivateMode m;
  const std::string_view lead = "\033[?";
  if (s.size() < lead.size()) {
    m.cut = lead.substr(0, s.size()) == s;
    return m;
  }
  if (s.substr(0, lead.size()) != lead) return m;
  std::size_t j = lead.size();
  while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
  m.number = std::string(s.substr(lead.size(), j - lead.size()));
  m.cut = j >= s.size() || (s[j] == '$' && j + 1 >= s.size());
  m.digits_end = j;
  return m;
}

}  // namespace

void PtySession::emulate(const char* bytes, size_t len) {
  if (!ignore_alt_screen_ && !answer_alt_screen_) {
    vterm_input_write(vt_, bytes, len);
    return;
  }
  const std::string s = held_ + std::string(bytes, len);
  held_.clear();
  std::size_t done = 0;  // bytes of s already with the emulator
  auto pass_until = [&](std::size_t end) {
    if (end > done) vterm_input_write(vt_, s.data() + done, end - done);
    done = end;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\033') continue;
    const PrivateMode m = private_mode(std::string_view(s).substr(i));
    const bool alternate = m.number == "47" || m.number == "1047" || m.number == "1049";
    if (m.cut) {
      pass_until(i);
      held_ = s.substr(i);
      return;
    }
    if (m.digits_end == 0 || !alternate) continue;
    const std::size_t end = i + m.digits_end;
    const char final_byte = s[end];
    if (ignore_alt_screen_ && (final_byte == 'h' || final_byte == 'l')) {
      pass_until(i);
      done = end + 1;
    } else if (answer_alt_screen_ && m.number == "1049" && final_byte == '$' && s[end + 1] == 'p') {
      pass_until(i);  // the state the question finds
      to_program_ += std::string("\033[?1049;") + (alt_screen_ ? "1" : "2") + "$y";
      done = end + 2;
    }
  }
  pass_until(s.size());
}

void PtySession::flush_keyboard() {
  size_t done = 0;
  // A slow program (a loaded machine, the sanitizers) still gets every byte;
  // only one that has read nothing for this long is taken as stuck.
  constexpr int kStuckMs = 10000;
  auto progress = Clock::now();
  while (done < to_program_.size()) {
    ssize_t n = write(master_, to_program_.data() + done, to_program_.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      progress = Clock::now();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && ms_since(progress) < kStuckMs) {
      // The program is not reading; let it write, and drain what it wrote.
      struct pollfd p {
        master_, POLLOUT, 0
      };
      poll(&p, 1, 10);
      char buf[4096];
      ssize_t r = read(master_, buf, sizeof buf);
      if (r > 0) {
        output_.append(buf, static_cast<size_t>(r));
        emulate(buf, static_cast<size_t>(r));
      }
      continue;
    }
    break;  // the program is gone or stuck: drop the rest
  }
  to_program_.clear();
}

bool PtySession::read_some(int timeout_ms) {
  if (eof_) {
    if (timeout_ms > 0) usleep(static_cast<useconds_t>(std::min(timeout_ms, 10)) * 1000);
    return false;
  }
  struct pollfd p {
    master_, POLLIN, 0
  };
  int r = poll(&p, 1, timeout_ms);
  if (r <= 0) return false;
  char buf[65536];
  ssize_t n = read(master_, buf, sizeof buf);
  if (n > 0) {
    feed(buf, static_cast<size_t>(n));
    return true;
  }
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) eof_ = true;  // EIO: no slave left
  return false;
}

void PtySession::pump(int timeout_ms) {
  flush_keyboard();
  if (read_some(timeout_ms))
    while (read_some(0)) {
    }
  reap(false);
}

void PtySession::reap(bool block) {
  if (pid_ <= 0 || status_.finished) return;
  int st = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &st, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r != pid_) return;
  status_.finished = true;
  if (WIFEXITED(st)) {
    status_.exited = true;
    status_.code = WEXITSTATUS(st);
  } else if (WIFSIGNALED(st)) {
    status_.signal = WTERMSIG(st);
  }
}

void PtySession::send(std::string_view bytes) {
  to_program_.append(bytes.data(), bytes.size());
  flush_keyboard();
}

void PtySession::key(Key k, int times, int mods) {
  const auto m = static_cast<VTermModifier>(mods);
  for (int i = 0; i < times; ++i) {
    switch (k) {
      case Key::Space:
        vterm_keyboard_unichar(vt_, ' ', m);
        break;
      case Key::ShiftTab:
        vterm_keyboard_key(vt_, VTERM_KEY_TAB, static_cast<VTermModifier>(mods | VTERM_MOD_SHIFT));
        break;
      default:
        vterm_keyboard_key(vt_, vterm_key(k), m);
        break;
    }
    flush_keyboard();
  }
}

void PtySession::mouse(int row, int col, int button) {
  vterm_mouse_move(vt_, row, col, VTERM_MOD_NONE);
  vterm_mouse_button(vt_, button, true, VTERM_MOD_NONE);
  if (button <= 3) vterm_mouse_button(vt_, button, false, VTERM_MOD_NONE);
  flush_keyboard();
}

void PtySession::click(int row, int col) {
  mouse(row, col, 1);
}

void PtySession::press(int row, int col) {
  vterm_mouse_move(vt_, row, col, VTERM_MOD_NONE);
  vterm_mouse_button(vt_, 1, true, VTERM_MOD_NONE);
  flush_keyboard();
}

void PtySession::release(int row, int col) {
  vterm_mouse_move(vt_, row, col, VTERM_MOD_NONE);
  vterm_mouse_button(vt_, 1, false, VTERM_MOD_NONE);
  flush_keyboard();
}

void PtySession::paste(std::string_view text) {
  vterm_keyboard_start_paste(vt_);
  to_program_.append(text.data(), text.size());
  vterm_keyboard_end_paste(vt_);
  flush_keyboard();
}

void PtySession::wheel(int row, int col, bool up) {
  mouse(row, col, up ? 4 : 5);
}

void PtySession::click_sgr(int row, int col) {
  std::string at = std::to_string(col + 1) + ";" + std::to_string(row + 1);
  send("\x1b[<0;" + at + "M\x1b[<0;" + at + "m");
}

bool PtySession::wait_quiet(int quiet_ms, int max_ms) {
  flush_keyboard();
  auto start = Clock::now();
  auto last = start;
  while (ms_since(start) < max_ms) {
    int left = quiet_ms - ms_since(last);
    if (left <= 0) break;
    if (read_some(left)) last = Clock::now();
    reap(false);
  }
  reap(false);
  return ms_since(last) >= quiet_ms;
}

bool PtySession::wait_until(const std::function<bool()>& pred, int timeout_ms) {
  flush_keyboard();
  auto start = Clock::now();
  while (true) {
    while (read_some(0)) {
    }
    reap(false);
    if (pred()) return true;
    int left = timeout_ms - ms_since(start);
    if (left <= 0) return false;
    read_some(std::min(left, 20));
  }
}

bool PtySession::wait_for_text(int row, std::string_view text, int timeout_ms) {
  std::string wanted(text);
  return wait_until(
      [&] {
        if (row < 0) return screen_contains(wanted);
        return row < rows_ && row_text(row).find(wanted) != std::string::npos;
      },
      timeout_ms);
}

std::string PtySession::text(int row, int col, int len) const {
  std::string out;
  for (int c = col; c < col + len && c < cols_; ++c) {
    VTermScreenCell cell;
    if (!vterm_screen_get_cell(screen_, VTermPos{row, c}, &cell)) continue;
    if (cell.chars[0] == kWideTail) continue;
    if (cell.chars[0] == 0) {
      out += ' ';
      continue;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i)
      append_utf8(out, cell.chars[i]);
  }
  return out;
}

std::string PtySession::row_text(int row) const {
  return text(row, 0, cols_);
}

std::string PtySession::screen_text() const {
  std::string out;
  for (int r = 0; r < rows_; ++r) {
    if (r) out += '\n';
    out += row_text(r);
  }
  return out;
}

std::optional<Pos> PtySession::find_text(std::string_view wanted) const {
  for (int r = 0; r < rows_; ++r) {
    // The row's text with, for each byte, the column of its cell.
    std::string line;
    std::vector<int> col_of;
    for (int c = 0; c < cols_; ++c) {
      std::string cell = text(r, c, 1);
      line += cell;
      col_of.insert(col_of.end(), cell.size(), c);
    }
    auto at = line.find(wanted);
    if (at != std::string::npos) return Pos{r, col_of[at]};
  }
  return std::nullopt;
}

namespace {

int nearest_palette(VTermState* state, VTermScreen* screen, VTermColor c) {
  vterm_screen_convert_color_to_rgb(screen, &c);
  int best = 0;
  long best_d = LONG_MAX;
  for (int i = 0; i < 16; ++i) {
    VTermColor p;
    vterm_state_get_palette_color(state, i, &p);
    vterm_screen_convert_color_to_rgb(screen, &p);
    long dr = c.rgb.red - p.rgb.red, dg = c.rgb.green - p.rgb.green, db = c.rgb.blue - p.rgb.blue;
    long d = dr * dr + dg * dg + db * db;
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return ansi_to_dos(best);
}

}  // namespace

int PtySession::fg(int row, int col) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
  const VTermColor& c = cell.attrs.reverse ? cell.bg : cell.fg;
  if (VTERM_COLOR_IS_DEFAULT_FG(&c)) return 7;
  if (VTERM_COLOR_IS_DEFAULT_BG(&c)) return 0;
  if (VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx < 16) return ansi_to_dos(c.indexed.idx);
  return nearest_palette(state_, screen_, c);
}

int PtySession::bg(int row, int col) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
  const VTermColor& c = cell.attrs.reverse ? cell.fg : cell.bg;
  if (VTERM_COLOR_IS_DEFAULT_FG(&c)) return 7;
  if (VTERM_COLOR_IS_DEFAULT_BG(&c)) return 0;
  if (VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx < 16) return ansi_to_dos(c.indexed.idx);
  return nearest_palette(state_, screen_, c);
}

bool PtySession::bold(int row, int col) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
  return cell.attrs.bold;
}

bool PtySession::reverse(int row, int col) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
  return cell.attrs.reverse;
}

Pos PtySession::cursor() const {
  VTermPos p;
  vterm_state_get_cursorpos(state_, &p);
  return Pos{p.row, p.col};
}

std::string PtySession::dump() const {
  std::ostringstream out;
  Pos c = cursor();
  out << "screen " << rows_ << "x" << cols_ << ", cursor " << c.row << "," << c.col
      << (cursor_visible_ ? " visible" : " hidden") << (alt_screen_ ? ", alt screen" : "") << "\n";
  for (int r = 0; r < rows_; ++r) {
    char num[16];
    snprintf(num, sizeof num, "%2d|", r);
    out << num << row_text(r) << "|\n";
  }
  return out.str();
}

void PtySession::resize(int rows, int cols) {
  pump(0);
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
  struct winsize ws {};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  // The kernel sends SIGWINCH to the terminal's foreground process group.
  ioctl(master_, TIOCSWINSZ, &ws);
}

void PtySession::disturb(std::string_view bytes) {
  pump(0);
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

void PtySession::signal(int sig) {
  if (pid_ > 0 && !status_.finished) kill(pid_, sig);
}

ExitStatus PtySession::wait_exit(int timeout_ms) {
  flush_keyboard();
  auto start = Clock::now();
  while (!status_.finished && ms_since(start) < timeout_ms) {
    read_some(20);
    reap(false);
  }
  if (status_.finished) {
    // Take in the last things it wrote (the terminal put back) before
    // anyone looks at the screen.
    auto drain = Clock::now();
    auto last = drain;
    while (!eof_ && ms_since(drain) < 1000 && ms_since(last) < 100)
      if (read_some(20)) last = Clock::now();
  }
  return status_;
}

std::optional<struct termios> PtySession::modes() const {
  struct termios t;
  if (tcgetattr(master_, &t) != 0) return std::nullopt;
  return t;
}

bool PtySession::set_modes(const struct termios& t) {
  return tcsetattr(master_, TCSANOW, &t) == 0;
}

bool PtySession::bracketed_paste() {
  const size_t before = to_program_.size();
  vterm_keyboard_start_paste(vt_);
  vterm_keyboard_end_paste(vt_);
  const bool bracketed = to_program_.size() > before;
  to_program_.resize(before);
  return bracketed;
}

std::string shell_unquote(std::string_view q) {
  std::string out;
  for (size_t i = 0; i < q.size(); ++i) {
    char c = q[i];
    if (c == '\'') {
      size_t end = q.find('\'', i + 1);
      if (end == std::string_view::npos) end = q.size();
      out.append(q.substr(i + 1, end - i - 1));
      i = end;
    } else if (c == '\\' && i + 1 < q.size()) {
      out += q[++i];
    } else {
      out += c;
    }
  }
  return out;
}

std::vector<std::string> environment_with(
    const std::map<std::string, std::optional<std::string>>& changes) {
  std::map<std::string, std::optional<std::string>> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    const auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : changes) env[name] = value;
  std::vector<std::string> out;
  for (const auto& [name, value] : env)
    if (value) out.push_back(name + "=" + *value);
  return out;
}

std::optional<std::string> run_output(std::vector<std::string> args,
                                      const std::vector<std::string>& env) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_strings = env;
  std::vector<char*> envp;
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (err != 0) {
    close(out[0]);
    return std::nullopt;
  }
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

long proc_status_number(pid_t pid, const std::string& field) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/meridock-e2e-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error(std::string("mkdtemp: ") + strerror(errno));
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void TempDir::write(std::string_view name, std::string_view bytes, bool executable) const {
  std::string p = file(name);
  {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  if (executable) chmod(p.c_str(), 0755);
}

std::optional<std::string> TempDir::read(std::string_view name) const {
  std::ifstream f(file(name), std::ios::binary);
  if (!f) return std::nullopt;
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool TempDir::exists(std::string_view name) const {
  std::error_code ec;
  return std::filesystem::exists(file(name), ec);
}

}  // namespace e2e
