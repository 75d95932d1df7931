#include "term/guard.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace term {
namespace guard {

namespace {

struct Shared {
  volatile sig_atomic_t owner = static_cast<int>(TerminalOwner::None);
  volatile sig_atomic_t got_stop = 0, got_continue = 0, got_resize = 0;
  // Whether a SIGCONT came after the last stop request: the request is then
  // answered (the program was stopped some other way and continued, or was
  // told to go on).
  volatile sig_atomic_t continued = 0;
  int in_fd = -1, out_fd = -1;
  int wake_read = -1, wake_write = -1;
  termios saved{};
  bool have_saved = false;
  // The file status flags of the two descriptors as inherited: a terminal
  // left non-blocking by an earlier program would make writes fail with
  // EAGAIN whenever the terminal reads slower than the program draws.
  int in_flags = -1, out_flags = -1;
  sigset_t original_mask;
  bool have_mask = false;
  bool started = false;
  bool xfsz_was_ignored = false;
  sigset_t ignored;  // the signals the program was started ignoring
  // The reset: the head and the tail, and what takes a line of the
  // program's away after a child.
  char head[128] = {};
  std::size_t head_len = 0;
  char tail[512] = {};
  std::size_t tail_len = 0;
  char line_off[64] = {};
  std::size_t line_off_len = 0;
  volatile sig_atomic_t line_shown = 0;
  struct sigaction previous[NSIG];
  // The dispositions child_wait() found, put back when the wait ends.
  struct sigaction before_wait[5];
  bool waiting = false;
  FatalAction actions[4] = {};
  volatile sig_atomic_t action_count = 0;
};

Shared g;

// Signals whose default ends the process: the handler puts the terminal
// back and ends with the status a shell shows for the signal.
constexpr int kEndingSignals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGUSR1, SIGUSR2, SIGALRM,
                                  SIGPIPE, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};
// Signals whose default ends the process with a core, less SIGXFSZ, which the
// program ignores (see start()): the terminal comes back, then the process
// dies of the signal, core and all.
constexpr int kCrashSignals[] = {SIGABRT, SIGBUS, SIGFPE,  SIGILL, SIGQUIT,
                                 SIGSEGV, SIGSYS, SIGTRAP, SIGXCPU};
// These three end the program whatever it inherited: Ctrl-C raises SIGINT.
bool keep_inherited_ignore(int sig) {
  return sig != SIGINT && sig != SIGTERM && sig != SIGHUP;
}

// Blocking while the program has the terminal, so that no output is lost.
void make_blocking(int fd, int* saved) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return;
  if (*saved < 0) *saved = flags;
  if (flags & O_NONBLOCK) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// The flags as the parent left them; async-signal-safe.
void put_flags_back() {
  if (g.in_flags >= 0) fcntl(g.in_fd, F_SETFL, g.in_flags);
  if (g.out_flags >= 0) fcntl(g.out_fd, F_SETFL, g.out_flags);
}

// Nothing is sent while a child has the terminal: it may still be using it.
void put_terminal_back() {
  const int owner = g.owner;
  if (owner == static_cast<int>(TerminalOwner::Program)) {
    g.owner = static_cast<int>(TerminalOwner::None);
    write_all(g.out_fd, g.head, g.head_len);
    write_all(g.out_fd, g.tail, g.tail_len);
  } else if (owner == static_cast<int>(TerminalOwner::AfterChild)) {
    g.owner = static_cast<int>(TerminalOwner::None);
    if (g.line_shown) write_all(g.out_fd, g.line_off, g.line_off_len);
  } else {
    return;
  }
  if (g.have_saved) tcsetattr(g.in_fd, TCSANOW, &g.saved);
  put_flags_back();
}

void run_fatal_actions() {
  for (sig_atomic_t i = 0; i < g.action_count; ++i) g.actions[i]();
}

extern "C" void on_ending_signal(int sig) {
  put_terminal_back();
  run_fatal_actions();
  _exit(128 + sig);
}

extern "C" void on_crash_signal(int sig) {
  const int saved_errno = errno;
  put_terminal_back();
  run_fatal_actions();
  // Whoever handled the signal before us (the default, or a sanitizer's
  // reporter) gets it once this handler returns.
  struct sigaction prev = g.previous[sig];
  if (prev.sa_handler == SIG_IGN) prev.sa_handler = SIG_DFL;
  sigaction(sig, &prev, nullptr);
  raise(sig);
  errno = saved_errno;
}

extern "C" void on_flag_signal(int sig) {
  const int saved_errno = errno;
  if (sig == SIGTSTP) {
    g.got_stop = 1;
    g.continued = 0;
  }
  if (sig == SIGCONT) {
    g.got_continue = 1;
    g.continued = 1;
  }
  if (sig == SIGWINCH) g.got_resize = 1;
  const char b = 0;
  if (g.wake_write >= 0) {
    [[maybe_unused]] ssize_t ignored = ::write(g.wake_write, &b, 1);
  }
  errno = saved_errno;
}

// The signals ignored right now.
sigset_t ignored_now() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) sigaddset(&set, sig);
  }
  return set;
}

