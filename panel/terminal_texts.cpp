/*
 * Turns what the terminal backend reports into text for the user: a start failure becomes one
 * "meridock:" line, and a terminal that is too small becomes a three-line notice. terminal_texts
 * passes that notice as a function, so it is composed from the size and interrupt character given
 * at each call.
 */
#include "panel/terminal_texts.h"

#include <cstring>

namespace panel {

std::string start_failure_text(const term::TerminalUnavailable& why) {
  using Reason = term::TerminalUnavailable::Reason;
  switch (why.reason) {
    case Reason::NotATerminal:
      return "meridock: standard input is not a terminal";
    case Reason::NoType:
      return "meridock: the TERM environment variable is not set";
    case Reason::UnknownType:
      return "meridock: cannot use the terminal type \"" + why.term + "\"";
    case Reason::Unusable:
      return "meridock: the terminal type \"" + why.term + "\" cannot be used: it has no " +
             why.missing;
    case Reason::NoDescriptor:
      return std::string("meridock: cannot read the terminal type's entry: ") +
             std::strerror(why.error);
  }
  // A reason without a case above ends here; with no default label, the compiler can warn when one
  // is missing.
  return "meridock: the terminal cannot be used";
}

std::string control_name(unsigned char c) {
  // '@' is 64, so 26 gives 90, "Ctrl-Z"; 0 fails the range and reaches the last return.
  if (c >= 1 && c <= 31) return std::string("Ctrl-") + static_cast<char>('@' + c);
  if (c == 0x7F) return "Ctrl-?";
  return "The interrupt key";
}

std::vector<std::string> too_small_notice(int rows, int cols, unsigned char interrupt) {
  return {
      "Please make the terminal at least 80 columns by 24 rows.",
      "It is now " + std::to_string(cols) + " by " + std::to_string(rows) + ".",
      control_name(interrupt) + " ends the program.",
  };
}

term::TerminalTexts terminal_texts() {
  term::TerminalTexts texts;
  texts.too_small = too_small_notice;
  return texts;
}

}  // namespace panel
