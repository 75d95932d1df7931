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
  SpawnAttr attr;
  // The renderer starts with the signal mask the program was started with,
  // and the signals it ignores for itself (or while it waits) as default.
  int err = posix_spawnattr_setsigdefault(attr.get(), &signals.defaults);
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

Stay& stay() {
  static Stay mode;
  return mode;
}

std::string stay_line(int status) {
  return "Status " + std::to_string(status) + ": press a key to go back to the panel";
}

}  // namespace panel
