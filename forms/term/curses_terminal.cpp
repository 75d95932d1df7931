// The ncurses backend: the wiring between the real terminal and the forms
// layer. The probe decides what the terminal can do, the guard owns its modes
// and signals, the decoder turns its bytes into events; here they meet:
// start-up, the byte source, drawing (the frame writer, or ncurses where the
// writer cannot drive the terminal), handing the terminal to a child and
// taking it back, and resizes.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
// ncurses defines these as macros; they would clash with ordinary names.
#undef bell
#undef timeout
#undef clear
#undef erase
#undef refresh
#undef move
// From term.h, whose macros for every capability name would clash too.
extern "C" {
struct term;
int setupterm(const char* term, int fd, int* err);
struct term* set_curterm(struct term* t);
int del_curterm(struct term* t);
}

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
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
#include "forms/term/guard.h"
#include "forms/term/input_decoder.h"
#include "forms/term/probe.h"
#include "forms/term/terminal.h"

namespace forms {

namespace {

// Drops the "$<5>" padding marks that only tputs understands.
std::string without_padding(const char* s) {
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

// The terminfo entry of the present terminal.
class CursesInfo final : public TermInfo {
 public:
  std::string str(const char* name) const override {
    const char* s = tigetstr(name);
    return present(s) ? without_padding(s) : std::string();
  }
  int num(const char* name) const override {
    const int n = tigetnum(name);
    return n < 0 ? -1 : n;
  }
  bool flag(const char* name) const override { return tigetflag(name) > 0; }
  std::string param(const char* name, int a, int b) const override {
    const char* cap = tigetstr(name);
    if (!present(cap)) return {};
    const char* s = tiparm(cap, a, b);
    return s ? without_padding(s) : std::string();
  }

 private:
  static bool present(const char* s) {
    return s != nullptr && s != reinterpret_cast<const char*>(-1);
  }
};

// "Ctrl-C" for the interrupt character 3.
std::string control_name(unsigned char c) {
  if (c >= 1 && c <= 26) return std::string("Ctrl-") + static_cast<char>('A' + c - 1);
  return "The interrupt key";
}

// ---------------------------------------------------------------------------

class CursesTerminal final : public Terminal {
 public:
  CursesTerminal() { start(); }
  ~CursesTerminal() override { restore(); }

  void present(const Screen& screen, int cursor_row, int cursor_col, bool cursor_visible) override {
    last_ = screen;
    have_last_ = true;
    cursor_row_ = std::clamp(cursor_row, 0, screen.rows() - 1);
    cursor_col_ = std::clamp(cursor_col, 0, kScreenCols - 1);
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
    if (guard::owner() == TerminalOwner::Program && profile_.bel) {
      beep();  // goes through ncurses' own output and is flushed at once
    } else {
      guard::write_all(out_fd_, "\a", 1);
    }
  }

  void suspend() override {
    if (guard::owner() != TerminalOwner::Program) return;
    leave();
    // A child stopped with Ctrl-Z stops the whole job, this program too.
    guard::default_stop(true);
  }

  void resume() override {
    if (guard::owner() != TerminalOwner::Child || restored_) return;
    guard::default_stop(false);
    enter();
  }

  // Rows past the screen's 25 are offered only where the terminal told its
  // size: rows drawn past the end of a smaller terminal than guessed would
  // land on its last row, over the panel.
  std::pair<int, int> size() const override { return {measured_ ? rows_ : kScreenRows, cols_}; }

  void restore() override {
    if (restored_) return;
    restored_ = true;
    const TerminalOwner owner = guard::owner();
    if (owner == TerminalOwner::Program) {
      writer_done();
      send(profile_.modes_off);
      curs_set(1);
      endwin();
      send(profile_.cursor_normal);
      if (!profile_.alt_screen) send(profile_.clear);
    } else if (owner == TerminalOwner::Child) {
      // A child that had the terminal last may have left its own modes on:
      // the mouse, the cursor hidden, the alternate screen. The cursor is
      // saved first, so that leaving a screen already left does not move it.
      // Terminals that know no mouse mode ignore the private modes.
      std::string back = info_.str("sgr0") + "\033[?1003l\033[?1002l\033[?1006l\033[?1000l";
      back += profile_.modes_off + profile_.cursor_normal;
      if (profile_.alt_screen) back += info_.str("sc") + info_.str("rmcup");
      send(back);
    }
    guard::finish();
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
  void send(const std::string& s) const { guard::write_all(out_fd_, s.data(), s.size()); }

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
    const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    set_utf8_text(utf8);

    out_ = stdout;
    if (!isatty(STDOUT_FILENO)) {
      if (FILE* tty = std::fopen("/dev/tty", "we")) {
        out_ = tty;
        own_out_ = true;
      }
    }
    out_fd_ = fileno(out_);

    // The terminal is judged before anything reaches it.
    int err = 0;
    if (setupterm(term, out_fd_, &err) != OK)
      fail(std::string("cannot use the terminal type \"") + term + "\"");
    ProbeEnv env;
    env.utf8 = utf8;
    env.no_color = non_empty(std::getenv("NO_COLOR"));
    env.no_utf8_acs = non_empty(std::getenv("NCURSES_NO_UTF8_ACS"));
    profile_ = probe_terminal(info_, env);
    del_curterm(set_curterm(nullptr));
    if (!profile_.missing.empty())
      fail(std::string("the terminal type \"") + term + "\" cannot be used: it has no " +
           profile_.missing);

    DecoderOptions opt;
    if (const termios* t = tcgetattr(STDIN_FILENO, &modes_) == 0 ? &modes_ : nullptr) {
      if (t->c_cc[VINTR] != _POSIX_VDISABLE) opt.interrupt = static_cast<char>(t->c_cc[VINTR]);
      if (t->c_cc[VSUSP] != _POSIX_VDISABLE) opt.suspend = static_cast<char>(t->c_cc[VSUSP]);
    }
    interrupt_name_ = control_name(static_cast<unsigned char>(opt.interrupt));
    if (!utf8) {
      // A single-byte character set, or none (C): the locale says.
      for (int b = 0x80; b < 0x100; ++b) {
        const char c = static_cast<char>(b);
        wchar_t wc;
        std::mbstate_t st{};
        if (std::mbrtowc(&wc, &c, 1, &st) == 1)
          opt.high_bytes[b - 0x80] = static_cast<char32_t>(wc);
      }
    }
    decoder_ = InputDecoder(opt);

    // The modes are saved before ncurses changes any.
    guard::start(STDIN_FILENO, out_fd_);
    screen_ = newterm(term, out_, stdin);
    if (screen_ == nullptr) {
      if (own_out_) std::fclose(out_);
      fail(std::string("cannot use the terminal type \"") + term + "\"");
    }
    set_term(screen_);

    raw();  // Ctrl-C and Ctrl-Z arrive as bytes; the decoder names them
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    typeahead(-1);  // an update is never cut short, or part of a frame would go missing

    init_colours();
    if (profile_.writer) {
      writer_ = std::make_unique<FrameWriter>(
          *profile_.writer, [this](char32_t ch) { return glyph_bytes(profile_, ch); });
    }
    send(profile_.modes_on);

    guard::set_reset(profile_.reset_head, profile_.reset_tail);
    const auto [rows, cols] = terminal_size();
    fit_curses(rows, cols);
    rows_ = rows;
    cols_ = cols;
    guard::set_reset_move(reset_move(info_, profile_, rows_));
    guard::set_owner(TerminalOwner::Program);
  }

  [[noreturn]] static void fail(const std::string& why) {
    throw std::runtime_error("meridock: " + why);
  }

  static bool non_empty(const char* s) { return s != nullptr && *s != '\0'; }

  void init_colours() {
    colours_ = Colours::Mono;
    if (profile_.colours != ColourMode::Mono && has_colors() && start_color() == OK) {
      if (profile_.colours == ColourMode::Sixteen && COLORS >= 16 && COLOR_PAIRS >= 256)
        colours_ = Colours::Sixteen;
      else if (COLORS >= 8 && COLOR_PAIRS >= 64)
        colours_ = Colours::Eight;
    }
    pair_.fill(-1);
    const int combos = colours_ == Colours::Sixteen ? 256 : 64;
    // Pair 0 stands for light grey on black where the terminal has no pair to
    // spare. With the frame writer ncurses draws in no colour of the panel's,
    // and its own clear then needs no painted blanks.
    pair0_ = colours_ != Colours::Mono && COLOR_PAIRS <= combos && !profile_.writer;
    if (pair0_) {
      assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    } else if (colours_ != Colours::Mono) {
      // Pair 0 is then the terminal's own colours, which ncurses restores
      // more cheaply at the end of every update.
      use_default_colors();
    }
  }

  // The frame writer leaves its colours set between frames: normal ones go
  // back before anyone else writes to the terminal.
  void writer_done() {
    if (!writer_) return;
    send(info_.str("sgr0"));
    writer_->invalidate();
  }

  // --- colours and characters ---------------------------------------------

  // DOS colour numbers name different hues than ANSI ones at the same index.
  static constexpr short kAnsiOfDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};

  // Backgrounds that stand out when reversed on a monochrome terminal.
  static bool dark_background(int bg) {
    return bg == 0 || bg == 1 || bg == 4 || bg == 5 || bg == 6 || bg == 8;
  }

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

  // One cell, or with `wide` a character two cells wide; its combining
  // marks join it where the locale can show them.
  cchar_t make_cell(const Cell& c, bool wide) {
    const char32_t ch = c.ch;
    attr_t attrs;
    short pair;
    style(c.attr, &attrs, &pair);
    wchar_t text[2 + CCHARW_MAX] = {L'?', L'\0'};
    cchar_t cell;
    if (const Glyph* g = find_glyph(ch)) {
      const bool has_acs = profile_.acs[static_cast<unsigned char>(g->acs)] != 0;
      if (g->line && (profile_.utf8 || has_acs)) {
        // The wide alternate character: Unicode, or the terminal's line set
        // where the locale or the terminal needs that.
        wchar_t wide[CCHARW_MAX + 1];
        attr_t acs_attrs;
        short ignored;
        getcchar(NCURSES_WACS(g->acs), wide, &acs_attrs, &ignored, nullptr);
        setcchar(&cell, wide, attrs | (acs_attrs & A_ALTCHARSET), pair, nullptr);
        return cell;
      }
      if (profile_.utf8 && !g->line) {
        text[0] = static_cast<wchar_t>(ch);
      } else if (has_acs) {
        text[0] = static_cast<wchar_t>(NCURSES_ACS(g->acs) & A_CHARTEXT);
        attrs |= A_ALTCHARSET;
      } else {
        text[0] = g->ascii;
      }
    } else if (shown_width(ch, profile_.utf8) == (wide ? 2 : 1)) {
      text[0] = static_cast<wchar_t>(ch);
      int n = 1;
      for (char32_t m : c.mark)
        if (m != 0 && n < CCHARW_MAX && shown_width(m, profile_.utf8) == 0)
          text[n++] = static_cast<wchar_t>(m);
      text[n] = L'\0';
    }
    setcchar(&cell, text, attrs, pair, nullptr);
    return cell;
  }

  // --- drawing ------------------------------------------------------------

  bool too_small() const { return rows_ < kScreenRows || cols_ < kScreenCols; }

  void draw() {
    if (guard::owner() != TerminalOwner::Program) return;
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
    // A screen made for a taller terminal than the one now there (it shrank
    // since) is drawn without the rows that no longer fit; the next frame
    // fits again.
    if (last_.rows() > rows_) {
      last_.set_rows(std::max(rows_, kScreenRows));
      cursor_row_ = std::min(cursor_row_, last_.rows() - 1);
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
      writer_->set_terminal_size(rows_, cols_);
      show_cursor(cursor_visible_);
      send(writer_->frame(last_, cursor_row_, cursor_col_));
      drawn_ = last_;
      full_ = false;
      return;
    }
    if (have_last_) {
      if (drawn_.rows() != last_.rows()) {
        // Rows the screen no longer has go back to blank.
        werase(stdscr);
        drawn_.set_rows(last_.rows());
        full_ = true;
      }
      for (int r = 0; r < last_.rows() && r < LINES; ++r) {
        for (int c = 0; c < kScreenCols; ++c) {
          const Cell& cell = last_.at(r, c);
          // A wide character goes out from its left cell, whole, when either
          // half changed; ncurses keeps the right one for it.
          const bool pair = c + 1 < kScreenCols && last_.at(r, c + 1).ch == glyph::kWideTail;
          const bool wide = pair && shown_width(cell.ch, profile_.utf8) == 2;
          const bool same =
              cell == drawn_.at(r, c) && (!pair || last_.at(r, c + 1) == drawn_.at(r, c + 1));
          if (full_ || !same) {
            const cchar_t cc = make_cell(cell, wide);
            mvwadd_wch(stdscr, r, c, &cc);
            if (pair && !wide) {
              const cchar_t blank = make_cell(last_.at(r, c + 1), false);
              mvwadd_wch(stdscr, r, c + 1, &blank);
            }
          }
          if (pair) ++c;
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
        "It is now " + std::to_string(cols_) + " by " + std::to_string(rows_) + ".",
        interrupt_name_ + " ends the program.",
    };
    const int top = (LINES - 3) / 2;
    for (int i = 0; i < 3; ++i) {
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
    const auto [rows, cols] = terminal_size();
    fit_curses(rows, cols);
    settle_redraw_ = true;
    if (rows == rows_ && cols == cols_) return;
    rows_ = rows;
    cols_ = cols;
    guard::set_reset_move(reset_move(info_, profile_, rows_));
    clearok(curscr, TRUE);  // what the terminal shows after a resize is anyone's guess
    werase(stdscr);
    full_ = true;
    draw();
    push(Event::of_type(Event::Type::Resize));
  }

  // A size the terminal cannot tell (0 by 0) is taken as large enough: what
  // LINES and COLUMNS or terminfo say where they say more, else 80 by 25.
  std::pair<int, int> terminal_size() {
    winsize ws{};
    measured_ = ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0;
    if (measured_) return {ws.ws_row, ws.ws_col};
    auto told = [this](const char* env, const char* cap) {
      const char* v = std::getenv(env);
      const int n = v ? std::atoi(v) : 0;
      return n > 0 ? n : info_.num(cap);
    };
    return {std::max(kScreenRows, told("LINES", "lines")),
            std::max(kScreenCols, told("COLUMNS", "cols"))};
  }

  // ncurses set the scrolling region for the size it found; a size it did
  // not find (a terminal that reads as 0 by 0) would leave the bottom rows
  // outside it, and a line feed there would scroll the panel.
  void fit_curses(int rows, int cols) {
    if (rows == LINES && cols == COLS) return;
    resize_term(rows, cols);
    send(info_.param("csr", 0, rows - 1));
  }

  void full_redraw() {
    clearok(curscr, TRUE);
    full_ = true;
    draw();
  }

  // --- handing the terminal over and back ---------------------------------

  void leave() {
    writer_done();
    send(profile_.modes_off);
    curs_set(1);
    cursor_state_ = -1;
    def_prog_mode();
    endwin();
    // Whatever ncurses thought of the cursor, it is shown; and without an
    // alternate screen the child finds a clear one, not the panel.
    send(profile_.cursor_normal);
    if (!profile_.alt_screen) send(profile_.clear);
    guard::set_owner(TerminalOwner::Child);
  }

  void enter() {
    guard::set_owner(TerminalOwner::Program);
    guard::take_continue();
    reset_prog_mode();
    send(profile_.modes_on);
    check_size();
    full_redraw();
  }

  // Ctrl-Z: the shell prompt comes back; `fg` continues here.
  void stop_self() {
    if (guard::owner() != TerminalOwner::Program) return;
    leave();
    guard::stop_self();
    enter();
  }

  void handle_signal_flags() {
    if (guard::take_stop()) stop_self();
    if (guard::take_continue() && guard::owner() == TerminalOwner::Program) {
      // Continued after a stop we did not see coming: the modes may be gone.
      reset_prog_mode();
      send(profile_.modes_on);
      full_redraw();
    }
    // Shrunk and grown back before we looked, the size is the old one but
    // the terminal has dropped what did not fit: check_size asks for a full
    // redraw once the signals have gone quiet.
    if (guard::take_resize() && guard::owner() == TerminalOwner::Program) check_size();
  }

  // --- input --------------------------------------------------------------

  void push(Event e) { queue_.push_back(std::move(e)); }

  // What the decoder made of the bytes. While the panel cannot be seen only
  // the actions (Ctrl-C, Ctrl-Z, Ctrl-L) act.
  void take(std::vector<Input>& inputs) {
    for (Input& in : inputs) {
      switch (in.action) {
        case InputAction::Interrupt:
          raise(SIGINT);
          break;
        case InputAction::Suspend:
          stop_self();
          break;
        case InputAction::Redraw:
          full_redraw();
          break;
        case InputAction::RefusedPaste:
          bell();
          break;
        case InputAction::None:
          break;
      }
      if (in.action != InputAction::None && in.action != InputAction::Redraw) continue;
      if (message_shown_ || too_small()) continue;
      push(std::move(in.event));
    }
    inputs.clear();
  }

  // Reads what is waiting. False when the input has gone away.
  bool read_input() {
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
      if (n > 0) {
        decoder_.feed(std::string_view(buf, static_cast<std::size_t>(n)), inputs_);
        last_input_ = std::chrono::steady_clock::now();
        take(inputs_);
        return true;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      return false;  // end of input, or a hang-up
    }
  }

  // Waits up to timeout_ms for input or a signal: 1 input, 0 nothing, -1 the
  // input has gone away.
  int wait_for_input(int timeout_ms) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {guard::wake_fd(), POLLIN, 0}};
    const int n = poll(fds, guard::wake_fd() >= 0 ? 2 : 1, timeout_ms);
    if (n <= 0) return 0;  // a signal or the time ran out
    if (fds[1].revents & POLLIN) guard::drain_wake();
    const short in = fds[0].revents;
    if (in & (POLLERR | POLLNVAL)) return -1;
    return (in & (POLLIN | POLLHUP)) ? 1 : 0;
  }

  // The input has ended: what the decoder held back is settled, then Close.
  void close_input() {
    decoder_.timeout(inputs_);
    take(inputs_);
    push(Event::of_type(Event::Type::Close));
  }

  // Reads and decodes input until an event is queued. Returns false only
  // when nothing was waiting and block is false.
  bool step(bool block) {
    for (;;) {
      handle_signal_flags();
      if (!queue_.empty()) return true;
      if (guard::owner() != TerminalOwner::Program) {
        push(Event::of_type(Event::Type::Close));
        return true;
      }
      const int ready = wait_for_input(0);
      if (ready < 0 || (ready > 0 && !read_input())) {
        close_input();
        return true;
      }
      if (ready > 0) continue;
      if (!block) return false;
      if (dirty_) draw();
      if (settle_redraw_) {
        // Once a run of size changes has gone quiet, everything is drawn once
        // more: output written for one size may have reached the terminal at
        // another, and a signal for the same size again is no proof of a good screen.
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        const int n = poll(&fd, 1, 40);
        if (n == 0) {
          settle_redraw_ = false;
          full_redraw();
        }
        if (n != 0) continue;
      }
      int wait = decoder_.wait_ms();
      if (wait >= 0) {
        // The decoder's wait counts from the last byte that came.
        const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - last_input_)
                               .count();
        wait = since >= wait ? 0 : wait - static_cast<int>(since);
        if (wait == 0) {
          decoder_.timeout(inputs_);
          take(inputs_);
          continue;
        }
      }
      if (wait_for_input(wait) < 0) {
        close_input();
        return true;
      }
    }
  }

  // --- state ----------------------------------------------------------------

  SCREEN* screen_ = nullptr;
  FILE* out_ = nullptr;
  int out_fd_ = -1;
  bool own_out_ = false;
  bool restored_ = false;
  CursesInfo info_;
  Profile profile_;
  termios modes_{};
  bool measured_ = false;  // the size came from the terminal, not from a guess
  std::string interrupt_name_;

  Colours colours_ = Colours::Mono;
  std::array<short, 256> pair_{};
  int next_pair_ = 1;
  bool pair0_ = false;

  Screen last_;                          // what the program last presented
  Screen drawn_;                         // what stdscr holds
  std::unique_ptr<FrameWriter> writer_;  // null: ncurses draws
  bool dirty_ = false;                   // a presented frame is not drawn yet
  bool have_last_ = false;
  bool full_ = true;
  bool message_shown_ = false;
  int cursor_row_ = 0, cursor_col_ = 0;
  bool cursor_visible_ = false;
  int cursor_state_ = -1;
  int rows_ = 0, cols_ = 0;

  InputDecoder decoder_;
  std::vector<Input> inputs_;
  std::chrono::steady_clock::time_point last_input_;
  std::deque<Event> queue_;
  bool settle_redraw_ = false;  // a size change waits for a quiet moment to be drawn whole
};

}  // namespace

std::unique_ptr<Terminal> make_curses_terminal() {
  return std::make_unique<CursesTerminal>();
}

}  // namespace forms
