#pragma once
// What the program says about the terminal: why it cannot start on it, and
// the notice while it is too small for the panel.
#include <string>
#include <vector>

#include "term/terminal.h"

namespace panel {

// The message the program ends with when the backend cannot start, "meridock:" first.
std::string start_failure_text(const term::TerminalUnavailable& why);

// "Ctrl-C" for the interrupt character 3, "Ctrl-?" for DEL, as stty names them.
std::string control_name(unsigned char c);

// The notice of a terminal `rows` by `cols`, smaller than the panel's 80 by 24;
// `interrupt` is the character that ends the program.
std::vector<std::string> too_small_notice(int rows, int cols, unsigned char interrupt);

// The texts the backend shows.
term::TerminalTexts terminal_texts();

}  // namespace panel
