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
  // A clear with the cursor at the top left: what takes the panel off the
  // screen at the end, before any alternate screen is left, so that it goes
  // where the terminal ignores the alternate screen too.
  std::string clear;
  // Sent by a signal handler: anything the interrupted output left open
  // ends and the screen is cleared, then every mode goes back.
  std::string reset_head, reset_tail;
  std::string kf1;  // what the terminal sends for F1
  // The cursor position report asked for (u7), where the entry says the
  // terminal answers it the way parse_replies reads; empty otherwise.
  std::string cursor_query;
  // A line of the program's under a child's output: what starts it (paste
  // reports on, so that a paste is one key) and what takes it away again.
  std::string line_on, line_off;
  std::optional<FrameCaps> writer;  // empty: ncurses draws
};

Profile probe_terminal(const TermInfo& ti, const ProbeEnv& env);

// The printable ASCII characters that a line set with this acsc shows as
// themselves.
std::array<bool, 128> line_set_keeps(const std::string& acsc);

// What puts the terminal back when a child had it last and may have left
// its own modes on, as the program found them at its start: the colours,
// the mouse, focus reports, the keypad, the cursor hidden, insert mode,
// autowrap, and the character sets as the entry starts them (G0 and G1,
// shifted in). Nothing of it moves the cursor, so the shell goes on after
// the child's output.
std::string child_modes_off(const TermInfo& ti, const Profile& p);
// The switch that leaves an alternate screen without moving the cursor;
// empty where the terminal has none, or no such switch is known for it.
std::string normal_screen_switch(const TermInfo& ti, const Profile& p);

// Whether the terminal is asked if a child left its alternate screen on
// (DECRQM of the xterm mode 1049, which the entry's rmcup leaves): the
// answer tells how to leave it.
bool asks_alternate_screen(const TermInfo& ti, const Profile& p);
inline constexpr const char* kAlternateScreenQuery = "\033[?1049$p";
// How to leave what a child left after the terminal said whether the mode
// is set (1) or reset (2), or could not tell (nullopt): set, the mode 1049
// itself, which brings back the cursor the child saved when it went up;
// reset, nothing; unknown, normal_screen_switch.
std::string child_screen_switch(const TermInfo& ti, const Profile& p, std::optional<int> mode);

// The whole terminal's scrolling region again on a terminal `rows` high,
// with the cursor where it was (saved and restored around it); empty where
// the entry cannot do that.
std::string region_reset(const TermInfo& ti, int rows);
// Origin mode off, which sends the cursor home, and the cursor back to
// (row, col) where the terminal reported it.
std::string origin_reset(const TermInfo& ti, int row, int col);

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
