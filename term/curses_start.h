#pragma once
// The backend's start on a terminal, in the order it must go: the terminal
// judged by its entry before anything reaches it, then ncurses' screen,
// sized to no more than the panel draws, in the modes the backend draws in.
#include <string>

#include "term/curses.h"
#include "term/terminal.h"

namespace term {

// What the entry of the terminal `type` says, read before anything reaches
// the terminal. Throws TerminalUnavailable for a type terminfo does not know
// and for an entry the backend cannot use.
struct Entry {
  Profile profile;
  int rows = -1, cols = -1;  // its lines and cols, -1 absent
};
Entry read_entry(const std::string& type, const Output& out, const cells::TextLocale& locale);

// ncurses' screen on the terminal, in raw mode, unechoed, with the keypad.
// Its screens start one column wide with `narrow` (where the frame writer
// draws), and otherwise at the entry's size (`entry_sized`: it has lines and
// cols) or the terminal's. Throws TerminalUnavailable, the output closed
// where the backend opened it.
SCREEN* open_curses(const std::string& type, Output& out, bool narrow, bool entry_sized);

}  // namespace term
