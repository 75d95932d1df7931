/*
 * Turns the program's arguments into a ProgramOptions and composes the texts printed for help,
 * version and a wrong argument. One table, kOptions, drives both: parse_options looks options up
 * in it and switches on the row's id, and help_text lays out the same rows. A wrong argument is
 * not thrown but returned, as the Usage action with a complaint that usage_error_text turns into
 * the final message. Apart from that constant table there is no shared state.
 */
#include "panel/options.h"

#include <algorithm>
#include <string>
#include <utility>

#include "cells/screen.h"

namespace panel {

namespace {

// clang-format off
const std::vector<ProgramOption> kOptions = {
    {OptionId::DryRun, "--dry-run", 0, nullptr,
     "GO prints the command on standard output instead of running it",
     "The panel runs as usual, but GO, once its checks have passed, puts the terminal back, "
     "prints the command exactly as the interpreter would get it after -c and a newline on "
     "standard output, runs nothing and ends with status 0. The panel draws on /dev/tty when "
     "standard output is not a terminal, so cmd=$(meridock --dry-run) captures just that line."},
    {OptionId::Stay, "--stay", 0, nullptr,
     "after GO, the renderer's output stays until a key, then the panel comes back; EXIT "
     "ends with the last renderer's status",
     "After the renderer's command of GO, its output stays on the terminal with one line under "
     "it, the command's status and \"press a key to go back to the panel\"; a key (or a paste) "
     "brings the panel back as it was, the scene included, for the next render. What was typed "
     "while the renderer ran is dropped, so the output stays until a key is pressed after it. "
     "EXIT then ends with the status of the last renderer's command (0 while none ran); Ctrl-C "
     "and signals end the panel as ever, also while the line waits. Without this option GO ends "
     "the panel."},
    {OptionId::Print, "--print", 0, nullptr,
     "print what GO would run, without the panel or a terminal",
     "No panel and no terminal: the settings are restored from MERIDOCK.CFG as at the start, "
     "and the command GO would run is printed, exactly as the interpreter would get it after -c, "
     "with a newline on standard output; the status is 0. Where GO would refuse, its notice "
     "(such as \"Input File not selected!\", or \"Illegal function call\" and what is wrong) "
     "goes to standard error instead, and the status is 1. A notice the start would show, such "
     "as one about a settings file that cannot be read, goes to standard error too, and the "
     "command is made from what the start keeps. With --scene it gives the command of any scene "
     "(EXAMPLES shows one)."},
    {OptionId::Scene, "--scene", 0, "FILE",
     "start with FILE in the File: box, as if picked in the file list",
     "FILE goes into the File: box at the start, as a pick in the file list puts a name there: "
     "as it is given, blanks, quotes and all, whether or not there is such a file here (the "
     "renderer looks for it, in the current folder and its library folders). An empty FILE "
     "leaves the box empty; of several, the last counts."},
    {OptionId::Help, "--help", 'h', nullptr, "print this help and end",
     "Prints a short usage on standard output and ends."},
    {OptionId::Version, "--version", 0, nullptr, "print the version and end",
     "Prints meridock and the version on standard output and ends."},
};
// clang-format on

const ProgramOption* find_option(const std::string& name) {
  // The match is exact: an abbreviation such as --dry finds nothing, and the parser complains of
  // it.
  for (const ProgramOption& o : kOptions)
    if (name == o.name) return &o;
  return nullptr;
}

// Starts from fresh options, so whatever was parsed before the error is dropped and the caller
// sees only the Usage action and its text.
ProgramOptions complaint(std::string text) {
  ProgramOptions o;
  o.action = ProgramOptions::Action::Usage;
  o.complaint = std::move(text);
  return o;
}

// "--scene FILE": the option as the synopsis and --help show it.
std::string spelled(const ProgramOption& o) {
  return std::string(o.name) + (o.argument ? std::string(" ") + o.argument : "");
}

}  // namespace

// The table is filled during static initialization, so code that runs in another file's static
// initializer may find it still empty.
const std::vector<ProgramOption>& program_options() {
  return kOptions;
}

ProgramOptions parse_options(int argc, const char* const* argv) {
  ProgramOptions o;
  bool print = false;
  const char* operand = nullptr;  // the first one; any at all is too many
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // A lone "-" and an empty argument are shorter than two characters and count as operands, as
    // does everything after "--".
    if (options_ended || a.size() < 2 || a[0] != '-') {
      if (!operand) operand = argv[i];
      continue;
    }
    if (a == "--") {
      options_ended = true;
      continue;
    }
    const ProgramOption* found = nullptr;
    std::optional<std::string> value;
    if (a[1] != '-') {
      // A cluster of short options; none of them takes an argument.
      for (const ProgramOption& l : kOptions)
        if (l.short_name && l.short_name == a[1]) found = &l;
      // Only the first letter is looked up. That is enough while -h is the one short name, since
      // it returns at once: -hx gives help. A short option that lets the reading go on would need
      // the later letters read too.
      if (!found) return complaint(std::string("invalid option -- '") + a[1] + "'");
    } else {
      const std::string::size_type eq = a.find('=');
      // Without "=", eq is npos and substr takes the whole argument. Only the first "=" splits, so
      // --scene=a=b gives the value "a=b".
      const std::string name = a.substr(0, eq);
      found = find_option(name);
      if (!found) return complaint("unrecognized option '" + a + "'");
      if (eq != std::string::npos) {
        if (!found->argument) return complaint("option '" + name + "' doesn't allow an argument");
        // An argument of --scene= gives an empty string, which is still a value: the scene is set,
        // to nothing, rather than left unset.
        value = a.substr(eq + 1);
      } else if (found->argument) {
        if (i + 1 >= argc) return complaint("option '" + name + "' requires an argument");
        // The next argument is taken whatever it looks like, so --scene --help starts with a scene
        // named --help. Moving i on keeps the loop from reading it again as an option.
        value = argv[++i];
      }
    }
    switch (found->id) {
      case OptionId::DryRun:
        o.dry_run = true;
        break;
      case OptionId::Stay:
        o.stay = true;
        break;
      case OptionId::Print:
        // Held back until the loop ends, so that a later bad option or an extra operand still wins
        // over --print.
        print = true;
        break;
      case OptionId::Scene:
        o.scene = value;
        // A value is certain by now, as the table gives this option an argument and the code above
        // insists on one.
        break;
      case OptionId::Help:
        // Returns with the rest unread, so neither a later bad option nor an operand already seen
        // is reported.
        o.action = ProgramOptions::Action::Help;
        return o;
      case OptionId::Version:
        o.action = ProgramOptions::Action::Version;
        return o;
    }
  }
  if (operand) return complaint(std::string("extra operand '") + operand + "'");
  if (print) o.action = ProgramOptions::Action::Print;
  return o;
}

