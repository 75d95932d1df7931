/*
 * Starts a program on a pseudo-terminal, feeds what it writes to the emulator base class, and
 * sends back both the caller's input and the emulator's answers. Input calls have the emulator
 * encode bytes, which flush_keyboard collects and writes to the master; the waits read the master
 * through read_some, which extends output_ and updates the screen. Nothing runs in the background,
 * so the screen and status_ move on only while a member that reads or reaps is being called. Once
 * set, eof_ and status_.finished stay set. The free functions prepare a child's signals and
 * environment, run helper programs and read /proc.
 */
#include "tests/support/pty_harness.h"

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

#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace support {
namespace {

using Clock = std::chrono::steady_clock;

int ms_since(Clock::time_point t) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

}  // namespace

PtySession::PtySession(const LaunchOptions& options)
    : Emulator(options.rows, options.cols,
               EmulatorOptions{options.ignore_alt_screen, options.answer_alt_screen}) {
  if (options.argv.empty()) throw std::invalid_argument("PtySession: empty argv");

  // Everything the child needs is built before the fork.
  std::map<std::string, std::optional<std::string>> changes = {{"TERM", "xterm-256color"},
                                                               {"LANG", "C.UTF-8"}};
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LINES", "COLUMNS", "NO_COLOR"})
    changes[name] = std::nullopt;
  // Applied last, so a caller's entry replaces a default: TERM given as nullopt leaves the program
  // with no TERM.
  for (const auto& [name, value] : options.env) changes[name] = value;
  std::vector<std::string> env_strings = environment_with(changes);
  // envp and argv point into env_strings and args, so those vectors must stay unchanged until the
  // exec. Both lists end in the null pointer that exec requires.
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = options.argv;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  struct winsize ws {};
  // Both numbers must be positive to count: told_rows 5000 with told_cols 0 still reports
  // options.rows by options.cols. When tell_size is false, 0 by 0 is reported whatever they hold.
  const bool told = options.told_rows > 0 && options.told_cols > 0;
  ws.ws_row = static_cast<unsigned short>(!options.tell_size ? 0
                                          : told             ? options.told_rows
                                                             : options.rows);
  ws.ws_col = static_cast<unsigned short>(!options.tell_size ? 0
                                          : told             ? options.told_cols
                                                             : options.cols);
  pid_ = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ < 0) {
    throw std::runtime_error(std::string("forkpty: ") + strerror(errno));
  }
  if (pid_ == 0) {
    // The child: a session leader with the pty as its controlling terminal.
    reset_signals_for_child();
    // _exit skips the exit handlers and stdio buffers copied from the parent. Code 126 means the
    // folder could not be entered, 127 that the program could not be run.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    // execvp has no environment argument: it passes on environ, and its PATH search reads the new
    // PATH too.
    environ = envp.data();
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // With a blocking master, a write to a program that is not reading could hang; flush_keyboard
  // relies on getting EAGAIN instead.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtySession::~PtySession() {
  // The child leads its own session, so -pid_ names its process group and reaches descendants
  // still in it. The second kill covers a child that has not yet made that group. A reaped pid may
  // already belong to another process, hence the check of finished.
  if (pid_ > 0 && !status_.finished) {
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    reap(true);
  }
  if (master_ >= 0) close(master_);
}

void PtySession::received(const char* bytes, size_t len) {
  output_.append(bytes, len);
  feed(std::string_view(bytes, len));
  flush_keyboard();  // answers to the program's queries go back at once
}

