/*
 * Runs a program on a pseudo-terminal of its own, plays scripted keys to it and measures each
 * answer in bytes, time and CPU, along with peak memory. run_session drives the work: Child owns
 * the process and the terminal, read_answer carries bytes between that terminal and the Emulator,
 * and snapshots taken before and after a step give the ideal encoding and the lower bound to
 * compare with. The emulator must have been fed a whole answer before the next keys are encoded or
 * a snapshot is taken. The history and the `before` snapshot move forward together, after a step
 * has been recorded.
 */
#include "bench/session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "bench/encoder.h"
#include "bench/lower_bound.h"

namespace bench {

// ============================================================== processes

namespace {

// The emulator encodes the key, so the bytes follow the modes the program has switched on: Up is
// ESC [ A normally, but ESC O A once application cursor keys are set. Call it only when the
// emulator is up to date, since Emulator::key and Emulator::text also discard output that is still
// pending.
std::string key_bytes(Emulator& e, const Key& k) {
  std::string one;
  switch (k.kind) {
    case Key::Tab:
      one = e.key(VTERM_KEY_TAB);
      break;
    case Key::BackTab:
      one = e.key(VTERM_KEY_TAB, VTERM_MOD_SHIFT);
      break;
    case Key::Enter:
      one = e.key(VTERM_KEY_ENTER);
      break;
    case Key::Escape:
      one = e.key(VTERM_KEY_ESCAPE);
      break;
    case Key::Backspace:
      one = e.key(VTERM_KEY_BACKSPACE);
      break;
    case Key::Left:
      one = e.key(VTERM_KEY_LEFT);
      break;
    case Key::Right:
      one = e.key(VTERM_KEY_RIGHT);
      break;
    case Key::PageDown:
      one = e.key(VTERM_KEY_PAGEDOWN);
      break;
    case Key::PageUp:
      one = e.key(VTERM_KEY_PAGEUP);
      break;
    case Key::Up:
      one = e.key(VTERM_KEY_UP);
      break;
    case Key::Down:
      one = e.key(VTERM_KEY_DOWN);
      break;
    case Key::End:
      one = e.key(VTERM_KEY_END);
      break;
    case Key::Text:
      one = e.text(k.text);
      break;
  }
  std::string out;
  // The key is encoded once and repeated, so Down with times 3 gives the same sequence three
  // times; times 0 gives nothing.
  for (int i = 0; i < k.times; ++i) out += one;
  return out;
}

}  // namespace

namespace {

// A byte dump that shows escape sequences as text: ESC as "\e", C0 as "^X".
std::string readable(std::string_view bytes) {
  std::string out;
  for (char ch : bytes) {
    // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and pass for control bytes.
    // Flipping bit 0x40 names a control: 0x0D becomes 0x4D, shown as ^M, and 0x7F becomes 0x3F,
    // shown as ^?.
    const auto c = static_cast<unsigned char>(ch);
    if (c == 0x1B)
      out += "\\e";
    else if (c < 0x20 || c == 0x7F)
      out += "^" + std::string(1, static_cast<char>(c ^ 0x40));
    else
      out += static_cast<char>(c);
  }
  return out;
}

// Copies our own environment without the variables that would change how a terminal program draws,
// then adds fixed values, so results do not depend on the shell the benchmark was started from.
std::vector<std::string> child_environment(const std::string& term, int escape_delay_ms) {
  static const char* const kDropped[] = {
      "TERM=",     "LANG=",    "LANGUAGE=", "LC_",    "LINES=", "COLUMNS=", "NO_COLOR=",
      "ESCDELAY=", "NCURSES_", "TERMINFO",  "DIALOG", "NEWT_",  "TERMCAP=", "COLORTERM="};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view s(*e);
    bool drop = false;
    // A prefix test: entries ending in "=" match one exact name, the others a family. "LC_" drops
    // LC_ALL and LC_CTYPE, while "TERM=" leaves a variable such as TERMINAL alone.
    for (const char* d : kDropped) drop = drop || s.rfind(d, 0) == 0;
    if (!drop) env.emplace_back(s);
  }
  env.push_back("TERM=" + term);
  env.push_back("LANG=C.UTF-8");
  // Every curses program waits as long for the rest of an escape sequence.
  env.push_back("ESCDELAY=" + std::to_string(escape_delay_ms));
  return env;
}

// Reads a /proc file whole (they are small) with plain system calls.
std::string read_proc(const std::string& path) {
  std::string out;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // The process may have gone already; the empty string makes proc_field_kb answer -1, which the
  // sampler skips.
  if (fd < 0) return out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return out;
}

// strtol skips the blanks after the name and stops at the unit, so "VmHWM:    1234 kB" gives 1234.
// A missing field gives -1, which differs from a real 0.
long proc_field_kb(const std::string& text, const char* field) {
  const std::size_t at = text.find(field);
  return at == std::string::npos ? -1
                                 : std::strtol(text.c_str() + at + std::strlen(field), nullptr, 10);
}

// Samples the program's memory every 2 ms while it runs and keeps each peak:
// VmHWM (the kernel keeps that peak itself), PSS, and private pages
// (Private_Clean + Private_Dirty), which leave out shared libraries' pages.
class MemorySampler {
 public:
  explicit MemorySampler(pid_t pid) : pid_(pid), thread_([this] { loop(); }) {}
  ~MemorySampler() { stop(); }
  MemorySampler(const MemorySampler&) = delete;
  MemorySampler& operator=(const MemorySampler&) = delete;
  // May be called again: after the first join the thread is no longer joinable. It waits for a
  // sample in progress and the short sleep after it, and the peaks stay readable afterwards.
  void stop() {
    if (thread_.joinable()) {
      done_ = true;
      thread_.join();
    }
  }
  // Runs on the sampling thread and, through Child::memory and Child::stop, on the session's
  // thread too. The slow /proc reads stay outside the lock, which covers only the update of the
  // peaks.
  void sample() {
    const std::string base = "/proc/" + std::to_string(pid_);
    const std::string rollup = read_proc(base + "/smaps_rollup");
    const std::string status = read_proc(base + "/status");
    const long hwm = proc_field_kb(status, "VmHWM:");
    // The newline ties the match to the start of a line, so "SwapPss:" cannot be taken for it.
    const long pss = proc_field_kb(rollup, "\nPss:");
    const long clean = proc_field_kb(rollup, "Private_Clean:");
    const long dirty = proc_field_kb(rollup, "Private_Dirty:");
    std::lock_guard<std::mutex> lock(mutex_);
    if (hwm > 0) peak_.hwm_kb = std::max(peak_.hwm_kb, hwm);
    if (pss > 0) peak_.pss_kb = std::max(peak_.pss_kb, pss);
    // Both numbers come from the same read, so this is the peak of the sum and not the sum of two
    // peaks reached at different moments.
    if (clean >= 0 && dirty >= 0) peak_.private_kb = std::max(peak_.private_kb, clean + dirty);
    if (dirty >= 0) peak_.dirty_kb = std::max(peak_.dirty_kb, dirty);
  }
  Memory peak() {
    std::lock_guard<std::mutex> lock(mutex_);
    return peak_;
  }