std::string help_text() {
  // The synopsis, and each summary beside its option, wrapped within 80
  // columns under where they start. The texts are ASCII, read as UTF-8: the
  // usage needs no terminal, nor the locale a backend would take.
  const std::string command = "usage: meridock ";
  std::string usage, options, line = command;
  std::size_t width = 0;
  // The widest spelling sets the column for all the summaries: "--scene FILE" has 12 characters,
  // so indent is 2 + 12 + 2 = 16 and a summary row has 64 columns.
  for (const ProgramOption& o : kOptions) width = std::max(width, spelled(o).size());
  const std::size_t indent = 2 + width + 2;
  for (const ProgramOption& o : kOptions) {
    const std::string part = "[" + spelled(o) + "]";
    // The first test keeps a line holding only its indent from being broken off empty. The command
    // part takes 16 columns; after [--help] and its blank the line has 71, and the 11 of
    // [--version] would make 82, so that option starts the second line.
    if (line.size() > command.size() && line.size() + part.size() > 80) {
      usage += line.substr(0, line.size() - 1) + "\n";
      line = std::string(command.size(), ' ');
    }
    line += part + " ";
    std::string head = "  " + spelled(o);
    for (const std::string& row :
         cells::wrap_words(cells::TextLocale(), o.summary, static_cast<int>(80 - indent))) {
      // The subtraction cannot wrap below zero: head is at most 2 + width long, so at least two
      // blanks follow it.
      options += head + std::string(indent - head.size(), ' ') + row + "\n";
      // Later rows of the same summary are then padded from the left edge, without the option's
      // name.
      head.clear();
    }
  }
  usage += line.substr(0, line.size() - 1);
  return usage +
         "\n\n"
         "A full-screen control panel for the kormax renderer: pick the scene file and\n"
         "the render options on one 80x25 screen; GO builds the command line and runs it.\n"
         "\n" +
         options +
         "\n"
         "F1 on a control tells what it does, the renderer option it sets and when, and\n"
         "the keys that work on it.\n"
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
         "Exit status: 0 after EXIT (with --stay, the last renderer's status) and\n"
         "--print; after GO, the status of the interpreter (128+N when signal N ended\n"
         "it); 1 after a run-time error, with no terminal, or where --print finds that\n"
         "GO would refuse; 2 after a wrong argument; 128+N when ended by signal N.\n"
         "\n"
         "More in meridock(1).\n";
}

std::string usage_error_text(const ProgramOptions& options) {
  // Carries its own newlines, since main writes it with fputs, which adds none.
  return "meridock: " + options.complaint + "\nTry 'meridock --help' for more information.\n";
}

std::string version_text() {
  return std::string("meridock ") + MERIDOCK_VERSION + "\n";
}

}  // namespace panel