// Writes out all that the emulator has queued. A program that is not reading may itself be blocked
// on writing, so its output is drained between attempts; feeding that output can queue new
// answers, which the loop then sends as well. The drain feeds the emulator directly because
// received() would call back into this method.
void PtySession::flush_keyboard() {
  // A slow program (a loaded machine, the sanitizers) still gets every byte;
  // only one that has read nothing for this long is taken as stuck.
  constexpr int kStuckMs = 10000;
  std::string pending = take_answers();
  size_t done = 0;
  auto progress = Clock::now();
  while (done < pending.size() || has_answers()) {
    // A new batch is taken only after the old one is fully written, which keeps the bytes in
    // order.
    if (done == pending.size()) {
      pending = take_answers();  // answered while the program's output was drained
      done = 0;
    }
    ssize_t n = ::write(master_, pending.data() + done, pending.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      // The limit applies to a stretch in which no byte was accepted, not to the whole transfer.
      progress = Clock::now();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && ms_since(progress) < kStuckMs) {
      // The program is not reading; let it write, and drain what it wrote.
      struct pollfd p {
        master_, POLLOUT, 0
      };
      // A short wait, since room for input may not appear until the output below has been read.
      poll(&p, 1, 10);
      char buf[4096];
      ssize_t r = read(master_, buf, sizeof buf);
      if (r > 0) {
        output_.append(buf, static_cast<size_t>(r));
        feed(std::string_view(buf, static_cast<size_t>(r)));
      }
      continue;
    }
    break;  // the program is gone or stuck: drop the rest
  }
  // After a break, answers may still be queued; they are discarded so that a later flush does not
  // send them.
  take_answers();
}

// Does one poll and at most one read, and returns true only when bytes arrived. False covers a
// timeout, an interruption and the end of output alike, so callers keep their own clocks.
bool PtySession::read_some(int timeout_ms) {
  if (eof_) {
    // poll is no longer used after the end, so this sleep of at most 10 ms keeps waiting callers
    // from spinning.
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
    received(buf, static_cast<size_t>(n));
    return true;
  }
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) eof_ = true;  // EIO: no slave left
  return false;
}

// The timeout applies to the first bytes; after them, reading goes on without waiting until a read
// finds nothing.
void PtySession::pump(int timeout_ms) {
  flush_keyboard();
  if (read_some(timeout_ms))
    while (read_some(0)) {
    }
  reap(false);
}

// Collects the exit status once. Without block, waitpid returns 0 for a running program and
// status_ stays as it was.
void PtySession::reap(bool block) {
  if (pid_ <= 0 || status_.finished) return;
  int st = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &st, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r != pid_) return;
  status_.finished = true;
  // exit(3) gives code 3. Death by signal 9 leaves code at -1, and shell_status() then reports
  // 137.
  if (WIFEXITED(st)) {
    status_.exited = true;
    status_.code = WEXITSTATUS(st);
  } else if (WIFSIGNALED(st)) {
    status_.signal = WTERMSIG(st);
  }
}

void PtySession::send(std::string_view bytes) {
  encode_text(bytes);
  flush_keyboard();
}

void PtySession::key(Key k, int times, int mods) {
  // Each press is flushed before the next is encoded, so modes changed by output drained in
  // between apply to the next press.
  for (int i = 0; i < times; ++i) {
    encode_key(k, mods);
    flush_keyboard();
  }
}

void PtySession::click(int row, int col) {
  encode_mouse(row, col, 1, Button::Click);
  flush_keyboard();
}

void PtySession::press(int row, int col) {
  encode_mouse(row, col, 1, Button::Press);
  flush_keyboard();
}

void PtySession::release(int row, int col) {
  encode_mouse(row, col, 1, Button::Release);
  flush_keyboard();
}

void PtySession::paste(std::string_view text) {
  encode_paste(text);
  flush_keyboard();
}

void PtySession::wheel(int row, int col, bool up) {
  // Terminals number the wheel as buttons: 4 is one notch up, 5 one notch down.
  encode_mouse(row, col, up ? 4 : 5, Button::Click);
  flush_keyboard();
}

void PtySession::click_sgr(int row, int col) {
  // SGR reports count from 1 and put the column first: row 4, column 9 becomes 10;5. The final M
  // is the press and m the release.
  std::string at = std::to_string(col + 1) + ";" + std::to_string(row + 1);
  send("\x1b[<0;" + at + "M\x1b[<0;" + at + "m");
}

bool PtySession::wait_quiet(int quiet_ms, int max_ms) {
  flush_keyboard();
  auto start = Clock::now();
  auto last = start;
  while (ms_since(start) < max_ms) {
    // Each read restarts the quiet period: with quiet_ms 80 and the last output at 50 ms, the wait
    // ends at about 130 ms.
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
    // Tested after the waiting output is taken in and before the timeout is looked at, so pred
    // runs at least once even with a timeout of 0.
    if (pred()) return true;
    int left = timeout_ms - ms_since(start);
    if (left <= 0) return false;
    // Capped at 20 ms so that a pred that depends on something other than output is also looked at
    // regularly.
    read_some(std::min(left, 20));
  }
}

