#pragma once
// The program's own command line: what it asks for, and the texts it prints
// without touching the terminal.
#include <string>

namespace panel {

struct ProgramOptions {
  enum class Action { Run, Help, Version, Usage };
  Action action = Action::Run;
  bool dry_run = false;  // GO prints the launch string instead of running it
};

// Read left to right: the first --help, --version or unknown argument decides.
ProgramOptions parse_options(int argc, const char* const* argv);

// One line, for standard error after a wrong argument.
extern const char kUsageLine[];
// The --help text and the --version line, each ending in a newline.
std::string help_text();
std::string version_text();

}  // namespace panel
