#pragma once
// Running the render command line through the command interpreter.
#include <optional>
#include <string>

#include "term/terminal.h"

namespace panel {

// The value of the first environment entry that begins exactly "COMSPEC=",
// else "/bin/sh".
std::string command_interpreter(char** envp);

// Runs `interpreter -c launch` with envp in the current folder and waits for
// it, ignoring SIGINT and SIGQUIT meanwhile (the child gets them as usual).
// Returns its status as a shell gives it: the exit status, or 128+N when
// signal N ended it. The child starts with the signals the terminal gives
// (Terminal::child_signals).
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

}  // namespace panel