 private:
  void loop() {
    while (!done_) {
      sample();
      const timespec ts{0, 2000000};
      nanosleep(&ts, nullptr);
    }
  }
  pid_t pid_;
  std::atomic<bool> done_{false};
  std::mutex mutex_;
  Memory peak_;
  // Declared last because members are constructed in order: the thread uses the flag, the mutex
  // and the peaks as soon as it starts.
  std::thread thread_;
};

// Owns the process, the master side of its terminal and the optional memory sampler. A positive
// pid_ means the process has not been reaped; it turns to -1 on reaping, so that no later signal
// or wait can reach another process given the same number.
class Child {
 public:
  Child(const Program& prog, const std::string& cwd, int escape_delay_ms) {
    const std::vector<std::string>& argv = prog.argv;
    const bool sample = prog.memory;
    // The pipe does two jobs: the child sends its start time through it, and its close-on-exec
    // flag makes the parent see end of file at the moment exec succeeds.
    int stamp[2];
    if (pipe2(stamp, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(prog.rows);
    ws.ws_col = static_cast<unsigned short>(prog.cols);
    std::vector<std::string> env = child_environment(prog.term, escape_delay_ms);
    env.insert(env.end(), prog.env.begin(), prog.env.end());
    // These pointers lead into the strings of argv and env, which must not change until exec. They
    // are built before the fork so that the child has nothing to allocate.
    std::vector<char*> argp, envp;
    for (const auto& a : argv) argp.push_back(const_cast<char*>(a.c_str()));
    argp.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // forkpty also makes the child the leader of a new session and process group, which is why
    // stop() can signal the whole group through -pid_.
    pid_ = forkpty(&fd_, nullptr, nullptr, &ws);
    if (pid_ < 0) throw std::runtime_error("forkpty");
    if (pid_ == 0) {
      close(stamp[0]);
      if (chdir(cwd.c_str()) != 0) _exit(126);
      if (prog.limit_mb > 0) {
        // The shift turns megabytes into bytes: 64 becomes 67108864. The soft and hard limits are
        // equal, so the program cannot simply raise its own, and they hold from exec on, while it
        // is still being loaded.
        const rlimit as{static_cast<rlim_t>(prog.limit_mb) << 20, static_cast<rlim_t>(prog.limit_mb)
                                                                      << 20};
        setrlimit(RLIMIT_AS, &as);
      }
      timespec now;
      // Read as the last thing before exec, so fork and setup are not charged to the program.
      // steady_clock uses this same clock on Linux, so the stamp can be compared with
      // Clock::now().
      clock_gettime(CLOCK_MONOTONIC, &now);
      const long long ns = now.tv_sec * 1000000000LL + now.tv_nsec;
      if (write(stamp[1], &ns, sizeof ns) != sizeof ns) _exit(126);
      execvpe(argp[0], argp.data(), envp.data());
      const char msg[] = "ptymeter: cannot start the program\r\n";
      if (write(1, msg, sizeof msg - 1) < 0) _exit(127);
      _exit(127);
    }
    // Without this close the parent would hold a writing end itself, and the wait for end of file
    // below would last for ever.
    close(stamp[1]);
    long long ns = 0;
    ssize_t got;
    do got = read(stamp[0], &ns, sizeof ns);
    while (got < 0 && errno == EINTR);
    // The pipe closes on exec: from then on /proc shows the program, not our fork.
    char rest;
    while (read(stamp[0], &rest, 1) < 0 && errno == EINTR) {
    }
    close(stamp[0]);
    exec_at_ = Clock::time_point(std::chrono::nanoseconds(ns));
    // read_answer waits in ppoll; a read or write that cannot go on must return EAGAIN there
    // instead of blocking past the deadline.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    if (sample) sampler_ = std::make_unique<MemorySampler>(pid_);
  }
  ~Child() { stop(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  int fd() const { return fd_; }
  Clock::time_point exec_at() const { return exec_at_; }
  Memory memory() {
    if (!sampler_) return {};
    if (pid_ > 0) sampler_->sample();
    return sampler_->peak();
  }

  // The first call that finds the program ended also reaps it, through gone(), which keeps the
  // exit time and CPU use; later calls answer from pid_ alone.
  bool exited() {
    if (pid_ < 0) return true;
    int status;
    rusage ru{};
    if (wait4(pid_, &status, WNOHANG, &ru) == pid_) {
      gone(ru);
      return true;
    }
    return false;
  }
  // Waits up to `ms` for the program to end.
  bool wait_exit(double ms) {
    const Clock::time_point until = Clock::now() + std::chrono::microseconds(long(ms * 1000));
    while (!exited()) {
      if (Clock::now() >= until) return false;
      // Polls every 50 microseconds, which sets how finely exit_at() can tell the moment of the
      // end.
      const timespec ts{0, 50000};
      nanosleep(&ts, nullptr);
    }
    return true;
  }
  Clock::time_point exit_at() const { return exit_at_; }
  double cpu_ms() const { return cpu_ms_; }
  // The time the running program has spent on a CPU, from the scheduler's
  // own count in nanoseconds (user and system time come in 10 ms ticks, too
  // coarse for a key); -1 when the kernel keeps none.
  double cpu_so_far_ms() const {
    if (pid_ <= 0) return -1;
    // The first number is the run time in nanoseconds: 12345678 gives 12.345678 ms. strtod stops
    // at the space after it.
    const std::string stat = read_proc("/proc/" + std::to_string(pid_) + "/schedstat");
    return stat.empty() ? -1 : std::strtod(stat.c_str(), nullptr) / 1e6;
  }

  void stop() {
    if (pid_ > 0 && !exited()) {
      if (sampler_) sampler_->sample();
      kill(-pid_, SIGTERM);
      kill(pid_, SIGTERM);
      for (int i = 0; i < 100 && !exited(); ++i) {
        // A program blocked on writing to a full terminal could not finish its clean-up, so its
        // output is read and thrown away. The loop allows about a second, 100 waits of 10 ms,
        // before SIGKILL.
        drain();
        usleep(10000);
      }
      if (!exited()) {
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        int status;
        waitpid(pid_, &status, 0);
        pid_ = -1;
      }
    }
    if (sampler_) sampler_->stop();
    if (fd_ >= 0) close(fd_);
    // Marks the terminal as closed, so that the destructor does not close the same number twice
    // after an explicit stop().
    fd_ = -1;
  }

 private:
  void gone(const rusage& ru) {
    exit_at_ = Clock::now();
    // User and system time added up in milliseconds: 12 ms and 3.5 ms give 15.5.
    cpu_ms_ = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
              static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
    if (sampler_) sampler_->stop();
    pid_ = -1;
  }
  void drain() {
    char buf[4096];
    // The zero timeout in poll takes only what is there already and does not wait for more.
    pollfd p{fd_, POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN) && ::read(fd_, buf, sizeof buf) > 0) {
    }
  }
  pid_t pid_ = -1;
  int fd_ = -1;
  Clock::time_point exec_at_, exit_at_;
  double cpu_ms_ = -1;
  std::unique_ptr<MemorySampler> sampler_;
};

struct Answer {
  std::string bytes;
  // Meaningful only when `any` is true.
  Clock::time_point first, last;
  bool any = false;
  bool ready = false;   // the expected texts were all on the screen
  bool closed = false;  // the terminal closed: the program has gone
};

bool has_query(std::string_view s) {
  static const char* const kQueries[] = {"\x1b[6n",  "\x1b[c",    "\x1b[0c",  "\x1b[>c",
                                         "\x1b[>0c", "\x1b]10;?", "\x1b]11;?"};
  for (const char* q : kQueries)
    if (s.find(q) != std::string_view::npos) return true;
  return false;
}

// The screen as text, a line a row.
std::string screen_text(const Snap& s) {
  std::string out;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      const Cell& cell = s.at(r, c);
      // A cell never written counts as a space, so an expected text containing spaces also matches
      // across untouched cells.
      append_utf8(out, cell.ch[0] ? cell.ch[0] : ' ');
    }
    // The line break also keeps an expected text from matching across the end of one row and the
    // start of the next.
    out += '\n';
  }
  return out;
}

bool shows_all(const Snap& s, const std::vector<std::string>& texts) {
  const std::string screen = screen_text(s);
  for (const std::string& t : texts)
    if (screen.find(t) == std::string::npos) return false;
  return true;
}

// Writes `send` and reads the answer until the output has been quiet for
// quiet_ms (or nothing came within first_wait_ms). With `ready` texts, the
// answer lasts at least until they are all on the screen (first_wait_ms is
// then the limit for that) and the quiet period counts from there. Bytes go
// to the emulator once the answer is complete, so its work does not delay
// the clock, unless they ask the terminal something or the screen is watched.
Answer read_answer(Child& child, Emulator& emu, Clock::time_point from, std::string_view send,
                   double first_wait_ms, double quiet_ms,
                   const std::vector<std::string>* ready = nullptr) {
  Answer a;
  // How many of the answer's bytes the emulator has had; everything from here on is still to be
  // fed.
  std::size_t fed = 0;
  char buf[65536];
  const bool watch = ready && !ready->empty();
  for (;;) {
    const bool waiting = watch && !a.ready;
    // With 50 ms of quiet, bytes arriving at 10 and 40 ms end the answer at 90 ms. While expected
    // texts are missing, output does not extend the wait: the limit stays first_wait_ms after
    // `from`.
    const Clock::time_point deadline =
        a.any && !waiting
            ? a.last + std::chrono::microseconds(static_cast<long>(quiet_ms * 1000))
            : from + std::chrono::microseconds(static_cast<long>(first_wait_ms * 1000));
    const Clock::time_point now = Clock::now();
    if (now >= deadline && send.empty()) break;
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::max(deadline - now, Clock::duration::zero()));
    timespec ts{static_cast<time_t>(left.count() / 1000000000),
                static_cast<long>(left.count() % 1000000000)};
    // Asks for POLLOUT only while keys remain to be sent; a terminal is nearly always writable, so
    // otherwise ppoll would return at once and the loop would spin.
    pollfd p{child.fd(), static_cast<short>(POLLIN | (send.empty() ? 0 : POLLOUT)), 0};
    const int r = ppoll(&p, 1, &ts, nullptr);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) continue;
    if ((p.revents & POLLOUT) && !send.empty()) {
      const ssize_t n = ::write(child.fd(), send.data(), send.size());
      // A write may take only part of the keys; the rest goes out on a later round, while the
      // answer is already being read.
      if (n > 0) send.remove_prefix(static_cast<std::size_t>(n));
      if (n < 0 && errno != EAGAIN && errno != EINTR) send = {};
    }
    if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
    const ssize_t n = ::read(child.fd(), buf, sizeof buf);
    if (n <= 0) {
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      a.closed = true;  // EIO: the program has gone and the terminal with it
      break;
    }
    // Taken straight after the read, before any emulator work, so that work is not counted in the
    // program's time.
    const Clock::time_point t = Clock::now();
    if (!a.any) a.first = t;
    a.any = true;
    a.last = t;
    a.bytes.append(buf, static_cast<std::size_t>(n));
    // Looks at all bytes not yet fed and at the 8 before them, so a query split between two reads
    // is still found. The longest pattern has 6 bytes. Seeing an old query again only feeds the
    // emulator earlier; nothing is fed twice.
    if (watch || has_query(std::string_view(a.bytes).substr(fed > 8 ? fed - 8 : 0))) {
      emu.feed(std::string_view(a.bytes).substr(fed));
      fed = a.bytes.size();
      const std::string reply = emu.take_output();
      if (!reply.empty() && ::write(child.fd(), reply.data(), reply.size()) < 0) {
      }
      if (watch && !a.ready) a.ready = shows_all(emu.snap(), *ready);
    }
  }
  // Feeds what is left, so that the caller's next snapshot shows the whole answer. Any reply goes
  // out now, because encoding the next key would discard it.
  emu.feed(std::string_view(a.bytes).substr(fed));
  const std::string reply = emu.take_output();
  if (!reply.empty() && ::write(child.fd(), reply.data(), reply.size()) < 0) {
  }
  return a;
}

}  // namespace

