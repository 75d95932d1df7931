#pragma once
// The greedy encoder: the bytes a program that follows the frame writer's
// plan would send for a screen change, on what a terminal type offers.
#include <string>
#include <string_view>

#include "bench/screen_model.h"

namespace bench {

// `bright`: the bright colours as SGR 90-97 and 100-107, not 38;5;n.
std::string sgr(const Pen& a, const Pen& b, bool bright = true);

// What a terminal type offers past cursor addressing, colours and EL/ED, as
// its terminfo says: REP (rep), ECH (ech), erases in the current background
// (bce), the line set through ESC ( 0 (smacs), and the line set shifted in
// and out with SO/SI once ESC ) 0 has made it the second set (tmux's,
// screen's and the VT100's smacs, which draw in a UTF-8 locale; the Linux
// console's smacs is the same, but in UTF-8 it ignores the shifts). The
// seven types measured:
struct Caps {
  bool rep = true, ech = true, bce = true, acs = true;
  bool shift = false;
  bool bright = true;  // SGR 90-97 and 100-107 (the entry's setaf says them)
  bool line_set() const { return acs || shift; }
  const char* set_in() const { return shift ? "\x0e" : "\x1b(0"; }
  const char* set_out() const { return shift ? "\x0f" : "\x1b(B"; }
};

Caps caps_for(const std::string& term);

std::string ideal_bytes(const Snap& from, const Snap& to, Caps caps = {});

// Replays the history and then the encoding; true when that makes `want`.
bool encoding_holds(std::string_view history, std::string_view encoding, const Snap& want);

}  // namespace bench
