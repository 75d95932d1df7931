// The ncurses backend: the wiring between the real terminal and the forms
// layer. The probe decides what the terminal can do, the guard owns its modes
// and signals, the input loop reads its bytes and the decoder turns them into
// events; the start-up (curses_start), the size (curses_size), the drawing
// (curses_display) and what a child leaves (after_child) each have their own
// piece. Here they meet: the wait for events with the frame drawn right
// before it, the terminal handed to a child and taken back, a stop, the
// signals acted on, and the end.
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "term/after_child.h"
#include "term/curses.h"
#include "term/curses_display.h"
#include "term/curses_size.h"
#include "term/curses_start.h"
#include "term/guard.h"
#include "term/input_loop.h"
#include "term/startup.h"
#include "term/terminal.h"
#include "term/terminal_size.h"

namespace term {

using cells::Screen;
using cells::TextLocale;

namespace {

class CursesTerminal final : public Terminal, private InputHost {
 public:
  explicit CursesTerminal(TerminalTexts texts) { start(std::move(texts)); }
  ~CursesTerminal() override { restore(); }

  void present(const Screen& screen, int cursor_row, int cursor_col, bool cursor_visible,
               uint64_t rows) override {
    shown_.set(screen, cursor_row, cursor_col, cursor_visible, rows);
    // Drawn when the program next waits for input, so that the frames of one
    // burst of work reach the terminal as their net change.
    dirty_ = true;
  }

  // The one loop that waits: once nothing is left to read, what was
  // presented is drawn, and then the wait begins.
  Event next_event() override {
    while (!input_->event_pending(true)) {
      if (dirty_) draw();
      if (input_->wait()) full_redraw();
    }
    return input_->take();
  }

  bool event_pending() override { return input_->event_pending(); }

  void bell() override {
    if (guard::owner() == TerminalOwner::Program && profile_.bel) {
      beep();  // goes through ncurses' own output and is flushed at once
    } else {
      guard::write_all(out_.fd, "\a", 1);
    }
  }

  std::pair<int, int> size() const override { return size_->told(); }

  const TextLocale& locale() const override { return profile_.locale; }

  void restore() override {
    if (restored_) return;
    restored_ = true;
    const TerminalOwner owner = guard::owner();
    if (owner == TerminalOwner::Program) {
      display_->end();
    } else if (owner == TerminalOwner::Child || owner == TerminalOwner::AfterChild) {
      // The shell goes on where the child's output ends, the terminal's
      // answers meanwhile left to it.
      settle_child(false);
      child_->hide_line();
    }
    guard::finish();
    if (screen_ != nullptr) {
      delscreen(screen_);
      screen_ = nullptr;
    }
    if (out_.own && out_.file != nullptr) std::fclose(out_.file);
    out_.file = nullptr;
  }

 private:
  // --- start-up -----------------------------------------------------------

  void start(TerminalTexts texts) {
    if (const auto problem = start_problem(isatty(STDIN_FILENO), std::getenv("TERM")))
      throw TerminalUnavailable(*problem);
    const std::string type = std::getenv("TERM");
    // The locale's tables, made once: the decoder and the drawing are handed
    // them, and the program's texts are read in them (locale()).
    const TextLocale locale = take_locale();
    out_.file = terminal_output(&out_.own);
    out_.fd = fileno(out_.file);

    // The terminal is judged before anything reaches it.
    Entry entry = read_entry(type, out_, locale);
    profile_ = std::move(entry.profile);
    size_.emplace(out_, entry.rows, entry.cols);

    // The modes are saved before ncurses changes any.
    termios modes{};
    DecoderOptions opt = decoder_options(tcgetattr(STDIN_FILENO, &modes) == 0 ? &modes : nullptr,
                                         locale, std::getenv("ESCDELAY"));
    opt.kf1 = profile_.kf1;
    const auto interrupt = static_cast<unsigned char>(opt.interrupt);
    guard::start(STDIN_FILENO, out_.fd);
    input_ = std::make_unique<InputLoop>(STDIN_FILENO, guard::wake_fd(), std::move(opt),
                                         static_cast<InputHost&>(*this));

    // Where the frame writer draws, ncurses' screens start one column wide
    // (see CursesSize::fit_curses); elsewhere at the entry's size, or, for an
    // entry without lines and cols (the Linux console's), the terminal's.
    screen_ =
        open_curses(type, out_, profile_.writer.has_value(), entry.rows > 0 && entry.cols > 0);
    display_.emplace(out_, profile_, *size_, std::move(profile_.writer), std::move(texts),
                     interrupt);
    child_.emplace(out_, profile_);
    out_.send(profile_.modes_on);

    guard::set_reset(profile_.reset_head, profile_.reset_tail, profile_.line_off);
    const auto [rows, cols] = size_->read();
    display_->fit_curses(rows, cols);
    size_->take(rows, cols);
    guard::set_owner(TerminalOwner::Program);
    display_->first_update();
  }

