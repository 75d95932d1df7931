#pragma once
// Running the render command line through the command interpreter.
#include <optional>
#include <string>

#include "term/child_signals.h"

namespace panel {

// The value of the first environment entry that begins exactly "COMSPEC=",
// else "/bin/sh".
std::string command_interpreter(char** envp);

// Runs `interpreter -c launch` with envp in the current folder and waits for
// it. Returns its status as a shell gives it: the exit status, or 128+N when
// signal N ended it. The child starts with `signals` (those of a
// term::HandOver, whose scope the run belongs in).
// Throws forms::RuntimeError("Out of memory") when the system lacks memory,
// "Illegal function call" when the interpreter cannot be started otherwise.
int run_interpreter(const std::string& interpreter, const std::string& launch, char** envp,
                    const term::ChildSignals& signals);

// The --dry-run mode: GO, once its checks have passed, keeps the launch string
// here instead of running it and ends the program, which prints it after the
// terminal is put back.
struct DryRun {
  bool on = false;
  std::optional<std::string> launch;
};
DryRun& dry_run();

// The --stay mode: after the renderer, its output stays with a line under it
// until a key, and the panel comes back; EXIT then ends with the status of
// the last renderer's command (0 while none ran).
struct Stay {
  bool on = false;
  int last_status = 0;
};
Stay& stay();
// The line under the renderer's output.
std::string stay_line(int status);

}  // namespace panel
