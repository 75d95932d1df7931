#include "term/probe.h"

#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "cells/utf8.h"
#include "term/colours.h"

namespace term {

using cells::attr;
using cells::is_control_char;
using cells::is_text_char;
using cells::kScreenCols;
using cells::kScreenRows;
using cells::TextLocale;
using cells::utf8;

namespace {

constexpr Glyph kGlyphs[] = {
    {0x2500, 'q', '-', true},  {0x2502, 'x', '|', true},  {0x250C, 'l', '+', true},
    {0x2510, 'k', '+', true},  {0x2514, 'm', '+', true},  {0x2518, 'j', '+', true},
    {0x2592, 'a', '#', true},  {0x2588, '0', '#', false}, {0x25C4, ',', '<', false},
    {0x25BA, '+', '>', false}, {0x25B2, '-', '^', false}, {0x25BC, '.', 'v', false},
    {0x00B7, '~', '.', false},
};

// SGR parameters from "ESC [ ... m".
std::string sgr_params(const std::string& seq) {
  if (seq.size() < 4 || seq.compare(0, 2, "\033[") != 0 || seq.back() != 'm') return {};
  return seq.substr(2, seq.size() - 3);
}

// An entry that names every colour by its 256-colour index (rxvt-unicode's)
// gets ECMA-48's own SGR for the first eight, which every such terminal
// knows: "38;5;4" and "34" are the same blue, in half the bytes.
std::string short_colour(const std::string& params, int colour, char ground) {
  if (colour >= 0 && colour < 8 &&
      params == std::string(1, ground) + "8;5;" + std::to_string(colour))
    return std::string(1, ground) + std::to_string(colour);
  return params;
}

ColourMode colour_mode(const TermInfo& ti, const ProbeEnv& env) {
  if (env.no_color) return ColourMode::Mono;
  const int colours = ti.num("colors"), pairs = ti.num("pairs");
  const bool settable = (!ti.str("setaf").empty() && !ti.str("setab").empty()) ||
                        (!ti.str("setf").empty() && !ti.str("setb").empty());
  if (colours < 0 || pairs < 0 || !settable) return ColourMode::Mono;
  if (colours >= 16 && pairs >= 256) return ColourMode::Sixteen;
  if (colours >= 8 && pairs >= 64) return ColourMode::Eight;
  return ColourMode::Mono;
}

// Moves by n for n up to max: the parameterised capability, or its one-step
// form repeated where that is shorter. Empty when the terminal has neither.
std::vector<std::string> steps(const TermInfo& ti, const char* name, const char* one, int max) {
  const std::string step = ti.str(one);
  std::vector<std::string> table(static_cast<std::size_t>(max) + 1);
  bool any = false;
  for (int n = 1; n <= max; ++n) {
    std::string best = ti.param(name, n), repeated;
    for (int i = 0; i < n && !step.empty() && n <= 8; ++i) repeated += step;
    if (!repeated.empty() && (best.empty() || repeated.size() < best.size())) best = repeated;
    any = any || !best.empty();
    table[static_cast<std::size_t>(n)] = std::move(best);
  }
  return any ? table : std::vector<std::string>{};
}

// A capability of one parameter for n from 1 to max, or empty.
std::vector<std::string> counts(const TermInfo& ti, const char* name, int max) {
  std::vector<std::string> table(static_cast<std::size_t>(max) + 1);
  for (int n = 1; n <= max; ++n) {
    table[static_cast<std::size_t>(n)] = ti.param(name, n);
    if (table[static_cast<std::size_t>(n)].empty()) return {};
  }
  return table;
}

// "rep" sends a character and then repeats it: the writer has sent the
// character already, so [n] holds what follows it for n more.
std::vector<std::string> repeats(const TermInfo& ti, int max) {
  std::vector<std::string> table(static_cast<std::size_t>(max) + 1);
  for (int n = 1; n <= max; ++n) {
    const std::string full = ti.param("rep", 'a', n + 1);
    if (full.size() < 2 || full[0] != 'a' || full.find('a', 1) != std::string::npos) return {};
    table[static_cast<std::size_t>(n)] = full.substr(1);
  }
  return table;
}

// Terminals whose entries say the line set is lost in UTF-8 (U8) although
// they draw it there: a multiplexer translates the line set of its pane
// itself. Shown by drawing the box characters both ways in each and reading
// the pane back. The Linux console in UTF-8 ignores the shifts, so it stays
// out.
constexpr std::string_view kLineSetInUtf8[] = {"screen", "tmux"};

// The type's family: "screen" for "screen-256color" or "screen.xterm".
std::string_view family(std::string_view term) {
  return term.substr(0, term.find_first_of("-."));
}

// Whether line characters go out through the entry's line set, one byte
// each, rather than as three bytes of UTF-8.
bool line_set_drawn(const TermInfo& ti, const ProbeEnv& env) {
  if (!env.locale.is_utf8()) return true;
  if (env.no_utf8_acs >= 0) return env.no_utf8_acs == 0;  // the user's word counts
  if (ti.num("U8") <= 0) return true;
  for (std::string_view t : kLineSetInUtf8)
    if (family(env.term) == t) return true;
  return false;
}

// The frame writer drives every terminal whose terminfo entry can say what
// it needs: an address for every cell, a clear, colours as SGR parameters
// (bright ones as bold on eight colours; bold and reverse video where there
// are none) and a safe last cell. The sequences are the entry's own, filled
// in once here. Anything else stays with ncurses.
std::optional<FrameCaps> writer_caps(const TermInfo& ti, const Profile& p, const ProbeEnv& env) {
  if (!ti.flag("am") || !ti.flag("xenl")) return std::nullopt;  // the last cell is safe
  FrameCaps caps;
  // ECMA-48's cursor position takes a missing column as the first. The
  // usual entry string fills in to that form for every cell; any other is
  // filled in for each cell, some 2,000 fill-ins, half a millisecond of every
  // start-up.
  bool ecma = ti.str("cup") == "\033[%i%p1%d;%p2%dH";
  if (!ecma) {
    ecma = true;
    for (int r = 0; r < kScreenRows; ++r) {
      for (int c = 0; c < kScreenCols; ++c) {
        const std::string s = ti.param("cup", r, c);
        if (s.empty()) return std::nullopt;
        ecma = ecma && s == "\033[" + std::to_string(r + 1) + ";" + std::to_string(c + 1) + "H";
      }
    }
  }
  const std::string home = ti.str("home");
  // The entry stays in reach for as long as the terminal is in use.
  caps.cup = [&ti, ecma, home](int r, int c) {
    if (r == 0 && c == 0 && !home.empty()) return home;
    if (ecma && c == 0) return "\033[" + std::to_string(r + 1) + "H";
    // Filled in by terminfo only where the form is not known: a move costs a
    // few microseconds there, and a key makes dozens.
    if (ecma) return "\033[" + std::to_string(r + 1) + ";" + std::to_string(c + 1) + "H";
    return ti.param("cup", r, c);
  };
  caps.clear = ti.str("clear");
  caps.ed = ti.str("ed");
  if (caps.clear.empty() && !caps.ed.empty()) caps.clear = caps.cup(0, 0) + caps.ed;
  caps.sgr0 = ti.str("sgr0");
  if (caps.clear.empty() || caps.sgr0.empty()) return std::nullopt;

  std::vector<std::string> hpa = counts(ti, "hpa", kScreenCols - 1);
  if (!hpa.empty()) {
    hpa[0] = ti.param("hpa", 0);
    caps.hpa = std::move(hpa);
  }
  caps.cuf = steps(ti, "cuf", "cuf1", kScreenCols - 1);
  caps.cub = steps(ti, "cub", "cub1", kScreenCols - 1);
  caps.cud = steps(ti, "cud", "cud1", kScreenRows - 1);
  caps.cuu = steps(ti, "cuu", "cuu1", kScreenRows - 1);
  caps.cr = ti.str("cr");
  caps.el = ti.str("el");
  caps.bce = ti.flag("bce");
  caps.ech = counts(ti, "ech", kScreenCols);
  caps.rep = repeats(ti, kScreenCols);

  // NO_COLOR leaves the drawing to ncurses, as it always has.
  if (env.no_color) return std::nullopt;
  if (p.colours == ColourMode::Mono) {
    // An entry without colours: bright foregrounds are bold, dark
    // backgrounds reversed; both go off only with a reset, which every such
    // terminal knows.
    caps.bold_on = sgr_params(ti.str("bold"));
    caps.reverse_on = sgr_params(ti.str("rev"));
    if (caps.bold_on.empty() || caps.reverse_on.empty()) return std::nullopt;
    for (std::size_t c = 0; c < 16; ++c) {
      const CellColours fg = cell_colours(attr(0, static_cast<int>(c)), ColourMode::Mono);
      const CellColours bg = cell_colours(attr(static_cast<int>(c), 0), ColourMode::Mono);
      caps.fg_bold[c] = fg.bold;
      caps.bg_reverse[c] = bg.reverse;
    }
  } else {
    const bool eight = p.colours == ColourMode::Eight;
    if (eight) {
      // Bright foregrounds are bold; bright backgrounds go dark. Bold must
      // mix with colours.
      caps.bold_on = sgr_params(ti.str("bold"));
      caps.bold_off = caps.bold_on == "1" ? "22" : "";
      if (caps.bold_on.empty() || (ti.num("ncv") > 0 && (ti.num("ncv") & 32) != 0))
        return std::nullopt;
    }
    // The same colours as where ncurses draws.
    const ColourMode mode = eight ? ColourMode::Eight : ColourMode::Sixteen;
    for (std::size_t c = 0; c < 16; ++c) {
      const int n = static_cast<int>(c);
      const CellColours fg = cell_colours(attr(0, n), mode), bg = cell_colours(attr(n, 0), mode);
      caps.fg[c] = short_colour(sgr_params(ti.param("setaf", fg.fg)), fg.fg, '3');
      caps.bg[c] = short_colour(sgr_params(ti.param("setab", bg.bg)), bg.bg, '4');
      caps.fg_bold[c] = fg.bold;
      if (caps.fg[c].empty() || caps.bg[c].empty()) return std::nullopt;
    }
  }
  if (line_set_drawn(ti, env)) {
    caps.smacs = ti.str("smacs");
    caps.rmacs = ti.str("rmacs");
    caps.enacs = ti.str("enacs");
    caps.line_set_keeps = line_set_keeps(ti.str("acsc"));
  }
  return caps;
}

}  // namespace

// The VT100's set replaces 0x5F to 0x7E; the letters ncurses names the
// arrows and the block by ('+', ',', '-', '.', '0') are drawn by many sets;
// and whatever the entry's acsc sends for a line character is drawn as that
// character (rxvt's arrows are 'A' to 'D').
std::array<bool, 128> line_set_keeps(const std::string& acsc) {
  std::array<bool, 128> keeps{};
  for (int ch = 0x20; ch < 0x5F; ++ch) keeps[static_cast<std::size_t>(ch)] = true;
  for (char ch : std::string_view("+,-.0")) keeps[static_cast<unsigned char>(ch)] = false;
  for (std::size_t i = 1; i < acsc.size(); i += 2)
    if (static_cast<unsigned char>(acsc[i]) < 0x80)
      keeps[static_cast<unsigned char>(acsc[i])] = false;
  return keeps;
}

std::string strip_padding(const char* s) {
  std::string out;
  for (std::size_t i = 0; s[i] != '\0'; ++i) {
    if (s[i] == '$' && s[i + 1] == '<') {
      if (const char* end = std::strchr(s + i, '>')) {
        i = static_cast<std::size_t>(end - s);
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

Profile probe_terminal(const TermInfo& ti, const ProbeEnv& env) {
  Profile p;
  p.locale = env.locale;
  if (ti.str("cup").empty()) {
    p.missing = "cursor addressing";
    return p;
  }
  p.colours = colour_mode(ti, env);
  p.alt_screen = !ti.str("smcup").empty() && !ti.str("rmcup").empty();
  p.bel = !ti.str("bel").empty();
  p.kf1 = ti.str("kf1");
  p.cursor_normal = ti.str("cnorm");
  p.clear = ti.str("clear");
  if (p.clear.empty()) p.clear = ti.param("cup", 0, 0) + ti.str("ed");
  // Which line-set characters the terminal really has: ncurses marks its
  // ASCII stand-ins as line-set characters too.
  const std::string acsc = ti.str("acsc");
  if (!ti.str("smacs").empty()) {
    for (std::size_t i = 0; i + 1 < acsc.size(); i += 2)
      p.acs[static_cast<unsigned char>(acsc[i])] = acsc[i + 1];
  }

  // The mouse reports are read by the backend itself, which keeps every
  // report of a burst.
  if (!ti.str("kmous").empty()) {
    p.mouse = true;
    p.modes_on = "\033[?1000h\033[?1006h";
    p.modes_off = "\033[?1006l\033[?1000l";
  }
  std::string paste_on = ti.str("BE"), paste_off = ti.str("BD");
  if (paste_on.empty() || paste_off.empty()) {
    paste_on = "\033[?2004h";
    paste_off = "\033[?2004l";
  }
  p.modes_on += paste_on;
  p.modes_off = paste_off + p.modes_off;

  // CAN ends an escape sequence that the interrupted output may have left open.
  p.reset_head = "\030" + ti.str("rmacs") + ti.str("sgr0") + p.clear;
  p.reset_tail = p.modes_off + ti.str("rmkx") + p.cursor_normal + ti.str("rmcup");
  // The reply read is the ANSI one, rows and columns from 1.
  if (ti.str("u7") == "\033[6n" && ti.str("u6") == "\033[%i%d;%dR") p.cursor_query = ti.str("u7");
  p.line_on = paste_on;
  p.line_off = "\r" + ti.str("el") + paste_off;

  p.writer = writer_caps(ti, p, env);
  p.line_set = p.writer && !p.writer->smacs.empty() && !p.writer->rmacs.empty();
  return p;
}

// The switch back to the normal screen that restores no cursor, taken from
// the entry's own rmcup. An entry that leaves with the xterm mode 1049 (which
// restores the cursor it saved on entering, in tmux even when the normal
// screen is already up) gets mode 1047 of the same family, the plain switch;
// one that leaves with mode 47 gets that alone, without the clear and the
// cursor restore around it. Any other rmcup is not sent again: it may clear
// the screen or move the cursor over what the child wrote.
std::string normal_screen_switch(const TermInfo& ti, const Profile& p) {
  if (!p.alt_screen) return {};
  const std::string rmcup = ti.str("rmcup");
  if (rmcup.find("\033[?1049l") != std::string::npos) return "\033[?1047l";
  if (rmcup.find("\033[?47l") != std::string::npos) return "\033[?47l";
  return {};
}

bool asks_alternate_screen(const TermInfo& ti, const Profile& p) {
  return p.alt_screen && !p.cursor_query.empty() &&
         ti.str("rmcup").find("\033[?1049l") != std::string::npos;
}

std::string child_screen_switch(const TermInfo& ti, const Profile& p, std::optional<int> mode) {
  if (mode && asks_alternate_screen(ti, p)) {
    if (*mode == 1) return "\033[?1049l";
    if (*mode == 2) return {};
  }
  return normal_screen_switch(ti, p);
}

namespace {

// The character sets as the entry's enacs starts them, G0 as ASCII where it
// names none, then shifted in.
std::string character_sets(const TermInfo& ti) {
  const std::string enacs = ti.str("enacs");
  std::string sets = enacs.find("\033(") == std::string::npos ? "\033(B" : "";
  return sets + enacs + "\017";
}

}  // namespace

// The modes a child may leave on: the mouse in every protocol (X10 too),
// focus reports, the application keypad and cursor keys. Terminals that do
// not know a mode ignore it: insert mode goes off by the entry's rmir or
// ANSI's own, autowrap on where the entry says the terminal wraps (am), by
// its smam or DEC's own.
std::string child_modes_off(const TermInfo& ti, const Profile& p) {
  std::string back = ti.str("sgr0") + "\033[?1003l\033[?1002l\033[?1006l\033[?1000l\033[?9l";
  back += "\033[?1004l\033[?1l\033>";
  back += p.modes_off + p.cursor_normal;
  back += ti.str("rmir").empty() ? "\033[4l" : ti.str("rmir");
  if (ti.flag("am")) back += ti.str("smam").empty() ? "\033[?7h" : ti.str("smam");
  return back + character_sets(ti);
}

std::string region_reset(const TermInfo& ti, int rows) {
  const std::string sc = ti.str("sc"), rc = ti.str("rc"), csr = ti.param("csr", 0, rows - 1);
  if (sc.empty() || rc.empty() || csr.empty() || rows < 1) return {};
  return sc + csr + rc;
}

std::string origin_reset(const TermInfo& ti, int row, int col) {
  return "\033[?6l" + ti.param("cup", row, col);
}

const Glyph* find_glyph(char32_t ch) {
  for (const Glyph& g : kGlyphs)
    if (g.ch == ch) return &g;
  return nullptr;
}

bool shown_as_is(char32_t ch, const TextLocale& locale) {
  return shown_width(ch, locale) == 1;
}

int shown_width(char32_t ch, const TextLocale& locale) {
  if (ch < 0x7F) return is_control_char(ch) ? -1 : 1;
  if (!is_text_char(ch)) return -1;
  // A single-byte locale shows the characters of its own bytes, one cell each.
  if (!locale.is_utf8()) return locale.byte_of(ch) >= 0 ? 1 : -1;
  const int w = wcwidth(static_cast<wchar_t>(ch));
  return w >= 0 && w <= 2 ? w : -1;
}

// The choices of the ncurses path, with the line set first for the line
// characters.
GlyphBytes glyph_bytes(const Profile& p, char32_t ch) {
  std::string out;
  if (const Glyph* g = find_glyph(ch)) {
    const char acs = p.acs[static_cast<unsigned char>(g->acs)];
    if (p.locale.is_utf8()) out += utf8(ch);
    if (acs != 0 && p.line_set && (g->line || !p.locale.is_utf8()))
      return {std::string(1, acs), true, out};
    if (p.locale.is_utf8()) return {out, false, {}};
    return {std::string(1, g->ascii), false, {}};
  }
  const int width = shown_width(ch, p.locale);
  if (width >= 0 && (p.locale.is_utf8() || ch < 0x80)) return {utf8(ch), false, {}, width};
  if (width >= 0) return {std::string(1, static_cast<char>(p.locale.byte_of(ch))), false, {}, 1};
  return {"?", false, {}};
}

}  // namespace term
