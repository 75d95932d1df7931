#include "panel/options.h"

#include <string>
#include <utility>

namespace panel {

namespace {

// The synopsis, the first line of --help.
const char kUsageLine[] = "usage: meridock [--dry-run] [--stay] [--help] [--version]\n";

enum class Long { DryRun, Stay, Help, Version };

struct LongOption {
  const char* name;
  Long what;
};

constexpr LongOption kLongOptions[] = {
    {"--dry-run", Long::DryRun},
    {"--stay", Long::Stay},
    {"--help", Long::Help},
    {"--version", Long::Version},
};

ProgramOptions complaint(std::string text) {
  ProgramOptions o;
  o.action = ProgramOptions::Action::Usage;
  o.complaint = std::move(text);
  return o;
}

}  // namespace

ProgramOptions parse_options(int argc, const char* const* argv) {
  ProgramOptions o;
  const char* operand = nullptr;  // the first one; any at all is too many
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (options_ended || a.size() < 2 || a[0] != '-') {
      if (!operand) operand = argv[i];
      continue;
    }
    if (a == "--") {
      options_ended = true;
      continue;
    }
    if (a[1] != '-') {
      // A cluster of short options; -h is the only one.
      if (a[1] == 'h') {
        o.action = ProgramOptions::Action::Help;
        return o;
      }
      return complaint(std::string("invalid option -- '") + a[1] + "'");
    }
    const std::string name = a.substr(0, a.find('='));
    const LongOption* found = nullptr;
    for (const LongOption& l : kLongOptions)
      if (name == l.name) found = &l;
    if (!found) return complaint("unrecognized option '" + a + "'");
    if (name.size() != a.size())
      return complaint("option '" + name + "' doesn't allow an argument");
    switch (found->what) {
      case Long::DryRun:
        o.dry_run = true;
        break;
      case Long::Stay:
        o.stay = true;
        break;
      case Long::Help:
        o.action = ProgramOptions::Action::Help;
        return o;
      case Long::Version:
        o.action = ProgramOptions::Action::Version;
        return o;
    }
  }
  if (operand) return complaint(std::string("extra operand '") + operand + "'");
  return o;
}

std::string help_text() {
  return std::string(kUsageLine) +
         "\n"
         "A full-screen control panel for the kormax renderer: pick the scene file and\n"
         "the render options on one 80x25 screen; GO builds the command line and runs it.\n"
         "\n"
         "  --dry-run  GO prints the command on standard output instead of running it\n"
         "  --stay     after GO, the renderer's output stays until a key, then the\n"
         "             panel comes back; EXIT ends with the last renderer's status\n"
         "  --help     print this help and end\n"
         "  --version  print the version and end\n"
         "\n"
         "Keys: Tab and Shift-Tab move between the controls; Space or Enter presses a\n"
         "button; the arrows move in lists, option groups and the quality bar; Escape\n"
         "answers a message box and closes the About box; Ctrl-L redraws the screen;\n"
         "Ctrl-Z suspends to the shell; Ctrl-C ends the panel. The mouse clicks, and\n"
         "its wheel scrolls the lists; a button acts when the mouse button is let go\n"
         "over it.\n"
         "\n"
         "Lists: type the start of a name to go to the next entry that begins with it,\n"
         "without regard to case; letters less than a second apart make one prefix,\n"
         "and one letter typed again goes on to the next entry with it.\n"
         "\n"
         "Text boxes: Tab selects the whole text, which typing or a paste replaces;\n"
         "Ctrl-A and Ctrl-E go to the start and the end, Ctrl-U and Ctrl-K delete to\n"
         "them, Ctrl-W deletes the word before the caret, Ctrl-Left and Ctrl-Right\n"
         "move by words.\n"
         "\n"
         "Files, in the current folder: MERIDOCK.CFG, the settings, read at the start\n"
         "and written by .CFG; KORMAX.DEF, the renderer's options, written by .DEF.\n"
         "\n"
         "GO runs the command line with \"$COMSPEC -c\", or \"/bin/sh -c\" when COMSPEC\n"
         "is not set, each word in single quotes and the -i and -o options of the\n"
         "file name one word each, blanks and all; the interpreter finds kormax on its\n"
         "PATH.\n"
         "\n"
         "Exit status: 0 after EXIT (with --stay, the last renderer's status); after\n"
         "GO, the status of the interpreter (128+N when signal N ended it); 1 after a\n"
         "run-time error or with no terminal; 2 after a wrong argument; 128+N when\n"
         "ended by signal N.\n"
         "\n"
         "More in meridock(1).\n";
}

std::string usage_error_text(const ProgramOptions& options) {
  return "meridock: " + options.complaint + "\nTry 'meridock --help' for more information.\n";
}

std::string version_text() {
  return std::string("meridock ") + MERIDOCK_VERSION + "\n";
}

}  // namespace panel
