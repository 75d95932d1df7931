// The ncurses backend: the one place that talks to the real terminal. It
// blits the 80x25 screen into stdscr (ncurses sends only what changed), decodes
// keys, mouse and bracketed paste into events, and makes sure the terminal is
// put back however the program ends.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
// ncurses defines these as macros; they would clash with ordinary names.
#undef bell
#undef timeout
#undef clear
#undef erase
#undef refresh
#undef move

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <stdexcept>
#include <string>

#include "forms/term/frame_writer.h"
#include "forms/term/terminal.h"

namespace forms {

namespace {

// ---------------------------------------------------------------------------
// What the signal handlers need, prepared in advance so that they only call
// write(2), tcsetattr(3) and _exit(2).

enum : int { kNotOurs = 0, kOurs = 1, kLent = 2 };  // who has the terminal

struct SignalShared {
  volatile sig_atomic_t state = kNotOurs;
  volatile sig_atomic_t got_tstp = 0, got_cont = 0, got_winch = 0;
  int in_fd = -1;
  int out_fd = -1;
  int wake_read = -1, wake_write = -1;
  termios saved{};
  bool have_saved = false;
  // Reset sequences: the head goes first, then a move to the bottom line
  // (kept up to date on resize, double-buffered), then the tail.
  char head[128] = {};
  std::size_t head_len = 0;
  char tail[512] = {};
  std::size_t tail_len = 0;
  char bottom[2][32] = {};
  std::size_t bottom_len[2] = {0, 0};
  volatile sig_atomic_t bottom_index = 0;
  struct sigaction previous[65];
};

SignalShared g_sig;

void write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

// Async-signal-safe: only precomputed bytes and the saved modes.
void put_terminal_back_from_signal() {
  if (g_sig.state != kOurs) return;
  g_sig.state = kNotOurs;
  write_all(g_sig.out_fd, g_sig.head, g_sig.head_len);
  const int i = g_sig.bottom_index;
  write_all(g_sig.out_fd, g_sig.bottom[i], g_sig.bottom_len[i]);
  write_all(g_sig.out_fd, g_sig.tail, g_sig.tail_len);
  if (g_sig.have_saved) tcsetattr(g_sig.in_fd, TCSANOW, &g_sig.saved);
}

extern "C" void on_exit_signal(int sig) {
  put_terminal_back_from_signal();
  _exit(128 + sig);
}

extern "C" void on_crash_signal(int sig) {
  const int saved_errno = errno;
  put_terminal_back_from_signal();
  // Whoever handled the signal before us (the default, or a sanitizer's
  // reporter) gets it once this handler returns.
  struct sigaction prev = g_sig.previous[sig];
  if (prev.sa_handler == SIG_IGN) prev.sa_handler = SIG_DFL;
  sigaction(sig, &prev, nullptr);
  raise(sig);
  errno = saved_errno;
}

extern "C" void on_flag_signal(int sig) {
  const int saved_errno = errno;
  if (sig == SIGTSTP) g_sig.got_tstp = 1;
  if (sig == SIGCONT) g_sig.got_cont = 1;
  if (sig == SIGWINCH) g_sig.got_winch = 1;
  const char b = 0;
  if (g_sig.wake_write >= 0) {
    [[maybe_unused]] ssize_t ignored = ::write(g_sig.wake_write, &b, 1);
  }
  errno = saved_errno;
}

void install(int sig, void (*handler)(int), bool keep_previous) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigfillset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  struct sigaction old {};
  sigaction(sig, &sa, &old);
  if (keep_previous) g_sig.previous[sig] = old;
}

void set_default(int sig) {
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

constexpr int kExitSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT};

// ---------------------------------------------------------------------------

std::string capability(const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
  return s;
}

// Drops the "$<5>" padding marks that only tputs understands.
std::string without_padding(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
      const std::size_t end = s.find('>', i);
      if (end != std::string::npos) {
        i = end;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

std::size_t copy_into(char* dst, std::size_t cap, const std::string& s) {
  const std::size_t n = s.size() < cap ? s.size() : cap;
  std::memcpy(dst, s.data(), n);
  return n;
}

bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

bool is_text_char(char32_t c) {
  return !is_control(c) && c <= 0x10FFFF && !(c >= 0xD800 && c < 0xE000);
}

// DOS colour numbers name different hues than ANSI ones at the same index.
constexpr short kAnsiOfDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Backgrounds that stand out when reversed on a monochrome terminal.
bool dark_background(int bg) {
  return bg == 0 || bg == 1 || bg == 4 || bg == 5 || bg == 6 || bg == 8;
}

// The glyphs the forms layer draws, with the alternate-character-set letter
// and the ASCII stand-in for terminals that have neither UTF-8 nor ACS.
struct Glyph {
  char32_t ch;
  char acs;
  char ascii;
  bool line;  // box and shade glyphs: ncurses' wide ACS decides how they go out
};
constexpr Glyph kGlyphs[] = {
    {0x2500, 'q', '-', true},  {0x2502, 'x', '|', true},  {0x250C, 'l', '+', true},
    {0x2510, 'k', '+', true},  {0x2514, 'm', '+', true},  {0x2518, 'j', '+', true},
    {0x2592, 'a', '#', true},  {0x2588, '0', '#', false}, {0x25C4, ',', '<', false},
    {0x25BA, '+', '>', false}, {0x25B2, '-', '^', false}, {0x25BC, '.', 'v', false},
    {0x00B7, '~', '.', false},
};

const Glyph* find_glyph(char32_t ch) {
  for (const Glyph& g : kGlyphs)
    if (g.ch == ch) return &g;
  return nullptr;
}

// Key codes of our own for the bracketed-paste markers, well above the codes
// ncurses hands out to the terminal's extended keys (KEY_MAX + a few hundred).
constexpr int kPasteBegin = KEY_MAX + 2001;
constexpr int kPasteEnd = KEY_MAX + 2002;
// And for the two mouse report prefixes; the rest of a report is read byte by byte.
constexpr int kMouseSgr = KEY_MAX + 2003;
constexpr int kMouseX10 = KEY_MAX + 2004;

constexpr int kSkipped = -2;  // input that was read but is no character

// ---------------------------------------------------------------------------

class CursesTerminal final : public Terminal {
 public:
  CursesTerminal() { start(); }
  ~CursesTerminal() override { restore(); }

  void present(const Screen& screen, int cursor_row, int cursor_col, bool cursor_visible) override {
    last_ = screen;
    have_last_ = true;
    cursor_row_ = clamp(cursor_row, 0, kScreenRows - 1);
    cursor_col_ = clamp(cursor_col, 0, kScreenCols - 1);
    cursor_visible_ = cursor_visible;
    // Drawn when the program next waits for input, so that the frames of one
    // burst of work reach the terminal as their net change.
    dirty_ = true;
  }

  Event next_event() override {
    while (queue_.empty()) step(true);
    Event e = std::move(queue_.front());
    queue_.pop_front();
    return e;
  }

  bool event_pending() override {
    while (queue_.empty()) {
      if (!step(false)) return false;
    }
    return true;
  }

  void bell() override {
    if (g_sig.state == kOurs && have_bel_) {
      beep();  // goes through ncurses' own output and is flushed at once
    } else {
      write_all(g_sig.out_fd, "\a", 1);
    }
  }

  void suspend() override {
    if (g_sig.state != kOurs) return;
    leave();
    // A child stopped with Ctrl-Z stops the whole job, this program too.
    set_default(SIGTSTP);
  }

  void resume() override {
    if (g_sig.state != kLent || restored_) return;
    install(SIGTSTP, on_flag_signal, false);
    enter();
  }

  void restore() override {
    if (restored_) return;
    restored_ = true;
    if (g_sig.state == kOurs) {
      writer_done();
      send(modes_off_);
      curs_set(1);
      endwin();
    }
    g_sig.state = kNotOurs;
    if (g_sig.have_saved) tcsetattr(g_sig.in_fd, TCSADRAIN, &g_sig.saved);
    set_default(SIGTSTP);
    set_default(SIGCONT);
    set_default(SIGWINCH);
    if (screen_ != nullptr) {
      delscreen(screen_);
      screen_ = nullptr;
    }
    if (own_out_ && out_ != nullptr) std::fclose(out_);
    out_ = nullptr;
  }

 private:
  enum class Colours { Mono, Eight, Sixteen };

  // ncurses has flushed its own output by the time this runs (every update
  // and cursor change ends with a flush), so the order is kept.
  static void send(const std::string& s) { write_all(g_sig.out_fd, s.data(), s.size()); }

  static int clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

  // --- start-up -----------------------------------------------------------

  void start() {
    if (!isatty(STDIN_FILENO))
      throw std::runtime_error("meridock: standard input is not a terminal");
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0')
      throw std::runtime_error("meridock: the TERM environment variable is not set");

    const char* locale = std::setlocale(LC_ALL, nullptr);
    if (locale == nullptr || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0)
      std::setlocale(LC_ALL, "");
    utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    set_utf8_text(utf8_);

    g_sig.in_fd = STDIN_FILENO;
    g_sig.have_saved = tcgetattr(STDIN_FILENO, &g_sig.saved) == 0;
    const termios& t = g_sig.saved;
    if (g_sig.have_saved) {
      if (t.c_cc[VINTR] != _POSIX_VDISABLE) intr_char_ = t.c_cc[VINTR];
      if (t.c_cc[VSUSP] != _POSIX_VDISABLE) susp_char_ = t.c_cc[VSUSP];
    }

    out_ = stdout;
    if (!isatty(STDOUT_FILENO)) {
      if (FILE* tty = std::fopen("/dev/tty", "we")) {
        out_ = tty;
        own_out_ = true;
      }
    }
    g_sig.out_fd = fileno(out_);

    screen_ = newterm(nullptr, out_, stdin);
    if (screen_ == nullptr) {
      if (own_out_) std::fclose(out_);
      throw std::runtime_error(std::string("meridock: cannot use the terminal type \"") + term +
                               "\"");
    }
    set_term(screen_);

    raw();  // Ctrl-C and Ctrl-Z arrive as bytes; they are acted on below
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    nodelay(stdscr, TRUE);  // the waiting is done by poll(), so signals can wake it
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    typeahead(-1);  // an update is never cut short, or part of a frame would go missing
    set_escdelay(10);
    have_bel_ = !capability("bel").empty();
    // Which line-set characters the terminal really has: ncurses marks its
    // ASCII stand-ins as line-set characters too.
    const std::string acsc = capability("acsc");
    if (!capability("smacs").empty()) {
      for (std::size_t i = 0; i + 1 < acsc.size(); i += 2)
        acs_[static_cast<unsigned char>(acsc[i])] = true;
    }

    init_colours();
    init_keys();
    init_writer();

    // The mouse reports are read here rather than by ncurses, which merges
    // or drops reports that arrive together.
    if (!capability("kmous").empty()) {
      modes_on_ = "\033[?1000h\033[?1006h";
      modes_off_ = "\033[?1006l\033[?1000l";
    }
    std::string paste_on = without_padding(capability("BE"));
    std::string paste_off = without_padding(capability("BD"));
    if (paste_on.empty() || paste_off.empty()) {
      paste_on = "\033[?2004h";
      paste_off = "\033[?2004l";
    }
    modes_on_ += paste_on;
    modes_off_ = paste_off + modes_off_;
    send(modes_on_);

    prepare_signal_reset();
    rows_ = LINES;
    cols_ = COLS;
    update_bottom_line();

    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
      g_sig.wake_read = fds[0];
      g_sig.wake_write = fds[1];
    }
    g_sig.state = kOurs;
    for (int sig : kExitSignals) install(sig, on_exit_signal, true);
    for (int sig : kCrashSignals) install(sig, on_crash_signal, true);
    install(SIGTSTP, on_flag_signal, false);
    install(SIGCONT, on_flag_signal, false);
    install(SIGWINCH, on_flag_signal, false);
  }

  // The expected form of a capability on an ANSI terminal, with its arguments.
  static bool ansi(const char* name, const std::string& want, int a = 0, int b = 0) {
    const std::string cap = capability(name);
    if (cap.empty()) return false;
    const char* s = tiparm(cap.c_str(), a, b);
    return s != nullptr && without_padding(s) == want;
  }

  // SGR parameters from "ESC [ ... m".
  static std::string sgr_params(const char* name, int colour) {
    const std::string cap = capability(name);
    const char* s = cap.empty() ? nullptr : tiparm(cap.c_str(), colour);
    const std::string seq = s ? without_padding(s) : std::string();
    if (seq.size() < 4 || seq.compare(0, 2, "\033[") != 0 || seq.back() != 'm') return {};
    return seq.substr(2, seq.size() - 3);
  }

  // ncurses repeats nothing in a UTF-8 locale, sends the colours as two
  // sequences and resets them after every update; on a terminal that speaks
  // ANSI the frame writer sends the net change alone. Anything else stays
  // with ncurses.
  void init_writer() {
    if (colours_ != Colours::Sixteen) return;
    if (tigetflag("am") <= 0 || tigetflag("xenl") <= 0) return;  // the last cell is safe
    if (!ansi("cup", "\033[5;10H", 4, 9) || !ansi("hpa", "\033[10G", 9) ||
        !ansi("cuf", "\033[3C", 3) || !ansi("cub", "\033[3D", 3) || !ansi("cud", "\033[3B", 3) ||
        !ansi("cuu", "\033[3A", 3) || !ansi("el", "\033[K") || !ansi("clear", "\033[H\033[2J") ||
        !ansi("cub1", "\b") || !ansi("cr", "\r"))
      return;
    FrameCaps caps;
    for (int c = 0; c < 16; ++c) {
      const int ansi_colour = kAnsiOfDos[c & 7] + (c & 8);
      caps.fg[c] = sgr_params("setaf", ansi_colour);
      caps.bg[c] = sgr_params("setab", ansi_colour);
      if (caps.fg[c].empty() || caps.bg[c].empty()) return;
    }
    caps.rep = ansi("rep", "a\033[4b", 'a', 5);
    caps.ech = ansi("ech", "\033[5X", 5);
    caps.bce = tigetflag("bce") > 0;
    // The line set only where ncurses itself would trust it in this locale.
    const int u8 = tigetnum("U8");
    const char* no_utf8_acs = std::getenv("NCURSES_NO_UTF8_ACS");
    if (!utf8_ || (u8 <= 0 && (no_utf8_acs == nullptr || *no_utf8_acs == '\0'))) {
      caps.smacs = without_padding(capability("smacs"));
      caps.rmacs = without_padding(capability("rmacs"));
    }
    line_set_ = !caps.smacs.empty() && !caps.rmacs.empty();
    writer_ = std::make_unique<FrameWriter>(std::move(caps),
                                            [this](char32_t ch) { return glyph_bytes(ch); });
  }

  // What the frame writer sends for a character; the choices of make_cell,
  // with the line set first for the line characters.
  GlyphBytes glyph_bytes(char32_t ch) const {
    std::string out;
    if (const Glyph* g = find_glyph(ch)) {
      const bool has_acs = acs_[static_cast<unsigned char>(g->acs)];
      if (utf8_) out += utf8(ch);
      if (has_acs && line_set_ && (g->line || !utf8_))
        return {std::string(1, static_cast<char>(NCURSES_ACS(g->acs) & A_CHARTEXT)), true, out};
      if (utf8_) return {out, false, {}};
      return {std::string(1, g->ascii), false, {}};
    }
    if (shown_as_is(ch)) return {utf8(ch), false, {}};
    return {"?", false, {}};
  }

  // A character that goes out as itself: printable ASCII, or in a UTF-8
  // locale any printable character one cell wide.
  bool shown_as_is(char32_t ch) const {
    return (ch < 0x7F && !is_control(ch)) ||
           (utf8_ && is_text_char(ch) && wcwidth(static_cast<wchar_t>(ch)) == 1);
  }

  // The frame writer leaves its colours set between frames: normal ones go
  // back before anyone else writes to the terminal.
  void writer_done() {
    if (!writer_) return;
    send(without_padding(capability("sgr0")));
    writer_->invalidate();
  }

  void prepare_signal_reset() {
    // CAN ends an escape sequence that the interrupted output may have left open.
    const std::string head = "\030" + capability("rmacs") + capability("sgr0");
    const std::string tail =
        modes_off_ + capability("rmkx") + capability("cnorm") + capability("rmcup");
    g_sig.head_len = copy_into(g_sig.head, sizeof g_sig.head, without_padding(head));
    g_sig.tail_len = copy_into(g_sig.tail, sizeof g_sig.tail, without_padding(tail));
  }

  void update_bottom_line() {
    std::string cup = capability("cup");
    std::string move;
    if (!cup.empty()) {
      if (const char* s = tiparm(cup.c_str(), LINES > 0 ? LINES - 1 : 0, 0)) move = s;
    }
    move = "\r" + without_padding(move);
    const int next = 1 - g_sig.bottom_index;
    g_sig.bottom_len[next] = copy_into(g_sig.bottom[next], sizeof g_sig.bottom[next], move);
    g_sig.bottom_index = next;
  }

  void init_colours() {
    const char* no_color = std::getenv("NO_COLOR");
    colours_ = Colours::Mono;
    if ((no_color == nullptr || *no_color == '\0') && has_colors() && start_color() == OK) {
      if (COLORS >= 16 && COLOR_PAIRS >= 256)
        colours_ = Colours::Sixteen;
      else if (COLORS >= 8 && COLOR_PAIRS >= 64)
        colours_ = Colours::Eight;
    }
    pair_.fill(-1);
    const int combos = colours_ == Colours::Sixteen ? 256 : 64;
    // Pair 0 stands for light grey on black where the terminal has no pair to spare.
    pair0_ = colours_ != Colours::Mono && COLOR_PAIRS <= combos;
    if (pair0_) {
      assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    } else if (colours_ != Colours::Mono) {
      // Pair 0 is then the terminal's own colours, which ncurses restores
      // more cheaply at the end of every update.
      use_default_colors();
    }
  }

  void init_keys() {
    define_key("\033[200~", kPasteBegin);
    define_key("\033[201~", kPasteEnd);
    define_key("\033[<", kMouseSgr);
    define_key("\033[M", kMouseX10);
    // The usual sequences of other terminals, for a TERM that does not quite match.
    static const struct {
      const char* seq;
      int code;
    } kExtra[] = {
        {"\033[1~", KEY_HOME}, {"\033[7~", KEY_HOME},  {"\033[H", KEY_HOME},
        {"\033OH", KEY_HOME},  {"\033[4~", KEY_END},   {"\033[8~", KEY_END},
        {"\033[F", KEY_END},   {"\033OF", KEY_END},    {"\033[Z", KEY_BTAB},
        {"\033[3~", KEY_DC},   {"\033[5~", KEY_PPAGE}, {"\033[6~", KEY_NPAGE},
        {"\033[A", KEY_UP},    {"\033[B", KEY_DOWN},   {"\033[C", KEY_RIGHT},
        {"\033[D", KEY_LEFT},  {"\033OA", KEY_UP},     {"\033OB", KEY_DOWN},
        {"\033OC", KEY_RIGHT}, {"\033OD", KEY_LEFT},   {"\033OM", KEY_ENTER},
    };
    for (const auto& k : kExtra)
      if (key_defined(k.seq) == 0) define_key(k.seq, k.code);
  }

  // --- colours and characters ---------------------------------------------

  short pair_for(short fg, short bg) {
    const int n = colours_ == Colours::Sixteen ? 16 : 8;
    if (pair0_ && fg == COLOR_WHITE && bg == COLOR_BLACK) return 0;
    short& p = pair_[bg * n + fg];
    if (p < 0) {
      if (next_pair_ >= COLOR_PAIRS) return 0;
      p = static_cast<short>(next_pair_++);
      init_pair(p, fg, bg);
    }
    return p;
  }

  void style(uint8_t a, attr_t* attrs, short* pair) {
    const int fg = attr_fg(a), bg = attr_bg(a);
    *attrs = A_NORMAL;
    *pair = 0;
    switch (colours_) {
      case Colours::Sixteen:
        *pair = pair_for(static_cast<short>(kAnsiOfDos[fg & 7] + (fg & 8)),
                         static_cast<short>(kAnsiOfDos[bg & 7] + (bg & 8)));
        break;
      case Colours::Eight:
        *pair = pair_for(kAnsiOfDos[fg & 7], kAnsiOfDos[bg & 7]);
        if (fg >= 8) *attrs |= A_BOLD;
        break;
      case Colours::Mono:
        if (dark_background(bg)) *attrs |= A_REVERSE;
        if (fg >= 8) *attrs |= A_BOLD;
        break;
    }
  }

  cchar_t make_cell(char32_t ch, uint8_t a) {
    attr_t attrs;
    short pair;
    style(a, &attrs, &pair);
    wchar_t text[2] = {L'?', L'\0'};
    cchar_t cell;
    if (const Glyph* g = find_glyph(ch)) {
      const bool has_acs = acs_[static_cast<unsigned char>(g->acs)];
      if (g->line && (utf8_ || has_acs)) {
        // The wide alternate character: Unicode, or the terminal's line set
        // where the locale or the terminal needs that.
        wchar_t wide[CCHARW_MAX + 1];
        attr_t acs_attrs;
        short ignored;
        getcchar(NCURSES_WACS(g->acs), wide, &acs_attrs, &ignored, nullptr);
        setcchar(&cell, wide, attrs | (acs_attrs & A_ALTCHARSET), pair, nullptr);
        return cell;
      }
      if (utf8_ && !g->line) {
        text[0] = static_cast<wchar_t>(ch);
      } else if (has_acs) {
        text[0] = static_cast<wchar_t>(NCURSES_ACS(g->acs) & A_CHARTEXT);
        attrs |= A_ALTCHARSET;
      } else {
        text[0] = g->ascii;
      }
    } else if (shown_as_is(ch)) {
      text[0] = static_cast<wchar_t>(ch);
    }
    setcchar(&cell, text, attrs, pair, nullptr);
    return cell;
  }

  // --- drawing ------------------------------------------------------------

  bool too_small() const { return LINES < kScreenRows || COLS < kScreenCols; }

  void draw() {
    if (g_sig.state != kOurs) return;
    dirty_ = false;
    if (too_small()) {
      show_size_message();
      return;
    }
    if (message_shown_) {
      werase(stdscr);
      message_shown_ = false;
      full_ = true;
    }
    if (have_last_ && writer_) {
      if (isendwin() || is_wintouched(stdscr)) {
        // ncurses has something of its own to send (the modes after a
        // suspend, a cleared screen): it goes first, or ncurses' next read
        // would send it over the frame.
        wnoutrefresh(stdscr);
        doupdate();
        full_ = true;
      }
      if (full_) writer_->invalidate();
      writer_->set_terminal_size(LINES, COLS);
      show_cursor(cursor_visible_);
      send(writer_->frame(last_, cursor_row_, cursor_col_));
      drawn_ = last_;
      full_ = false;
      return;
    }
    if (have_last_) {
      for (int r = 0; r < kScreenRows; ++r) {
        for (int c = 0; c < kScreenCols; ++c) {
          const Cell& cell = last_.at(r, c);
          if (!full_ && cell == drawn_.at(r, c)) continue;
          const cchar_t cc = make_cell(cell.ch, cell.attr);
          mvwadd_wch(stdscr, r, c, &cc);
        }
      }
      drawn_ = last_;
      full_ = false;
    }
    show_cursor(cursor_visible_);
    wmove(stdscr, cursor_row_, cursor_col_);
    wnoutrefresh(stdscr);
    doupdate();
  }

  void show_cursor(bool visible) {
    const int want = visible ? 1 : 0;
    if (want == cursor_state_) return;
    curs_set(want);
    cursor_state_ = want;
  }

  void show_size_message() {
    if (writer_ && !message_shown_) {
      clearok(curscr, TRUE);  // ncurses has not seen what the frame writer drew
      writer_->invalidate();
    }
    werase(stdscr);
    message_shown_ = true;
    full_ = true;
    const std::string lines[] = {
        "Please make the terminal at least 80 columns by 25 rows.",
        "It is now " + std::to_string(COLS) + " by " + std::to_string(LINES) + ".",
    };
    const int top = (LINES - 2) / 2;
    for (int i = 0; i < 2; ++i) {
      const std::string& s = lines[i];
      const int width = static_cast<int>(s.size()) < COLS ? static_cast<int>(s.size()) : COLS;
      const int left = (COLS - width) / 2;
      if (top + i >= 0 && top + i < LINES) mvwaddnstr(stdscr, top + i, left, s.c_str(), width);
    }
    show_cursor(false);
    wnoutrefresh(stdscr);
    doupdate();
  }

  // Takes the size from the terminal itself, so that a flood of signals costs
  // one redraw per real change.
  void check_size() {
    winsize ws{};
    if (ioctl(g_sig.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
        (ws.ws_row != LINES || ws.ws_col != COLS)) {
      resize_term(ws.ws_row, ws.ws_col);
    }
    settle_redraw_ = true;
    if (LINES == rows_ && COLS == cols_) return;
    rows_ = LINES;
    cols_ = COLS;
    update_bottom_line();
    clearok(curscr, TRUE);  // what the terminal shows after a resize is anyone's guess
    werase(stdscr);
    full_ = true;
    draw();
    push_type(Event::Type::Resize);
  }

  void full_redraw() {
    clearok(curscr, TRUE);
    full_ = true;
    draw();
  }

  // --- handing the terminal over and back ---------------------------------

  void leave() {
    writer_done();
    send(modes_off_);
    curs_set(1);
    cursor_state_ = -1;
    def_prog_mode();
    endwin();
    g_sig.state = kLent;
  }

  void enter() {
    g_sig.state = kOurs;
    g_sig.got_cont = 0;
    reset_prog_mode();
    send(modes_on_);
    check_size();
    full_redraw();
  }

  // Ctrl-Z: the shell prompt comes back; `fg` continues here.
  void stop_self() {
    if (g_sig.state != kOurs) return;
    leave();
    set_default(SIGTSTP);
    raise(SIGTSTP);
    install(SIGTSTP, on_flag_signal, false);
    enter();
  }

  void handle_signal_flags() {
    if (g_sig.got_tstp) {
      g_sig.got_tstp = 0;
      stop_self();
    }
    if (g_sig.got_cont) {
      // Continued after a stop we did not see coming: the modes may be gone.
      g_sig.got_cont = 0;
      if (g_sig.state == kOurs) {
        reset_prog_mode();
        send(modes_on_);
        full_redraw();
      }
    }
    if (g_sig.got_winch) {
      g_sig.got_winch = 0;
      // Shrunk and grown back before we looked, the size is the old one but
      // the terminal has dropped what did not fit: check_size asks for a full
      // redraw once the signals have gone quiet.
      if (g_sig.state == kOurs) check_size();
    }
  }

  // --- input --------------------------------------------------------------

  int raw_byte() {
    if (held_byte_ >= 0) {
      const int b = held_byte_;
      held_byte_ = -1;
      return b;
    }
    return wgetch(stdscr);
  }

  // One key code (KEY_CODE_YES) or character (OK), ERR when nothing is
  // waiting, kSkipped for bytes that are no character. Characters are
  // decoded here rather than by ncurses, which also swallows the byte after
  // an invalid UTF-8 sequence.
  int read_input(wint_t* out) {
    const int b = raw_byte();
    if (b == ERR) return ERR;
    if (b > 0xFF) {
      *out = static_cast<wint_t>(b);
      return KEY_CODE_YES;
    }
    if (b < 0x80) {
      *out = static_cast<wint_t>(b);
      return OK;
    }
    if (!utf8_) {
      // A single-byte character set, or none (C): the locale says.
      const char c = static_cast<char>(b);
      wchar_t wc;
      std::mbstate_t st{};
      if (std::mbrtowc(&wc, &c, 1, &st) != 1) return kSkipped;
      *out = static_cast<wint_t>(wc);
      return OK;
    }
    int need;
    char32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      cp = b & 0x07;
    } else {
      return kSkipped;
    }
    for (int i = 0; i < need; ++i) {
      const int c = report_byte(20);
      if (c < 0) return kSkipped;
      if ((c & 0xC0) != 0x80) {
        held_byte_ = c;  // the start of what comes next
        return kSkipped;
      }
      cp = (cp << 6) | static_cast<char32_t>(c & 0x3F);
    }
    const char32_t min[] = {0, 0x80, 0x800, 0x10000};
    if (cp < min[need] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return kSkipped;
    *out = static_cast<wint_t>(cp);
    return OK;
  }

  // Reads and decodes one input. Returns false only when nothing was waiting
  // and block is false.
  bool step(bool block) {
    for (;;) {
      handle_signal_flags();
      if (!queue_.empty()) return true;
      if (g_sig.state != kOurs) {
        push_type(Event::Type::Close);
        return true;
      }
      wint_t ch;
      const int r = read_input(&ch);
      if (r != ERR) {
        idle_wakeups_ = 0;
        if (r != kSkipped) decode(r, ch);
        return true;
      }
      if (!block) return false;
      if (dirty_) draw();
      if (settle_redraw_) {
        // Once a run of size changes has gone quiet, everything is drawn once
        // more: output written for one size may have reached the terminal at
        // another, and a signal for the same size again is no proof of a good screen.
        pollfd fd{g_sig.in_fd, POLLIN, 0};
        const int n = poll(&fd, 1, 40);
        if (n == 0) {
          settle_redraw_ = false;
          full_redraw();
        }
        if (n != 0) continue;
      }
      if (!wait_for_input(-1)) {
        push_type(Event::Type::Close);
        return true;
      }
    }
  }

  // Waits for input or a signal. Returns false when the input has gone away.
  bool wait_for_input(int timeout_ms) {
    pollfd fds[2] = {{g_sig.in_fd, POLLIN, 0}, {g_sig.wake_read, POLLIN, 0}};
    const int n = poll(fds, g_sig.wake_read >= 0 ? 2 : 1, timeout_ms);
    if (n <= 0) return true;  // a signal or the time ran out
    if (g_sig.wake_read >= 0 && (fds[1].revents & POLLIN)) {
      char buf[256];
      while (::read(g_sig.wake_read, buf, sizeof buf) > 0) {
      }
    }
    const short in = fds[0].revents;
    if (in & (POLLERR | POLLNVAL)) return false;
    if (in & (POLLIN | POLLHUP)) {
      int avail = 0;
      if (ioctl(g_sig.in_fd, FIONREAD, &avail) == 0 && avail == 0) {
        // Readable with nothing to read: end of input, or a hang-up.
        if ((in & POLLHUP) || ++idle_wakeups_ > 3) return false;
      }
    }
    return true;
  }

  void push_key(Key k) { queue_.push_back(Event::key_event(k)); }
  void push_type(Event::Type t) { queue_.push_back(Event::of_type(t)); }

  void decode(int r, wint_t ch) {
    if (r == KEY_CODE_YES) {
      decode_function_key(static_cast<int>(ch));
      return;
    }
    const char32_t c = static_cast<char32_t>(ch);
    switch (c) {
      case 0x1B:
        escape_or_alt();
        return;
      case '\t':
        push_key(Key::Tab);
        return;
      case '\r':
      case '\n':
        push_key(Key::Enter);
        return;
      case 0x7F:
      case 0x08:
        push_key(Key::Backspace);
        return;
      case 0x0C:
        full_redraw();
        push_key(Key::Redraw);
        return;
      default:
        break;
    }
    if (c == intr_char_) {
      raise(SIGINT);
      return;
    }
    if (c == susp_char_) {
      stop_self();
      return;
    }
    if (is_text_char(c)) queue_.push_back(Event::char_event(c));
  }

  void decode_function_key(int code) {
    switch (code) {
      case KEY_RESIZE:
        check_size();
        return;
      case kMouseSgr:
        decode_mouse_sgr();
        return;
      case kMouseX10:
        decode_mouse_x10();
        return;
      case kPasteBegin:
        read_paste();
        return;
      case KEY_BTAB:
        return push_key(Key::BackTab);
      case KEY_ENTER:
        return push_key(Key::Enter);
      case KEY_BACKSPACE:
        return push_key(Key::Backspace);
      case KEY_DC:
        return push_key(Key::Delete);
      case KEY_LEFT:
        return push_key(Key::Left);
      case KEY_RIGHT:
        return push_key(Key::Right);
      case KEY_UP:
        return push_key(Key::Up);
      case KEY_DOWN:
        return push_key(Key::Down);
      case KEY_HOME:
      case KEY_FIND:
      case KEY_A1:
      case KEY_BEG:
        return push_key(Key::Home);
      case KEY_END:
      case KEY_SELECT:
      case KEY_LL:
      case KEY_C1:
        return push_key(Key::End);
      case KEY_PPAGE:
      case KEY_A3:
        return push_key(Key::PageUp);
      case KEY_NPAGE:
      case KEY_C3:
        return push_key(Key::PageDown);
      case KEY_SLEFT:
        return push_key(Key::Left);
      case KEY_SRIGHT:
        return push_key(Key::Right);
      case KEY_SR:
        return push_key(Key::Up);
      case KEY_SF:
        return push_key(Key::Down);
      case KEY_SHOME:
        return push_key(Key::Home);
      case KEY_SEND:
        return push_key(Key::End);
      case KEY_SDC:
        return push_key(Key::Delete);
      case KEY_SPREVIOUS:
        return push_key(Key::PageUp);
      case KEY_SNEXT:
        return push_key(Key::PageDown);
      default:
        modified_key(code);
        return;
    }
  }

  // The terminal's extended keys (kUP5 is Control-Up, kLFT3 Alt-Left ...) act
  // as the plain key; other function keys mean nothing here.
  void modified_key(int code) {
    const char* name = keyname(code);
    if (name == nullptr || name[0] != 'k') return;
    static const struct {
      const char* prefix;
      Key key;
    } kNames[] = {
        {"kUP", Key::Up},       {"kDN", Key::Down},      {"kLFT", Key::Left},
        {"kRIT", Key::Right},   {"kHOM", Key::Home},     {"kEND", Key::End},
        {"kDC", Key::Delete},   {"kNXT", Key::PageDown}, {"kPRV", Key::PageUp},
        {"kcbt", Key::BackTab},
    };
    for (const auto& n : kNames) {
      const std::size_t len = std::strlen(n.prefix);
      if (std::strncmp(name, n.prefix, len) == 0 &&
          (name[len] == '\0' || (name[len] >= '2' && name[len] <= '9'))) {
        push_key(n.key);
        return;
      }
    }
  }

  // A lone Escape, or Escape and a character within the escape delay: an Alt
  // chord. ncurses has already waited the delay before handing us the Escape.
  // Escape [ and Escape O that ncurses did not know are sequences of keys it
  // was not told about: they are decoded here or dropped, never typed.
  void escape_or_alt() {
    wint_t next;
    const int r = read_input(&next);
    if (r == OK && (next == '[' || next == 'O')) {
      if (unknown_sequence(static_cast<char>(next))) return;
    }
    if (r == OK && next > 0x20 && is_text_char(static_cast<char32_t>(next))) {
      queue_.push_back(Event::char_event(static_cast<char32_t>(next), true));
      return;
    }
    push_key(Key::Escape);
    if (r == OK || r == KEY_CODE_YES) decode(r, next);
  }

  // Reads the rest of ESC [ ... or ESC O x. Returns false when nothing
  // follows, so that the Escape and the bracket are an Alt chord after all.
  bool unknown_sequence(char intro) {
    int b = report_byte(20);
    if (b < 0) return false;
    if (intro == 'O') {
      ss3_or_csi_final(b, 0);
      return true;
    }
    int first = -1;  // the first parameter
    int value = 0;
    // Parameter and intermediate bytes, then the final byte.
    while (b >= 0x20 && b <= 0x3F) {
      if (b >= '0' && b <= '9') {
        if (value < 10000) value = value * 10 + (b - '0');
      } else if (first < 0) {
        first = value;
      }
      b = report_byte(20);
    }
    if (first < 0) first = value;
    if (b >= 0x40 && b <= 0x7E) ss3_or_csi_final(b, first);
    return true;
  }

  void ss3_or_csi_final(int final, int param) {
    switch (final) {
      case 'A':
        return push_key(Key::Up);
      case 'B':
        return push_key(Key::Down);
      case 'C':
        return push_key(Key::Right);
      case 'D':
        return push_key(Key::Left);
      case 'H':
        return push_key(Key::Home);
      case 'F':
        return push_key(Key::End);
      case 'Z':
        return push_key(Key::BackTab);
      case 'M':
        return push_key(Key::Enter);  // the keypad's Enter
      case '~':
        switch (param) {
          case 1:
          case 7:
            return push_key(Key::Home);
          case 4:
          case 8:
            return push_key(Key::End);
          case 3:
            return push_key(Key::Delete);
          case 5:
            return push_key(Key::PageUp);
          case 6:
            return push_key(Key::PageDown);
          default:
            return;
        }
      default:
        return;
    }
  }

  // The next byte of a report that is arriving; -1 when none comes soon.
  int report_byte(int wait_ms = 50) {
    for (int tries = 0; tries < 2; ++tries) {
      const int b = raw_byte();
      if (b != ERR) return b;
      if (tries == 0) {
        pollfd fd = {g_sig.in_fd, POLLIN, 0};
        poll(&fd, 1, wait_ms);
      }
    }
    return -1;
  }

  // ESC [ < button ; column ; row, then M for a press or m for a release.
  void decode_mouse_sgr() {
    int field[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
      int b;
      int digits = 0;
      while ((b = report_byte()) >= '0' && b <= '9') {
        if (field[i] < 100000) field[i] = field[i] * 10 + (b - '0');
        ++digits;
      }
      if (digits == 0) return;
      if (i < 2 && b != ';') return;
      if (i == 2 && b == 'M') mouse_report(field[0], field[2] - 1, field[1] - 1);
    }
  }

  // ESC [ M, then button, column and row, each plus 32.
  void decode_mouse_x10() {
    int bytes[3];
    for (int& b : bytes) {
      b = report_byte();
      if (b < 32) return;
    }
    if ((bytes[0] & 3) == 3 && (bytes[0] & 64) == 0) return;  // a release
    mouse_report(bytes[0] - 32, bytes[2] - 33, bytes[1] - 33);
  }

  void mouse_report(int button, int row, int col) {
    if (message_shown_ || too_small()) return;
    // The screen is drawn at the top-left corner, so no offset applies.
    if (row < 0 || row >= kScreenRows || col < 0 || col >= kScreenCols) return;
    if (button & 32) return;           // motion
    switch (button & ~(4 | 8 | 16)) {  // shift, meta and control do not matter
      case 0:
        queue_.push_back(Event::click(row, col));
        break;
      case 64:
        queue_.push_back(Event::wheel(row, col, true));
        break;
      case 65:
        queue_.push_back(Event::wheel(row, col, false));
        break;
      default:
        break;  // the middle and right buttons do nothing
    }
  }

  // Everything up to the end marker is text: printable characters are kept
  // and control characters dropped, byte for byte, so an escape sequence in
  // the pasted text leaves its printable tail and never acts as a key. The
  // key decoder is off meanwhile and the end marker is matched here.
  void read_paste() {
    static constexpr char32_t kEnd[] = U"\033[201~";
    constexpr std::size_t kEndLen = 6;
    std::string text;
    std::size_t matched = 0;  // how much of the end marker has been seen
    keypad(stdscr, FALSE);
    for (;;) {
      wint_t ch;
      const int r = read_input(&ch);
      if (r == ERR) {
        if (!wait_for_paste()) break;
        continue;
      }
      if (r != OK) continue;
      const char32_t c = static_cast<char32_t>(ch);
      if (c == kEnd[matched]) {
        if (++matched == kEndLen) break;
        continue;
      }
      // Not the marker after all: what was held back is text (less the Escape).
      for (std::size_t i = 1; i < matched; ++i) text += utf8(kEnd[i]);
      matched = c == kEnd[0] ? 1 : 0;
      if (matched == 0 && is_text_char(c)) text += utf8(c);
    }
    keypad(stdscr, TRUE);
    if (!text.empty()) queue_.push_back(Event::paste_event(std::move(text)));
  }

  // A paste whose end marker never comes (a terminal that lost it) ends
  // after a quiet second or when the input goes away.
  bool wait_for_paste() {
    for (;;) {
      pollfd fd = {g_sig.in_fd, POLLIN, 0};
      const int n = poll(&fd, 1, 1000);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || (fd.revents & (POLLERR | POLLNVAL))) return false;
      int avail = 0;
      if (ioctl(g_sig.in_fd, FIONREAD, &avail) == 0 && avail == 0) return false;
      return true;
    }
  }

  // --- state ----------------------------------------------------------------

  SCREEN* screen_ = nullptr;
  FILE* out_ = nullptr;
  bool own_out_ = false;
  bool restored_ = false;
  bool utf8_ = false;
  bool have_bel_ = false;
  std::array<bool, 256> acs_{};
  char32_t intr_char_ = 0x03;
  char32_t susp_char_ = 0x1A;

  Colours colours_ = Colours::Mono;
  std::array<short, 256> pair_{};
  int next_pair_ = 1;
  bool pair0_ = false;

  std::string modes_on_, modes_off_;  // mouse reports and bracketed paste

  Screen last_;                          // what the program last presented
  Screen drawn_;                         // what stdscr holds
  std::unique_ptr<FrameWriter> writer_;  // null: ncurses draws
  bool line_set_ = false;                // the frame writer may use the line-drawing set
  bool dirty_ = false;                   // a presented frame is not drawn yet
  bool have_last_ = false;
  bool full_ = true;
  bool message_shown_ = false;
  int cursor_row_ = 0, cursor_col_ = 0;
  bool cursor_visible_ = false;
  int cursor_state_ = -1;
  int rows_ = 0, cols_ = 0;

  std::deque<Event> queue_;
  int held_byte_ = -1;  // read ahead while decoding a character
  int idle_wakeups_ = 0;
  bool settle_redraw_ = false;  // a size change waits for a quiet moment to be drawn whole
};

}  // namespace

std::unique_ptr<Terminal> make_curses_terminal() {
  return std::make_unique<CursesTerminal>();
}

}  // namespace forms