void install(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigfillset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, nullptr);
}

void set_default(int sig) {
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

std::size_t copy_into(char* dst, std::size_t cap, const std::string& s) {
  const std::size_t n = s.size() < cap ? s.size() : cap;
  std::memcpy(dst, s.data(), n);
  return n;
}

}  // namespace

void write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

void start(int in_fd, int out_fd) {
  g.in_fd = in_fd;
  g.out_fd = out_fd;
  g.have_saved = tcgetattr(in_fd, &g.saved) == 0;
  take_back();

  if (!g.started) g.ignored = ignored_now();
  // A write past the file size limit fails with EFBIG, which a save reports
  // as a full disk, rather than ending the program in the middle of it.
  const bool ignored = signal(SIGXFSZ, SIG_IGN) == SIG_IGN;
  if (!g.started) g.xfsz_was_ignored = ignored;  // a second start finds our own
  g.started = true;

  int fds[2];
  if (g.wake_read < 0 && pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    g.wake_read = fds[0];
    g.wake_write = fds[1];
  }

  sigset_t unblock;
  sigemptyset(&unblock);
  auto ending = [&unblock](int sig) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (!(old.sa_handler == SIG_IGN && keep_inherited_ignore(sig))) install(sig, on_ending_signal);
    sigaddset(&unblock, sig);
  };
  for (int sig : kEndingSignals) ending(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) ending(sig);
  for (int sig : kCrashSignals) {
    struct sigaction sa {};
    sa.sa_handler = on_crash_signal;
    sigfillset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, &g.previous[sig]);
    sigaddset(&unblock, sig);
  }
  for (int sig : {SIGTSTP, SIGCONT, SIGWINCH}) {
    install(sig, on_flag_signal);
    sigaddset(&unblock, sig);
  }
  // A mask inherited from the parent would leave Ctrl-C, resizes and hang-ups
  // unseen; the child gets the original back.
  sigset_t before;
  if (sigprocmask(SIG_UNBLOCK, &unblock, &before) == 0 && !g.have_mask) {
    g.original_mask = before;
    g.have_mask = true;
  }
}

sigset_t hold_ending_signals() {
  sigset_t hold, before;
  sigemptyset(&hold);
  for (int sig : kEndingSignals) sigaddset(&hold, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&hold, sig);
  // A fault the held calls themselves raise still ends the program: the
  // system delivers it whatever the mask.
  for (int sig : kCrashSignals) sigaddset(&hold, sig);
  sigprocmask(SIG_BLOCK, &hold, &before);
  return before;
}

