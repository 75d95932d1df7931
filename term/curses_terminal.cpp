// The ncurses backend: the wiring between the real terminal and the forms
// layer. The probe decides what the terminal can do, the guard owns its modes
// and signals, the input loop reads its bytes and the decoder turns them into
// events, cell_style and terminal_size decide colours, cells and sizes; here
// they meet: start-up, the byte source over the terminal, drawing (the frame
// writer, or ncurses where the writer cannot drive the terminal), handing the
// terminal to a child and taking it back, and resizes.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
// ncurses defines these as macros; they would clash with ordinary names.
#undef bell
#undef timeout
#undef clear
#undef erase
#undef refresh
#undef move
// From term.h, whose macros for every capability name would clash too. Its
// record of a terminal, `struct term`, would clash with this layer's
// namespace; it is only handed back to ncurses, so a tag of our own stands
// for it.
extern "C" {
struct TerminfoRecord;
int setupterm(const char* type, int fd, int* err);
TerminfoRecord* set_curterm(TerminfoRecord* t);
int del_curterm(TerminfoRecord* t);
}

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "term/cell_style.h"
#include "term/frame_writer.h"
#include "term/guard.h"
#include "term/input_loop.h"
#include "term/probe.h"
#include "term/replies.h"
#include "term/startup.h"
#include "term/terminal.h"
#include "term/terminal_size.h"

namespace term {

using cells::Cell;
using cells::kScreenRows;
using cells::Screen;
using cells::TextLocale;

namespace {

// How long the terminal's answers are waited for: one whose entry says it
// answers does so at once, over a slow link within a second.
constexpr int kReplyMs = 1000;

// While it lives, ncurses sizes a new screen 25 rows by one column when
// `narrow`, and otherwise by the entry's lines and cols (the terminal's where
// the entry has none). The environment is as it was afterwards, for the
// programs started from it.
class NarrowCurses {
 public:
  NarrowCurses(bool narrow, bool entry_sized) : narrow_(narrow), entry_sized_(entry_sized) {
    if (narrow_) {
      save("LINES", lines_);
      save("COLUMNS", columns_);
      setenv("LINES", "25", 1);
      setenv("COLUMNS", "1", 1);
      use_env(TRUE);
      use_tioctl(FALSE);
    } else {
      own_size();
    }
  }
  ~NarrowCurses() {
    if (narrow_) {
      restore("LINES", lines_);
      restore("COLUMNS", columns_);
    }
    own_size();
  }
  NarrowCurses(const NarrowCurses&) = delete;
  NarrowCurses& operator=(const NarrowCurses&) = delete;

 private:
  // How ncurses finds the size outside the narrow start.
  void own_size() const {
    use_env(FALSE);
    use_tioctl(entry_sized_ ? FALSE : TRUE);
  }
  static void save(const char* name, std::optional<std::string>& to) {
    if (const char* v = std::getenv(name)) to = v;
  }
  static void restore(const char* name, const std::optional<std::string>& from) {
    if (from)
      setenv(name, from->c_str(), 1);
    else
      unsetenv(name);
  }
  bool narrow_;
  bool entry_sized_;
  std::optional<std::string> lines_, columns_;
};

// The terminfo entry of the present terminal.
class CursesInfo final : public TermInfo {
 public:
  std::string str(const char* name) const override {
    const char* s = tigetstr(name);
    return present(s) ? strip_padding(s) : std::string();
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
    return s ? strip_padding(s) : std::string();
  }

 private:
  static bool present(const char* s) {
    return s != nullptr && s != reinterpret_cast<const char*>(-1);
  }
};

// ---------------------------------------------------------------------------

class CursesTerminal final : public Terminal, private InputHost {
 public:
  explicit CursesTerminal(TerminalTexts texts) : texts_(std::move(texts)) { start(); }
  ~CursesTerminal() override { restore(); }

  void present(const Screen& screen, int cursor_row, int cursor_col, bool cursor_visible) override {
    shown_.set(screen, cursor_row, cursor_col, cursor_visible);
    // Drawn when the program next waits for input, so that the frames of one
    // burst of work reach the terminal as their net change.
    dirty_ = true;
  }

  Event next_event() override { return input_->next_event(); }
  bool event_pending() override { return input_->event_pending(); }

  void bell() override {
    if (guard::owner() == TerminalOwner::Program && profile_.bel) {
      beep();  // goes through ncurses' own output and is flushed at once
    } else {
      guard::write_all(out_fd_, "\a", 1);
    }
  }

