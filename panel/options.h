#pragma once
// The program's own command line: what it asks for, and the texts it prints
// without touching the terminal.
#include <optional>
#include <string>
#include <vector>

namespace panel {

struct ProgramOptions {
  enum class Action { Run, Print, Help, Version, Usage };
  Action action = Action::Run;
  bool dry_run = false;              // GO prints the launch string instead of running it
  bool stay = false;                 // after GO's renderer, back to the panel
  std::optional<std::string> scene;  // --scene: the File: box at the start
  std::string complaint;             // with Usage: what is wrong, as GNU tools word it
};

// The options, one row each: the parser, --help and the manual page
// (panel/manual.h) read this table, so none of them can leave one out.
enum class OptionId { DryRun, Stay, Print, Scene, Help, Version };
struct ProgramOption {
  OptionId id;
  const char* name;      // "--scene"
  char short_name;       // 'h' for -h, else 0
  const char* argument;  // the argument's name for one that takes it ("FILE"), else nullptr
  const char* summary;   // its line in --help
  const char* manual;    // its paragraph in the manual page
};
const std::vector<ProgramOption>& program_options();

// Options are read left to right, and the first --help, --version or bad
// option decides; "--" ends the options. An option's argument follows it
// (--scene FILE) or its "=" (--scene=FILE). The program takes no operands, so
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
