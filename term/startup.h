#pragma once
// What the backend settles before it touches the terminal: whether it can
// start at all, the locale, where its output goes and what the environment
// asks of the probe.
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "term/probe.h"
#include "term/terminal.h"

namespace term {

// Why the program cannot start on this input and TERM (null when unset);
// nothing when it can.
std::optional<TerminalUnavailable::Reason> start_problem(bool input_is_terminal, const char* term);

// Why the terminal's entry could not be read when no file descriptor is left
// for it (a low `ulimit -n`): ncurses keeps no errno that says so, so one is
// asked for (EMFILE or ENFILE). 0 when descriptors are to be had.
int descriptor_problem();

// The character the present locale gives each byte from 0x80 when its
// character set has one byte a character (0 where it gives none).
std::array<char32_t, 128> locale_high_bytes();

// Of the bytes so far of one character in the present locale: 1 a whole
// character, 0 the start of one, -1 none.
int locale_char_status(std::string_view bytes);

// Takes the locale from the environment unless the program chose one
// already, and makes its character tables: UTF-8, or outside it what the
// locale gives each byte past ASCII and which of those can be shown.
cells::TextLocale take_locale();

// NO_COLOR and NCURSES_NO_UTF8_ACS count where they are set and not empty
// (NCURSES_NO_UTF8_ACS=0 trusts the line set); TERM names the terminal.
ProbeEnv probe_env(const cells::TextLocale& locale);

// Where the screen goes: standard output when it is the terminal, else the
// controlling terminal (`own`: the caller closes it), else standard output.
FILE* terminal_output(bool* own);

}  // namespace term
