#include "panel/options.h"

#include <cstring>

namespace panel {

const char kUsageLine[] = "usage: meridock [--dry-run] [--help] [--version]\n";

ProgramOptions parse_options(int argc, const char* const* argv) {
  ProgramOptions o;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--dry-run") == 0) {
      o.dry_run = true;
      continue;
    }
    if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0)
      o.action = ProgramOptions::Action::Help;
    else if (std::strcmp(a, "--version") == 0)
      o.action = ProgramOptions::Action::Version;
    else
      o.action = ProgramOptions::Action::Usage;
    return o;
  }
  return o;
}

std::string help_text() {
  return std::string(kUsageLine) +
         "\n"
         "A full-screen control panel for the kormax renderer: pick the scene file and\n"
         "the render options on one 80x25 screen; GO builds the command line and runs it.\n"
         "\n"
         "  --dry-run  GO prints the command on standard output instead of running it\n"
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
         "is not set; the interpreter finds kormax on its PATH.\n"
         "\n"
         "Exit status: 0 after EXIT or GO; 1 after a run-time error or with no\n"
         "terminal; 2 after a wrong argument; 128+N when ended by signal N.\n"
         "\n"
         "More in meridock(1).\n";
}

std::string version_text() {
  return std::string("meridock ") + MERIDOCK_VERSION + "\n";
}

}  // namespace panel