SessionResult run_session(const Program& prog, const Options& opt, bool trace) {
  SessionResult res;
  std::ofstream dump;
  if (trace && !opt.trace.empty()) {
    dump.open(opt.trace, std::ios::app);
    dump << "==== " << prog.name << "\n";
  }
  Emulator emu;
  std::string history;
  Snap before = emu.snap();
  Child child(prog, prog.cwd.empty() ? opt.scratch : opt.scratch + "/" + prog.cwd,
              opt.escape_delay_ms);

  // Call it after read_answer and before `before` and `history` are moved on: it compares the
  // screen as it was before the step with the screen now.
  auto record = [&](const std::string& label, const Answer& a, Clock::time_point from,
                    int scrolls_before, double cpu_ms = -1) {
    const Snap after = emu.snap();
    Measure m;
    m.label = label;
    m.step_cpu_ms = cpu_ms;
    m.bytes = a.bytes.size();
    m.answered = a.any;
    m.ms_last = a.any ? ms_between(from, a.last) : 0;
    // The emulator is fixed at 25 rows by 80 columns, so for another size its screen says nothing
    // about the ideal or the bound; bytes and times are kept.
    if (!prog.at_80x25()) {
      // A first frame counts only when it was drawn, not an error message.
      if (label == "first frame") m.answered = a.ready;
      res.measures.push_back(m);
      return;
    }
    const Caps caps = caps_for(prog.term);
    const std::string ideal = ideal_bytes(before, after, caps);
    m.ideal = ideal.size();
    // When lines moved during the answer, no bound is computed and -1 stands for that.
    m.bound = emu.scrolls() == scrolls_before ? lower_bound_bytes(before, after, caps) : -1;
    if (dump.is_open())
      dump << "-- " << label << ": " << m.bytes << " bytes, ideal " << m.ideal << ", bound "
           << m.bound << "\n"
           << readable(a.bytes) << "\n-- ideal: " << readable(ideal) << "\n";
    // At this point `history` ends where `before` was taken, which is the state the ideal bytes
    // start from.
    if (!encoding_holds(history, ideal, after)) ++res.encoder_mismatches;
    res.measures.push_back(m);
  };

  if (!prog.ready.empty()) {
    const int scrolls = emu.scrolls();
    // Timed from the child's own stamp, so the first frame includes the program's loading and
    // start-up.
    const Answer a =
        read_answer(child, emu, child.exec_at(), {}, 60000, opt.first_quiet_ms, &prog.ready);
    if (!a.ready)
      res.problem = prog.limit_mb > 0 ? "no first frame within the address-space limit of " +
                                            std::to_string(prog.limit_mb) + " MB"
                                      : "the first frame never showed all of its expected texts";
    record("first frame", a, child.exec_at(), scrolls);
    history += a.bytes;
    before = emu.snap();
  } else {
    // The echo program is ready once its terminal is raw; give it that moment.
    read_answer(child, emu, child.exec_at(), {}, 200, 50);
  }

  for (const Step& step : prog.steps) {
    std::string bytes;
    // Encoded step by step, since an earlier answer may have changed the keyboard modes, and
    // before the clock starts.
    for (const Key& k : step.keys) bytes += key_bytes(emu, k);
    const int scrolls = emu.scrolls();
    // A step without a label only brings the program to some state: it yields no measure, but its
    // bytes still join the history.
    const bool measured = !step.label.empty();
    const double cpu_before = measured ? child.cpu_so_far_ms() : -1;
    const Clock::time_point sent = Clock::now();
    Answer a = read_answer(child, emu, sent, bytes,
                           measured ? std::max(step.first_wait_ms, 1500.0) : step.first_wait_ms,
                           measured ? opt.key_quiet_ms : step.quiet_ms);
    if (step.until_exit) {
      Measure m;
      m.label = step.label;
      m.bytes = a.bytes.size();
      // Here the time runs to the end of the process, not to its last byte, and the CPU time
      // covers the whole run. If it has not ended within 3 seconds, the step counts as unanswered.
      m.answered = child.wait_exit(3000);
      m.ms_last = m.answered ? ms_between(sent, child.exit_at()) : 0;
      m.cpu_ms = child.cpu_ms();
      res.measures.push_back(m);
      break;
    }
    if (measured) {
      const double cpu_after = child.cpu_so_far_ms();
      record(step.label, a, sent, scrolls,
             cpu_before >= 0 && cpu_after >= cpu_before ? cpu_after - cpu_before : -1);
    }
    history += a.bytes;
    before = emu.snap();
    if (a.closed || child.exited()) break;
    if (measured && !step.undo.empty() && res.measures.back().step_cpu_ms >= 0) {
      // The step again after its undo: the bytes and times are the first's.
      std::vector<double> cpu = {res.measures.back().step_cpu_ms};
      std::string undo;
      for (const Key& k : step.undo) undo += key_bytes(emu, k);
      // Starts at 1 because the first run is already in `cpu`: with cpu_repeats 5, up to four more
      // rounds are made.
      for (int i = 1; i < opt.cpu_repeats && !child.exited(); ++i) {
        const Answer back =
            read_answer(child, emu, Clock::now(), undo, step.first_wait_ms, opt.key_quiet_ms);
        history += back.bytes;
        // Read once the undo has gone quiet, so that its cost stays out of the figure.
        const double from = child.cpu_so_far_ms();
        const Answer again = read_answer(child, emu, Clock::now(), bytes,
                                         std::max(step.first_wait_ms, 1500.0), opt.key_quiet_ms);
        const double to = child.cpu_so_far_ms();
        history += again.bytes;
        if (back.closed || again.closed || from < 0 || to < from) break;
        cpu.push_back(to - from);
      }
      std::sort(cpu.begin(), cpu.end());
      // The median, so one disturbed run does not shift the result: index 2 of five values, and
      // with four values the upper of the two middle ones.
      res.measures.back().step_cpu_ms = cpu[cpu.size() / 2];
      before = emu.snap();
      if (child.exited()) break;
    }
  }
  // Taken before `child` is destroyed. A program still running is sampled once more; for one that
  // has ended, the peaks collected so far are returned.
  res.memory = child.memory();
  return res;
}

}  // namespace bench
