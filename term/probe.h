#pragma once
// The capability probe: what the terminal's terminfo entry and the locale
// allow, turned into the backend's choices: whether the terminal can be used
// at all, its colours, its modes, the bytes that put it back, whether the
// frame writer can drive it and how each glyph goes out.
#include <array>
#include <optional>
#include <string>

#include "cells/utf8.h"
#include "term/colours.h"
#include "term/frame_writer.h"

namespace term {

// The terminfo entry as the probe reads it. Strings come without padding
// marks; an absent string is empty, an absent number -1.
class TermInfo {
 public:
  virtual ~TermInfo() = default;
  virtual std::string str(const char* name) const = 0;
  virtual int num(const char* name) const = 0;
  virtual bool flag(const char* name) const = 0;
  // The string with its parameters filled in; empty when absent.
  virtual std::string param(const char* name, int a, int b = 0) const = 0;
};

// A terminfo string without the "$<5>" padding marks that only tputs understands.
std::string strip_padding(const char* s);

struct ProbeEnv {
  cells::TextLocale locale;  // the locale's character tables
  bool no_color = false;     // NO_COLOR is set
  // NCURSES_NO_UTF8_ACS as the user set it: -1 unset, 0 the line set is to
  // be trusted in UTF-8, anything else it is not.
  int no_utf8_acs = -1;
  std::string term;  // TERM: which terminal reads the bytes
};

struct Profile {
  std::string missing;  // what makes the terminal unusable; empty when it is usable
  ColourMode colours = ColourMode::Mono;
  bool alt_screen = false;  // smcup/rmcup: the shell's screen comes back at the end
  bool mouse = false;       // mouse reports are asked for
  bool bel = false;
  cells::TextLocale locale;  // the characters the terminal is sent in
  // The terminal's byte for each line-set letter it has (acsc), 0 for none.
  std::array<char, 256> acs{};
  bool line_set = false;            // the frame writer may use the line set
  std::string modes_on, modes_off;  // mouse reports and bracketed paste
  std::string cursor_normal;        // cnorm
  // What ends the screen when there is no alternate screen to leave: a clear
  // with the cursor at the top left.
  std::string clear;
  // Sent by a signal handler: anything the interrupted output left open
  // ends, then (after a move) every mode goes back.
  std::string reset_head, reset_tail;
  std::optional<FrameCaps> writer;  // empty: ncurses draws
};

Profile probe_terminal(const TermInfo& ti, const ProbeEnv& env);

// Where the shell should go on after a signal ended the program on a
// terminal `rows` high: the bottom line, or the top of a cleared screen
// where no alternate screen hides the screen.
std::string reset_move(const TermInfo& ti, const Profile& p, int rows);

// What puts the terminal back when a child had it last and may have left
// its own modes on: the mouse, focus reports, the keypad, the cursor hidden,
// the alternate screen. The cursor stays where the child left it, so the
// shell goes on after the child's output.
std::string child_modes_off(const TermInfo& ti, const Profile& p);
// The part of it that leaves an alternate screen without moving the cursor;
// empty where the terminal has none, or no such switch is known for it.
std::string normal_screen_switch(const TermInfo& ti, const Profile& p);

// The glyphs the forms layer draws, with the line-set letter and the ASCII
// stand-in for terminals that have neither UTF-8 nor the line set.
struct Glyph {
  char32_t ch;
  char acs;
  char ascii;
  bool line;  // box and shade glyphs: ncurses' wide line set decides how they go out
};
const Glyph* find_glyph(char32_t ch);
// A character that goes out as itself: printable ASCII, or in a UTF-8 locale
// any printable character one cell wide.
bool shown_as_is(char32_t ch, const cells::TextLocale& locale);
// The cells such a character takes: 1, 2 for a wide one, 0 for a combining
// mark; -1 for one that does not go out as itself.
int shown_width(char32_t ch, const cells::TextLocale& locale);
// What the frame writer sends for a character.
GlyphBytes glyph_bytes(const Profile& p, char32_t ch);

}  // namespace term