bool PtySession::wait_for_text(int row, std::string_view text, int timeout_ms) {
  std::string wanted(text);
  return wait_until(
      [&] {
        if (row < 0) return screen_contains(wanted);
        return row < rows() && row_text(row).find(wanted) != std::string::npos;
      },
      timeout_ms);
}

void PtySession::resize(int rows, int cols) {
  // Output already waiting was drawn for the old size, so it is taken in first. The emulator
  // changes before the kernel tells the program, so that the redraw meets a screen of the new
  // size.
  pump(0);
  Emulator::resize(rows, cols);
  struct winsize ws {};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  // The kernel sends SIGWINCH to the terminal's foreground process group.
  ioctl(master_, TIOCSWINSZ, &ws);
}

void PtySession::disturb(std::string_view bytes) {
  // Reads the waiting output first, so that it cannot be applied on top of the disturbance.
  pump(0);
  feed_as_is(bytes);
}

void PtySession::signal(int sig) {
  if (pid_ > 0 && !status_.finished) kill(pid_, sig);
}

ExitStatus PtySession::wait_exit(int timeout_ms) {
  flush_keyboard();
  auto start = Clock::now();
  // Reading continues during the wait, because a program blocked on a full terminal could not
  // reach its exit.
  while (!status_.finished && ms_since(start) < timeout_ms) {
    read_some(20);
    reap(false);
  }
  if (status_.finished) {
    // Take in the last things it wrote (the terminal put back) before
    // anyone looks at the screen.
    auto drain = Clock::now();
    auto last = drain;
    // A descendant may hold the terminal open after the exit, so the end of output may not come;
    // 100 ms of silence or one second in total also ends the drain.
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

// An exec puts handlers back to default but keeps ignored signals ignored and the blocked mask
// unchanged, so both are reset here.
void reset_signals_for_child() {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU,
                  SIGWINCH, SIGALRM, SIGUSR1, SIGUSR2})
    ::signal(sig, SIG_DFL);
}

// The input 'it'\''s' gives it's: a quoted run, an escaped quote, then another run. An unclosed
// quote runs to the end, and a lone backslash at the end is kept.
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
    // Splits at the first equals sign, so A=b=c gives the name A and the value b=c.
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
  return run_output(std::move(args), env, -1, nullptr);
}

std::optional<std::string> run_output(std::vector<std::string> args,
                                      const std::vector<std::string>& env, int timeout_ms,
                                      const std::function<void()>& meanwhile) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_strings = env;
  std::vector<char*> envp;
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out[2];
  // Close-on-exec keeps the pipe's own descriptors out of the program; the copy made on descriptor
  // 1 does not carry the flag.
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's writing end has to go, or the read below would not see the end of the output.
  close(out[1]);
  if (err != 0) {
    close(out[0]);
    return std::nullopt;
  }
  std::string text;
  char buf[4096];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  bool given_up = false;
  for (;;) {
    pollfd p = {out[0], POLLIN, 0};
    // Wakes every 20 ms only when there is a callback to run or a deadline to check.
    const int ready = poll(&p, 1, meanwhile || timeout_ms >= 0 ? 20 : -1);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0) {
      const ssize_t n = read(out[0], buf, sizeof buf);
      if (n > 0) {
        text.append(buf, static_cast<std::size_t>(n));
        continue;
      }
      if (n == 0 || errno != EINTR) break;
    }
    if (meanwhile) meanwhile();
    if (timeout_ms >= 0 && std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      given_up = true;
      break;
    }
  }
  // Closed before the wait, so a program still writing gets an error instead of blocking on a full
  // pipe.
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // given_up is tested separately because the program may have exited with 0 just before the kill.
  if (given_up || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

long proc_status_number(pid_t pid, const std::string& field) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  // The colon keeps a field named Vm from matching VmHWM. stol skips the blanks and stops at the
  // unit, so 1234 kB gives 1234.
  while (std::getline(f, line))
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

}  // namespace support
