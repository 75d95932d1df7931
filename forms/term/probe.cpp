#include "forms/term/probe.h"

#include <cwchar>

namespace forms {

namespace {

bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

bool is_text_char(char32_t c) {
  return !is_control(c) && c <= 0x10FFFF && !(c >= 0xD800 && c < 0xE000);
}

constexpr Glyph kGlyphs[] = {
    {0x2500, 'q', '-', true},  {0x2502, 'x', '|', true},  {0x250C, 'l', '+', true},
    {0x2510, 'k', '+', true},  {0x2514, 'm', '+', true},  {0x2518, 'j', '+', true},
    {0x2592, 'a', '#', true},  {0x2588, '0', '#', false}, {0x25C4, ',', '<', false},
    {0x25BA, '+', '>', false}, {0x25B2, '-', '^', false}, {0x25BC, '.', 'v', false},
    {0x00B7, '~', '.', false},
};

// DOS colour numbers name different hues than ANSI ones at the same index.
constexpr int kAnsiOfDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The expected form of a capability on an ANSI terminal, with its arguments.
bool ansi(const TermInfo& ti, const char* name, const std::string& want, int a = 0, int b = 0) {
  return ti.param(name, a, b) == want && !want.empty();
}

// SGR parameters from "ESC [ ... m".
std::string sgr_params(const TermInfo& ti, const char* name, int colour) {
  const std::string seq = ti.param(name, colour);
  if (seq.size() < 4 || seq.compare(0, 2, "\033[") != 0 || seq.back() != 'm') return {};
  return seq.substr(2, seq.size() - 3);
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

// ncurses repeats nothing in a UTF-8 locale, sends the colours as two
// sequences and resets them after every update; on a terminal that speaks
// ANSI the frame writer sends the net change alone. Anything else stays
// with ncurses.
std::optional<FrameCaps> writer_caps(const TermInfo& ti, const Profile& p, const ProbeEnv& env) {
  if (p.colours != ColourMode::Sixteen) return std::nullopt;
  if (!ti.flag("am") || !ti.flag("xenl")) return std::nullopt;  // the last cell is safe
  if (!ansi(ti, "cup", "\033[5;10H", 4, 9) || !ansi(ti, "hpa", "\033[10G", 9) ||
      !ansi(ti, "cuf", "\033[3C", 3) || !ansi(ti, "cub", "\033[3D", 3) ||
      !ansi(ti, "cud", "\033[3B", 3) || !ansi(ti, "cuu", "\033[3A", 3) ||
      ti.str("el") != "\033[K" || ti.str("clear") != "\033[H\033[2J" || ti.str("cub1") != "\b" ||
      ti.str("cr") != "\r")
    return std::nullopt;
  FrameCaps caps;
  for (int c = 0; c < 16; ++c) {
    const int ansi_colour = kAnsiOfDos[c & 7] + (c & 8);
    caps.fg[c] = sgr_params(ti, "setaf", ansi_colour);
    caps.bg[c] = sgr_params(ti, "setab", ansi_colour);
    if (caps.fg[c].empty() || caps.bg[c].empty()) return std::nullopt;
  }
  caps.rep = ansi(ti, "rep", "a\033[4b", 'a', 5);
  caps.ech = ansi(ti, "ech", "\033[5X", 5);
  caps.bce = ti.flag("bce");
  // The line set only where ncurses itself would trust it in this locale.
  if (!env.utf8 || (ti.num("U8") <= 0 && !env.no_utf8_acs)) {
    caps.smacs = ti.str("smacs");
    caps.rmacs = ti.str("rmacs");
  }
  return caps;
}

}  // namespace

Profile probe_terminal(const TermInfo& ti, const ProbeEnv& env) {
  Profile p;
  p.utf8 = env.utf8;
  if (ti.str("cup").empty()) {
    p.missing = "cursor addressing";
    return p;
  }
  p.colours = colour_mode(ti, env);
  p.alt_screen = !ti.str("smcup").empty() && !ti.str("rmcup").empty();
  p.bel = !ti.str("bel").empty();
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
  p.reset_head = "\030" + ti.str("rmacs") + ti.str("sgr0");
  p.reset_tail = p.modes_off + ti.str("rmkx") + p.cursor_normal + ti.str("rmcup");

  p.writer = writer_caps(ti, p, env);
  p.line_set = p.writer && !p.writer->smacs.empty() && !p.writer->rmacs.empty();
  return p;
}

std::string reset_move(const TermInfo& ti, const Profile& p, int rows) {
  if (!p.alt_screen) return p.clear;
  return "\r" + ti.param("cup", rows > 0 ? rows - 1 : 0, 0);
}

const Glyph* find_glyph(char32_t ch) {
  for (const Glyph& g : kGlyphs)
    if (g.ch == ch) return &g;
  return nullptr;
}

bool shown_as_is(char32_t ch, bool utf8) {
  return shown_width(ch, utf8) == 1;
}

int shown_width(char32_t ch, bool utf8) {
  if (ch < 0x7F) return is_control(ch) ? -1 : 1;
  if (!utf8 || !is_text_char(ch)) return -1;
  const int w = wcwidth(static_cast<wchar_t>(ch));
  return w >= 0 && w <= 2 ? w : -1;
}

// The choices of the ncurses path, with the line set first for the line
// characters.
GlyphBytes glyph_bytes(const Profile& p, char32_t ch) {
  std::string out;
  if (const Glyph* g = find_glyph(ch)) {
    const char acs = p.acs[static_cast<unsigned char>(g->acs)];
    if (p.utf8) out += utf8(ch);
    if (acs != 0 && p.line_set && (g->line || !p.utf8)) return {std::string(1, acs), true, out};
    if (p.utf8) return {out, false, {}};
    return {std::string(1, g->ascii), false, {}};
  }
  const int width = shown_width(ch, p.utf8);
  if (width >= 0) return {utf8(ch), false, {}, width};
  return {"?", false, {}};
}

}  // namespace forms
