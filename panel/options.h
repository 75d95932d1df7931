#pragma once
// The program's own command line: what it asks for, and the texts it prints
// without touching the terminal.
#include <string>

namespace panel {

struct ProgramOptions {
  enum class Action { Run, Help, Version, Usage };
  Action action = Action::Run;
  bool dry_run = false;   // GO prints the launch string instead of running it
  bool stay = false;      // after GO's renderer, back to the panel
  std::string complaint;  // with Usage: what is wrong, as GNU tools word it
};

// Options are read left to right, and the first --help, --version or bad
// option decides; "--" ends the options. The program takes no operands, so
// any argument that is not an option is a complaint of its own, but only
// once every option has been read (meridock x --help still helps).
ProgramOptions parse_options(int argc, const char* const* argv);

// The --help text and the --version line, each ending in a newline.
std::string help_text();
std::string version_text();
// The two lines for standard error after a wrong argument: the complaint and
// where to find help.
std::string usage_error_text(const ProgramOptions& options);

}  // namespace panel