  // Rows past the screen's 25 are offered only where the terminal or the
  // user (LINES) told the rows: rows drawn past the end of a smaller terminal
  // than terminfo guessed would land on its last row, over the screen.
  std::pair<int, int> size() const override {
    return {rows_told_ ? rows_ : std::min(rows_, kScreenRows), cols_};
  }

  const TextLocale& locale() const override { return profile_.locale; }

  void restore() override {
    if (restored_) return;
    restored_ = true;
    const TerminalOwner owner = guard::owner();
    if (owner == TerminalOwner::Program) {
      end_screen();
    } else if (owner == TerminalOwner::Child || owner == TerminalOwner::AfterChild) {
      // The shell goes on where the child's output ends, the terminal's
      // answers meanwhile left to it.
      settle_child(false);
      hide_line();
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
  // ncurses has flushed its own output by the time this runs (every update
  // and cursor change ends with a flush), so the order is kept.
  void send(const std::string& s) const { guard::write_all(out_fd_, s.data(), s.size()); }

  // --- start-up -----------------------------------------------------------

  void start() {
    if (const auto problem = start_problem(isatty(STDIN_FILENO), std::getenv("TERM")))
      throw TerminalUnavailable(*problem);
    const std::string term = std::getenv("TERM");
    // The locale's tables, made once: the decoder and the drawing are handed
    // them, and the program's texts are read in them (locale()).
    const TextLocale locale = take_locale();
    out_ = terminal_output(&own_out_);
    out_fd_ = fileno(out_);

    // The terminal is judged before anything reaches it. ncurses takes no
    // size from the terminal or the environment here, so that the entry's
    // own lines and cols are what it reads.
    use_env(FALSE);
    use_tioctl(FALSE);
    int err = 0;
    if (setupterm(term.c_str(), out_fd_, &err) != OK) throw unknown(term);
    profile_ = probe_terminal(info_, probe_env(locale));
    terminfo_rows_ = info_.num("lines");
    terminfo_cols_ = info_.num("cols");
    del_curterm(set_curterm(nullptr));
    if (!profile_.missing.empty())
      throw TerminalUnavailable(TerminalUnavailable::Reason::Unusable, term, profile_.missing);

    termios modes{};
    DecoderOptions opt = decoder_options(tcgetattr(STDIN_FILENO, &modes) == 0 ? &modes : nullptr,
                                         locale, std::getenv("ESCDELAY"));
    opt.kf1 = profile_.kf1;
    interrupt_ = static_cast<unsigned char>(opt.interrupt);

    // The modes are saved before ncurses changes any.
    guard::start(STDIN_FILENO, out_fd_);
    input_ = std::make_unique<InputLoop>(STDIN_FILENO, guard::wake_fd(), std::move(opt),
                                         static_cast<InputHost&>(*this));
    // ncurses starts small and fit_curses gives it no more than the panel
    // draws: its three screens take some 84 bytes a cell, and at the size of
    // a huge terminal they would take gigabytes (and the time to fill them)
    // for nothing drawn. What the terminal and LINES and COLUMNS say is
    // weighed by terminal_size. Where the frame writer draws, ncurses'
    // screens start one column wide (see fit_curses); elsewhere at the
    // entry's size, or, for an entry without lines and cols (the Linux
    // console's), the terminal's. Without use_env, ncurses never sizes itself
    // again when it takes the terminal back.
    {
      const NarrowCurses narrow(profile_.writer.has_value(),
                                terminfo_rows_ > 0 && terminfo_cols_ > 0);
      screen_ = newterm(term.c_str(), out_, stdin);
    }
    if (screen_ == nullptr) {
      const TerminalUnavailable why = unknown(term);
      if (own_out_) std::fclose(out_);
      throw why;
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
          std::move(*profile_.writer), [this](char32_t ch) { return glyph_bytes(profile_, ch); });
    }
    send(profile_.modes_on);

    guard::set_reset(profile_.reset_head, profile_.reset_tail, profile_.line_off);
    const auto [rows, cols] = terminal_size();
    fit_curses(rows, cols);
    rows_ = rows;
    cols_ = cols;
    guard::set_owner(TerminalOwner::Program);
    // ncurses holds back its first output (the alternate screen, a
    // scrolling region for the size it started at, a clear) until its first
    // update: it goes now, and the whole terminal's region after it.
    wnoutrefresh(stdscr);
    doupdate();
    sync_region();
  }

  // A type that terminfo does not know, unless no descriptor was left to
  // read its entry.
  static TerminalUnavailable unknown(const std::string& term) {
    if (const int err = descriptor_problem())
      return TerminalUnavailable(TerminalUnavailable::Reason::NoDescriptor, term, {}, err);
    return TerminalUnavailable(TerminalUnavailable::Reason::UnknownType, term);
  }

  void init_colours() {
    const bool started =
        profile_.colours != ColourMode::Mono && has_colors() && start_color() == OK;
    colours_ = usable_colours(profile_.colours, started, COLORS, COLOR_PAIRS);
    // With the frame writer ncurses draws in no colour of the program's, and
    // its own clear then needs no painted blanks.
    pairs_ = ColourPairs(colours_, COLOR_PAIRS, profile_.writer.has_value());
    if (pairs_.grey_on_black()) {
      assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    } else if (colours_ != ColourMode::Mono) {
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

  short pair_for(int fg, int bg) {
    bool fresh = false;
    const short p = pairs_.get(fg, bg, &fresh);
    if (fresh) init_pair(p, static_cast<short>(fg), static_cast<short>(bg));
    return p;
  }

  // One cell, or with `wide` a character two cells wide.
  cchar_t make_cell(const Cell& c, bool wide) {
    const CellColours colours = cell_colours(c.attr, colours_);
    attr_t attrs = (colours.bold ? A_BOLD : A_NORMAL) | (colours.reverse ? A_REVERSE : A_NORMAL);
    const short pair = colours.fg < 0 ? 0 : pair_for(colours.fg, colours.bg);
    const CellText t = cell_text(profile_, c, wide);
    cchar_t cell;
    wchar_t text[CCHARW_MAX + 1] = {};
    switch (t.kind) {
      case CellText::Kind::WideLine: {
        attr_t acs_attrs;
        short ignored;
        getcchar(NCURSES_WACS(t.acs), text, &acs_attrs, &ignored, nullptr);
        attrs |= acs_attrs & A_ALTCHARSET;
        break;
      }
      case CellText::Kind::LineSet:
        text[0] = static_cast<wchar_t>(NCURSES_ACS(t.acs) & A_CHARTEXT);
        attrs |= A_ALTCHARSET;
        break;
      case CellText::Kind::Text:
        for (std::size_t i = 0; i < t.text.size() && i < CCHARW_MAX; ++i)
          text[i] = static_cast<wchar_t>(t.text[i]);
        break;
    }
    setcchar(&cell, text, attrs, pair, nullptr);
    return cell;
  }

  // --- drawing ------------------------------------------------------------

  void draw() {
    if (guard::owner() != TerminalOwner::Program) return;
    dirty_ = false;
    if (too_small(rows_, cols_)) {
      show_size_message();
      return;
    }
    if (message_shown_) {
      werase(stdscr);
      message_shown_ = false;
      full_ = true;
    }
    // The next frame fits the terminal again.
    shown_.fit(rows_);
    if (shown_.any && writer_) {
      if (isendwin() || is_wintouched(stdscr)) {
        // ncurses has something of its own to send (the modes after a
        // suspend, a cleared screen): it goes first, or ncurses' next read
        // would send it over the frame.
        wnoutrefresh(stdscr);
        update();
        full_ = true;
      }
      if (full_) writer_->invalidate();
      writer_->set_terminal_size(rows_, cols_, measured_);
      show_cursor(shown_.cursor_visible);
      send(writer_->frame(shown_.screen, shown_.row, shown_.col, shown_.take_changed()));
      full_ = false;
      return;
    }
    if (shown_.any) {
      if (drawn_.rows() != shown_.screen.rows()) {
        // Rows the screen no longer has go back to blank.
        werase(stdscr);
        drawn_.set_rows(shown_.screen.rows());
        full_ = true;
      }
      for (const CellWrite& w :
           cells_to_write(shown_.screen, drawn_, full_, LINES, profile_.locale)) {
        const cchar_t cc = make_cell(shown_.screen.at(w.row, w.col), w.wide);
        mvwadd_wch(stdscr, w.row, w.col, &cc);
      }
      drawn_ = shown_.screen;
      full_ = false;
    }
    show_cursor(shown_.cursor_visible);
    wmove(stdscr, shown_.row, shown_.col);
    wnoutrefresh(stdscr);
    update();
  }

  // ncurses' update. Back after endwin it sets the scrolling region for its
  // own size, which is short of a large terminal's (or of the size taken for
  // one that cannot tell it): a line feed on that region's last row would
  // scroll the panel, and a shell after the program would be held in it.
  void update() {
    const bool resumed = isendwin();
    doupdate();
    if (resumed && (LINES != rows_ || !measured_)) sync_region();
  }

  // The whole terminal's scrolling region, and the cursor back where ncurses
  // believes it is (setting the region moves it home).
  void sync_region() {
    send(info_.param("csr", 0, rows_ - 1));
    int y = 0, x = 0;
    getyx(curscr, y, x);
    if (y >= 0 && x >= 0) send(info_.param("cup", y, x));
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
    const std::vector<std::string> text =
        texts_.too_small ? texts_.too_small(rows_, cols_, interrupt_) : std::vector<std::string>();
    for (const MessageLine& line : size_message(profile_.locale, text, LINES, COLS))
      mvwaddnstr(stdscr, line.row, line.col, line.text.c_str(), static_cast<int>(line.text.size()));
    show_cursor(false);
    wnoutrefresh(stdscr);
    update();
  }

  // Takes the size from the terminal itself, so that a flood of signals costs
  // one redraw per real change.
  void check_size() {
    const auto [rows, cols] = terminal_size();
    fit_curses(rows, cols);
    input_->settle_redraw();
    if (rows == rows_ && cols == cols_) return;
    rows_ = rows;
    cols_ = cols;
    clearok(curscr, TRUE);  // what the terminal shows after a resize is anyone's guess
    werase(stdscr);
    full_ = true;
    draw();
    input_->push(Event::of_type(Event::Type::Resize));
  }

  std::pair<int, int> terminal_size() {
    winsize ws{};
    if (ioctl(out_fd_, TIOCGWINSZ, &ws) != 0) ws = {};
    const TerminalSize size = decide_size(ws.ws_row, ws.ws_col, std::getenv("LINES"),
                                          std::getenv("COLUMNS"), terminfo_rows_, terminfo_cols_);
    measured_ = size.measured;
    rows_told_ = size.rows_told;
    return {size.rows, size.cols};
  }

  // ncurses set the scrolling region for the size it found; a size it did
  // not find (a terminal that reads as 0 by 0) would leave the bottom rows
  // outside it, and a line feed there would scroll the screen.
  // Where the frame writer draws, ncurses' screens (three of them, of its
  // wide cells: some 170 KB at 80x25) hold nothing but the size message, so
  // they are one column wide until a terminal too small needs the message.
  void fit_curses(int rows, int cols) {
    auto [lines, columns] = curses_size(rows, cols);
    if (writer_ && !too_small(rows, cols)) columns = 1;
    if (lines == LINES && columns == COLS) return;
    resize_term(lines, columns);
    send(info_.param("csr", 0, rows - 1));
  }

  void full_redraw() {
    // The scrolling region is set again, for the size drawn for: one set for
    // another size may have reached the terminal while it was at a third (a
    // region for 25 rows on a terminal of 24 ends at 24, and stays there when
    // it grows back), or a child may have left its own; a line feed on the
    // region's last row would then scroll the screen. Moves the cursor home,
    // where the clear that follows puts it anyway.
    if (guard::owner() == TerminalOwner::Program) send(info_.param("csr", 0, rows_ - 1));
    clearok(curscr, TRUE);
    full_ = true;
    draw();
  }

  // --- handing the terminal over and back ---------------------------------

  // The screen ends, for a child or a stop, or for good. The modes to come
  // back to are the ones ncurses set at the start, never those the terminal
  // has now: a stop from the background finds the shell's there (it took
  // the terminal back when the job stopped), and taking them would leave
  // the program in line mode after fg, its keys held for a newline.
  // What the panel drew is cleared first, while the alternate screen (where
  // the terminal keeps one) still holds it: a terminal that ignores the
  // alternate screen, or has none, is left without it, its cursor at the top
  // left. endwin moves the cursor to ncurses' last line before it leaves the
  // alternate screen; ncurses one line high for it, that line is the top.
  void end_screen() {
    writer_done();
    send(profile_.modes_off);
    curs_set(1);
    cursor_state_ = -1;
    send(info_.str("sgr0") + profile_.clear);
    const int lines = LINES, columns = COLS;
    resize_term(1, columns);
    endwin();
    resize_term(lines, columns);
    full_ = true;  // stdscr lost its rows
    // Whatever ncurses thought of the cursor, it is shown.
    send(profile_.cursor_normal);
  }

  void leave() {
    end_screen();
    guard::set_owner(TerminalOwner::Child);
  }

  void enter() {
    guard::set_owner(TerminalOwner::Program);
    guard::take_continue();
    guard::take_back();
    reset_prog_mode();
    // ncurses takes its screen back first (the alternate screen, which saves
    // the cursor as it goes up): a scrolling region set before it would move
    // the cursor home on the shell's screen, and leaving the alternate
    // screen at the end would bring the shell back there.
    doupdate();
    send(profile_.modes_on);
    check_size();
    full_redraw();
  }

  void hand_over() override {
    if (guard::owner() != TerminalOwner::Program) return;
    leave();
    settled_ = false;
  }

  void take_back() override {
    const TerminalOwner owner = guard::owner();
    if (restored_ || (owner != TerminalOwner::Child && owner != TerminalOwner::AfterChild)) return;
    settle_child(true);
    hide_line();
    enter();
  }

  // What was typed while the child ran was the child's: the line waits for a
  // key pressed once it is up.
  bool pause(const std::string& line) override {
    const TerminalOwner owner = guard::owner();
    if (restored_ || (owner != TerminalOwner::Child && owner != TerminalOwner::AfterChild))
      return false;
    tcflush(STDIN_FILENO, TCIFLUSH);
    input_->discard();
    settle_child(true);
    reset_prog_mode();  // one key at a time, unseen
    show_line(line, child_col_ != 0);
    for (;;) {
      const Event e = input_->next_event();
      if (e.type == Event::Type::Close) return false;
      if (e.type == Event::Type::Key || e.type == Event::Type::Paste) break;
    }
    hide_line();
    return true;
  }

  // After a child: whatever it may have left on goes back without moving the
  // cursor; an alternate screen it left up is left the way that brings back
  // the cursor it saved where the terminal can say whether it is up, and by
  // a switch that moves no cursor where it cannot; then the scrolling region
  // and origin mode go back, the cursor kept where the child left it as the
  // terminal reports it. The questions are asked only where the entry says
  // the terminal answers and nothing typed is waiting, which their answers
  // would come after; keys typed while they are read go on to the program
  // (`to_program`), or back to the terminal for the shell.
  void settle_child(bool to_program) {
    if (settled_) return;
    settled_ = true;
    guard::set_owner(TerminalOwner::AfterChild);
    guard::take_back();
    bool ask = !profile_.cursor_query.empty() && answer_modes() && nothing_typed();
    send(child_modes_off(info_, profile_));
    std::string keys;
    std::optional<int> alternate;
    if (ask && asks_alternate_screen(info_, profile_)) {
      send(kAlternateScreenQuery + profile_.cursor_query);
      const Replies r = read_replies(STDIN_FILENO, kReplyMs);
      alternate = r.alternate_screen;
      keys += r.keys;
      ask = r.cursor.has_value();  // a terminal that did not answer is not asked again
    }
    send(child_screen_switch(info_, profile_, alternate));
    winsize ws{};
    const int rows = ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 ? ws.ws_row : rows_;
    const std::string region = region_reset(info_, rows);
    send(region);
    child_col_ = -1;
    if (ask && !region.empty()) {
      send(profile_.cursor_query);
      const Replies r = read_replies(STDIN_FILENO, kReplyMs);
      keys += r.keys;
      if (r.cursor) {
        send(origin_reset(info_, r.cursor->first, r.cursor->second));
        child_col_ = r.cursor->second;
      }
    }
    if (to_program)
      input_->feed(keys);
    else
      give_back(keys);
  }

  // The terminal's answers come without echo and at once, Ctrl-C still an
  // interrupt: the modes of the start, out of line mode.
  static bool answer_modes() {
    const termios* start = guard::saved_modes();
    if (start == nullptr) return false;
    termios t = *start;
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0;
  }

  static bool nothing_typed() {
    int n = 0;
    return ioctl(STDIN_FILENO, FIONREAD, &n) == 0 && n == 0;
  }

  // Keys typed while the answers were read, back in the terminal's input
  // for whoever reads it next; lost where the system refuses (TIOCSTI).
  static void give_back(const std::string& keys) {
    for (char c : keys)
      if (ioctl(STDIN_FILENO, TIOCSTI, &c) != 0) return;
  }

  // The line under a child's output, on a row of its own, cut to the
  // terminal's width so that it never wraps.
  void show_line(const std::string& line, bool new_row) {
    winsize ws{};
    std::string text = line;
    if (ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1 && text.size() >= ws.ws_col)
      text.resize(ws.ws_col - 1u);
    line_text_ = text;
    guard::show_line(true);
    send((new_row ? "\r\n" : "") + text + profile_.line_on);
  }

  void hide_line() {
    if (line_text_.empty()) return;
    line_text_.clear();
    send(profile_.line_off);
    guard::show_line(false);
  }

  // Ctrl-Z: the shell prompt comes back; `fg` continues here.
  void stop_self() {
    const TerminalOwner owner = guard::owner();
    if (owner == TerminalOwner::AfterChild) {
      // Under a child's output the line goes while the shell has the
      // terminal, and comes back with fg.
      const std::string line = line_text_;
      hide_line();
      reset_shell_mode();
      guard::stop_self();
      reset_prog_mode();
      if (!line.empty()) show_line(line, false);
      return;
    }
    if (owner != TerminalOwner::Program) return;
    leave();
    guard::stop_self();
    enter();
  }

  void handle_signals() override {
    if (guard::take_stop()) stop_self();
    const bool continued = guard::take_continue();
    if (continued && guard::owner() == TerminalOwner::Program) {
      // Continued after a stop we did not see coming: the modes may be gone,
      // and the terminal left non-blocking.
      guard::take_back();
      reset_prog_mode();
      send(profile_.modes_on);
      full_redraw();
    } else if (continued && guard::owner() == TerminalOwner::AfterChild) {
      guard::take_back();
      reset_prog_mode();
    }
    // Shrunk and grown back before we looked, the size is the old one but
    // the terminal has dropped what did not fit: check_size asks for a full
    // redraw once the signals have gone quiet.
    if (guard::take_resize() && guard::owner() == TerminalOwner::Program) check_size();
  }

  // --- input --------------------------------------------------------------

  // Under a child's output the program reads the key that ends its line.
  bool owns_terminal() const override {
    const TerminalOwner owner = guard::owner();
    return owner == TerminalOwner::Program || owner == TerminalOwner::AfterChild;
  }

  void before_wait() override {
    if (dirty_) draw();
  }

  void redraw_all() override { full_redraw(); }

  void act(InputAction action) override {
    switch (action) {
      case InputAction::Interrupt:
        raise(SIGINT);
        break;
      case InputAction::Suspend:
        guard::note_stop_request();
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
  }

  bool screen_hidden() const override {
    if (guard::owner() == TerminalOwner::AfterChild) return false;  // any key ends the line
    return message_shown_ || too_small(rows_, cols_);
  }

  // --- state ----------------------------------------------------------------

  SCREEN* screen_ = nullptr;
  FILE* out_ = nullptr;
  int out_fd_ = -1;
  bool own_out_ = false;
  bool restored_ = false;
  CursesInfo info_;
  Profile profile_;
  bool measured_ = false;   // the size came from the terminal, not from a guess
  bool rows_told_ = false;  // the rows came from the terminal or LINES
  int terminfo_rows_ = -1, terminfo_cols_ = -1;  // the entry's lines and cols, -1 absent
  TerminalTexts texts_;
  unsigned char interrupt_ = 0;  // the character that ends the program

  ColourMode colours_ = ColourMode::Mono;
  ColourPairs pairs_{ColourMode::Mono, 0, false};

  Presented shown_;                      // what the program last presented
  Screen drawn_{0};                      // what stdscr holds where ncurses draws (none at first)
  std::unique_ptr<FrameWriter> writer_;  // null: ncurses draws
  bool dirty_ = false;                   // a presented frame is not drawn yet
  bool full_ = true;
  bool message_shown_ = false;
  int cursor_state_ = -1;
  int rows_ = 0, cols_ = 0;

  bool settled_ = true;    // what the last child left on is put back
  int child_col_ = -1;     // where the last child left the cursor, as reported; -1 unknown
  std::string line_text_;  // the line shown under its output, if any

  std::unique_ptr<InputLoop> input_;
};

}  // namespace

std::unique_ptr<Terminal> make_curses_terminal(TerminalTexts texts) {
  return std::make_unique<CursesTerminal>(std::move(texts));
}

}  // namespace term
