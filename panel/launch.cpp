#include "panel/launch.h"

#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>

#include "panel/errors.h"

namespace panel {

std::string command_interpreter(char** envp) {
  static const char kName[] = "COMSPEC=";
  if (envp)
    for (char** e = envp; *e; ++e)
      if (strncmp(*e, kName, sizeof kName - 1) == 0) return *e + sizeof kName - 1;
  return "/bin/sh";
}

namespace {

[[noreturn]] void spawn_failed(int err) {
  throw forms::RuntimeError(err == ENOMEM ? msg::kOutOfMemory : msg::kIllegalCall);
}

// Ignores SIGINT and SIGQUIT for the panel while the interpreter runs, the way
// a shell waits for a foreground command, and SIGHUP and SIGTERM too where the
// program was started ignoring them (under nohup), since only an ignored
// signal stays ignored across the exec; the old dispositions come back at the
// end of the scope.
class IgnoreInteractiveSignals {
 public:
  explicit IgnoreInteractiveSignals(const term::ChildSignals& signals) {
    for (std::size_t i = 0; i < kCount; ++i) {
      keep_ignored_[i] = signals.ignored_at_start(kSignals[i]);
      ignoring_[i] = i < 2 || keep_ignored_[i];
      if (!ignoring_[i]) continue;
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      sigaction(kSignals[i], &ignore, &old_[i]);
    }
  }
  ~IgnoreInteractiveSignals() {
    for (std::size_t i = 0; i < kCount; ++i)
      if (ignoring_[i]) sigaction(kSignals[i], &old_[i], nullptr);
  }
  IgnoreInteractiveSignals(const IgnoreInteractiveSignals&) = delete;
  IgnoreInteractiveSignals& operator=(const IgnoreInteractiveSignals&) = delete;

  // The signals the child must get back as default: those the program was
  // not started ignoring (an ignored signal stays ignored, as it would
  // without the panel in between).
  void child_defaults(sigset_t* set) const {
    sigemptyset(set);
    for (std::size_t i = 0; i < 2; ++i)
      if (!keep_ignored_[i]) sigaddset(set, kSignals[i]);
  }

 private:
  static constexpr int kSignals[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};
  static constexpr std::size_t kCount = sizeof kSignals / sizeof kSignals[0];
  bool keep_ignored_[kCount] = {};  // ignored when the program started
  bool ignoring_[kCount] = {};
  struct sigaction old_[kCount] {};
};

class SpawnAttr {
 public:
  SpawnAttr() {
    int err = posix_spawnattr_init(&attr_);
    if (err != 0) spawn_failed(err);
  }
  ~SpawnAttr() { posix_spawnattr_destroy(&attr_); }
  SpawnAttr(const SpawnAttr&) = delete;
  SpawnAttr& operator=(const SpawnAttr&) = delete;
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

}  // namespace

int run_interpreter(const std::string& interpreter, const std::string& launch, char** envp,
                    const term::ChildSignals& signals) {
  IgnoreInteractiveSignals ignoring(signals);

  SpawnAttr attr;
  sigset_t defaults;
  ignoring.child_defaults(&defaults);
  sigorset(&defaults, &defaults, &signals.defaults);
  // The renderer starts with the signal mask the program was started with.
  int err = posix_spawnattr_setsigdefault(attr.get(), &defaults);
  if (err == 0) err = posix_spawnattr_setsigmask(attr.get(), &signals.mask);
  if (err == 0)
    err = posix_spawnattr_setflags(attr.get(), POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  if (err != 0) spawn_failed(err);

  std::string arg0 = interpreter, arg1 = "-c", arg2 = launch;
  char* argv[] = {arg0.data(), arg1.data(), arg2.data(), nullptr};
  char* no_env[] = {nullptr};
  pid_t pid;
  // glibc's posix_spawn reports a failed exec in the child as its own error,
  // so a missing or non-executable interpreter is an error here, not a 127 exit.
  err = posix_spawn(&pid, interpreter.c_str(), nullptr, attr.get(), argv, envp ? envp : no_env);
  if (err != 0) spawn_failed(err);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

DryRun& dry_run() {
  static DryRun mode;
  return mode;
}

}  // namespace panel