void release_signals(const sigset_t& before) {
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

const termios* saved_modes() {
  return g.have_saved ? &g.saved : nullptr;
}

bool on_fatal_signal(FatalAction action) {
  constexpr sig_atomic_t kPlaces = sizeof g.actions / sizeof g.actions[0];
  for (sig_atomic_t i = 0; i < g.action_count; ++i)
    if (g.actions[i] == action) return true;
  if (g.action_count == kPlaces) return false;
  // The place is filled before it is counted: a handler sees whole actions.
  g.actions[g.action_count] = action;
  g.action_count = g.action_count + 1;
  return true;
}

namespace {

// The signal mask the program was started with: what a child should inherit.
const sigset_t& original_signal_mask() {
  if (!g.have_mask) sigprocmask(SIG_BLOCK, nullptr, &g.original_mask);
  return g.original_mask;
}

// Adds the signals that the program ignores for itself but was not started
// ignoring (SIGXFSZ): a child should get them back as default, since an
// ignored signal stays ignored across exec.
void add_child_defaults(sigset_t* set) {
  if (!g.xfsz_was_ignored) sigaddset(set, SIGXFSZ);
}

}  // namespace

ChildSignals child_signals() {
  ChildSignals s;
  s.mask = original_signal_mask();
  s.ignored = g.started ? g.ignored : ignored_now();
  sigemptyset(&s.defaults);
  add_child_defaults(&s.defaults);
  // The wait ignores these; the child gets them as the program was started.
  for (int sig : {SIGINT, SIGQUIT})
    if (!s.ignored_at_start(sig)) sigaddset(&s.defaults, sig);
  return s;
}

void set_owner(TerminalOwner owner) {
  g.owner = static_cast<int>(owner);
}

TerminalOwner owner() {
  return static_cast<TerminalOwner>(static_cast<int>(g.owner));
}

void set_reset(const std::string& head, const std::string& tail, const std::string& line_off) {
  g.head_len = copy_into(g.head, sizeof g.head, head);
  g.tail_len = copy_into(g.tail, sizeof g.tail, tail);
  g.line_off_len = copy_into(g.line_off, sizeof g.line_off, line_off);
}

void show_line(bool shown) {
  g.line_shown = shown ? 1 : 0;
}

void take_back() {
  make_blocking(g.in_fd, &g.in_flags);
  make_blocking(g.out_fd, &g.out_flags);
}

void finish() {
  g.owner = static_cast<int>(TerminalOwner::None);
  if (g.have_saved) tcsetattr(g.in_fd, TCSADRAIN, &g.saved);
  put_flags_back();
  set_default(SIGTSTP);
  set_default(SIGCONT);
  set_default(SIGWINCH);
}

void stop_self() {
  // SIGTSTP is held while its default action goes in place: one more that
  // comes meanwhile merges with this stop rather than making a second.
  sigset_t tstp, before;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_BLOCK, &tstp, &before);
  // A continue after the request means the program was stopped some other
  // way on its way here (SIGSTOP, or SIGTTOU from the background) and has
  // been continued, or was told to go on: the request is answered.
  const bool stop = !g.continued;
  g.got_stop = 0;
  set_default(SIGTSTP);
  if (stop) raise(SIGTSTP);
  sigprocmask(SIG_SETMASK, &before, nullptr);  // the stop happens here
  install(SIGTSTP, on_flag_signal);
  g.got_continue = 0;
}

void child_wait(bool on) {
  constexpr int kWaitSignals[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGTSTP};
  static_assert(sizeof kWaitSignals / sizeof kWaitSignals[0] ==
                sizeof g.before_wait / sizeof g.before_wait[0]);
  if (on == g.waiting) return;
  if (!on) {
    g.waiting = false;
    for (std::size_t i = 0; i < sizeof kWaitSignals / sizeof kWaitSignals[0]; ++i)
      sigaction(kWaitSignals[i], &g.before_wait[i], nullptr);
    return;
  }
  const ChildSignals start = child_signals();
  for (std::size_t i = 0; i < sizeof kWaitSignals / sizeof kWaitSignals[0]; ++i) {
    const int sig = kWaitSignals[i];
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = sig == SIGTSTP ? SIG_DFL : SIG_IGN;
    // SIGHUP and SIGTERM end the program as ever, unless it was started deaf to them.
    if ((sig == SIGHUP || sig == SIGTERM) && !start.ignored_at_start(sig)) {
      sigaction(sig, nullptr, &g.before_wait[i]);
      continue;
    }
    sigaction(sig, &sa, &g.before_wait[i]);
  }
  g.waiting = true;
}

void note_stop_request() {
  g.continued = 0;
}

bool take_stop() {
  const bool got = g.got_stop;
  g.got_stop = 0;
  return got;
}

bool take_continue() {
  const bool got = g.got_continue;
  g.got_continue = 0;
  return got;
}

bool take_resize() {
  const bool got = g.got_resize;
  g.got_resize = 0;
  return got;
}

int wake_fd() {
  return g.wake_read;
}

}  // namespace guard
}  // namespace term
