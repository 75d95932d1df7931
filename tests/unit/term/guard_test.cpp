// The terminal guard's fatal actions: what the layers above register runs
// when a signal ends the program, each once, and the ending status stays the
// signal's. Each case runs in a child of its own, which the signal ends.
#include "term/guard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

int g_out = -1;  // the child's end of the pipe the actions write to

void action_a() {
  term::guard::write_all(g_out, "a", 1);
}
void action_b() {
  term::guard::write_all(g_out, "b", 1);
}
void action_c() {
  term::guard::write_all(g_out, "c", 1);
}
void action_d() {
  term::guard::write_all(g_out, "d", 1);
}
void action_e() {
  term::guard::write_all(g_out, "e", 1);
}

struct Ended {
  std::string written;  // what the actions wrote, in order
  int status = -1;      // as a shell gives it
};

// In a child: registers the actions (recording whether each was taken as
// "+" or "-"), starts the guard on /dev/null and ends itself with `sig`.
Ended end_child(int sig, void (*const* actions)(), int count) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    g_out = fds[1];
    for (int i = 0; i < count; ++i)
      term::guard::write_all(g_out, term::guard::on_fatal_signal(actions[i]) ? "+" : "-", 1);
    const int null = open("/dev/null", O_RDWR);
    term::guard::start(null, null);
    raise(sig);
    _exit(0);  // not reached: the signal ends the child
  }
  close(fds[1]);
  Ended e;
  char buf[64];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
    e.written.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  e.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return e;
}

TEST(Guard, FatalActionsRunOnceEachWhenASignalEndsTheProgram) {
  struct Case {
    const char* what;
    int sig;
    std::vector<void (*)()> actions;
    const char* written;  // the registrations' answers, then what ran
    int status;
  };
  const Case cases[] = {
      {"none registered", SIGTERM, {}, "", 128 + SIGTERM},
      {"two, in order", SIGTERM, {action_a, action_b}, "++ab", 128 + SIGTERM},
      {"one registered twice runs once", SIGHUP, {action_a, action_a}, "++a", 128 + SIGHUP},
      {"a fault runs them too", SIGSEGV, {action_b}, "+b", 128 + SIGSEGV},
      {"four places, the fifth refused",
       SIGINT,
       {action_a, action_b, action_c, action_d, action_e},
       "++++-abcd",
       128 + SIGINT},
  };
  for (const Case& c : cases) {
    const Ended e = end_child(c.sig, c.actions.data(), static_cast<int>(c.actions.size()));
    EXPECT_EQ(e.written, c.written) << c.what;
    EXPECT_EQ(e.status, c.status) << c.what;
  }
}

}  // namespace
