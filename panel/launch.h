#pragma once
// Running the render command line through the command interpreter.
#include <optional>
#include <string>

#include "forms/term/terminal.h"

namespace panel {

// The value of the first environment entry that begins exactly "COMSPEC=",
// else "/bin/sh".
std::string command_interpreter(char** envp);

// Every maximal run of non-blank characters wrapped in single quotes (a quote
// inside written as '\''), runs of blanks kept as they are, so the interpreter
// sees the command line's words and nothing else.
std::string launch_string(const std::string& command_line);

// Runs `interpreter -c launch` with envp in the current folder and waits for
// it, ignoring SIGINT and SIGQUIT meanwhile (the child gets them as usual).
// The child starts with the signals the terminal gives (Terminal::child_signals).
// Throws forms::RuntimeError("Out of memory") when the system lacks memory,
// "Illegal function call" when the interpreter cannot be started otherwise.
void run_interpreter(const std::string& interpreter, const std::string& launch, char** envp,
                     const forms::ChildSignals& signals);

// The --dry-run mode: GO, once its checks have passed, keeps the launch string
// here instead of running it and ends the program, which prints it after the
// terminal is put back.
struct DryRun {
  bool on = false;
  std::optional<std::string> launch;
};
DryRun& dry_run();

}  // namespace panel