  // --- drawing ------------------------------------------------------------

  void draw() {
    if (guard::owner() != TerminalOwner::Program) return;
    dirty_ = false;
    display_->draw(shown_);
  }

  void full_redraw() {
    // The scrolling region is set again, for the size drawn for: one set for
    // another size may have reached the terminal while it was at a third (a
    // region for 25 rows on a terminal of 24 ends at 24, and stays there when
    // it grows back), or a child may have left its own; a line feed on the
    // region's last row would then scroll the screen. Moves the cursor home,
    // where the clear that follows puts it anyway.
    if (guard::owner() == TerminalOwner::Program)
      out_.send(info_.param("csr", 0, size_->rows() - 1));
    display_->invalidate();
    draw();
  }

  // Takes the size from the terminal itself, so that a flood of signals costs
  // one redraw per real change.
  void check_size() {
    const auto [rows, cols] = size_->read();
    display_->fit_curses(rows, cols);
    input_->settle_redraw();
    if (!size_->take(rows, cols)) return;
    display_->invalidate(true);  // what the terminal shows after a resize is anyone's guess
    draw();
    input_->push(Event::of_type(Event::Type::Resize));
  }

  // --- handing the terminal over and back ---------------------------------

  void leave() {
    display_->end();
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
    out_.send(profile_.modes_on);
    check_size();
    full_redraw();
  }

  void hand_over() override {
    if (guard::owner() != TerminalOwner::Program) return;
    leave();
    child_->handed_over();
  }

  void take_back() override {
    const TerminalOwner owner = guard::owner();
    if (restored_ || (owner != TerminalOwner::Child && owner != TerminalOwner::AfterChild)) return;
    settle_child(true);
    child_->hide_line();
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
    child_->show_line(line, child_->child_col() != 0);
    for (;;) {
      const Event e = next_event();
      if (e.type == Event::Type::Close) return false;
      if (e.type == Event::Type::Key || e.type == Event::Type::Paste) break;
    }
    child_->hide_line();
    return true;
  }

  // After a child: keys typed while the terminal's answers were read go on
  // to the program (`to_program`), or back to the terminal for the shell.
  void settle_child(bool to_program) {
    if (child_->settled()) return;
    const std::string keys = child_->settle(size_->rows());
    if (to_program)
      input_->feed(keys);
    else
      give_back(keys);
  }

  // Ctrl-Z: the shell prompt comes back; `fg` continues here.
  void stop_self() {
    const TerminalOwner owner = guard::owner();
    if (owner == TerminalOwner::AfterChild) {
      // Under a child's output the line goes while the shell has the
      // terminal, and comes back with fg.
      const std::string line = child_->line();
      child_->hide_line();
      reset_shell_mode();
      guard::stop_self();
      reset_prog_mode();
      if (!line.empty()) child_->show_line(line, false);
      return;
    }
    if (owner != TerminalOwner::Program) return;
    leave();
    guard::stop_self();
    enter();
  }

  // --- the input host -------------------------------------------------------

  void handle_signals() override {
    if (guard::take_stop()) stop_self();
    const bool continued = guard::take_continue();
    if (continued && guard::owner() == TerminalOwner::Program) {
      // Continued after a stop we did not see coming: the modes may be gone,
      // and the terminal left non-blocking.
      guard::take_back();
      reset_prog_mode();
      out_.send(profile_.modes_on);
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

  // Under a child's output the program reads the key that ends its line.
  bool owns_terminal() const override {
    const TerminalOwner owner = guard::owner();
    return owner == TerminalOwner::Program || owner == TerminalOwner::AfterChild;
  }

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
    return display_->notice_shown() || size_->too_small();
  }

  // --- state ----------------------------------------------------------------

  Output out_;
  SCREEN* screen_ = nullptr;
  bool restored_ = false;
  CursesInfo info_;
  Profile profile_;
  std::optional<CursesSize> size_;
  std::optional<CursesDisplay> display_;
  std::optional<AfterChild> child_;
  std::unique_ptr<InputLoop> input_;
  Presented shown_;     // what the program last presented
  bool dirty_ = false;  // a presented frame is not drawn yet
};

}  // namespace

std::unique_ptr<Terminal> make_curses_terminal(TerminalTexts texts) {
  return std::make_unique<CursesTerminal>(std::move(texts));
}

}  // namespace term
