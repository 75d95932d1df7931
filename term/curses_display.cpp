#include "term/curses_display.h"

#include <string>
#include <utility>
#include <vector>

#include "term/cell_style.h"

namespace term {

CursesDisplay::CursesDisplay(const Output& out, const Profile& profile, const CursesSize& size,
                             std::optional<FrameCaps> writer, TerminalTexts texts,
                             unsigned char interrupt)
    : out_(out),
      profile_(profile),
      size_(size),
      cells_(profile, writer.has_value()),
      texts_(std::move(texts)),
      interrupt_(interrupt) {
  if (writer) {
    writer_ = std::make_unique<FrameWriter>(
        std::move(*writer), [this](char32_t ch) { return glyph_bytes(profile_, ch); });
  }
}

void CursesDisplay::draw(Presented& shown) {
  if (size_.too_small()) {
    show_notice();
    return;
  }
  if (message_shown_) {
    werase(stdscr);
    message_shown_ = false;
    full_ = true;
  }
  // The next frame fits the terminal again.
  shown.fit(size_.rows());
  if (shown.any && writer_) {
    draw_with_writer(shown);
    return;
  }
  draw_with_curses(shown);
}

void CursesDisplay::draw_with_writer(Presented& shown) {
  if (isendwin() || is_wintouched(stdscr)) {
    // ncurses has something of its own to send (the modes after a suspend,
    // a cleared screen): it goes first, or ncurses' next read would send it
    // over the frame.
    wnoutrefresh(stdscr);
    update();
    full_ = true;
  }
  if (full_) writer_->invalidate();
  writer_->set_terminal_size(size_.rows(), size_.cols(), size_.measured());
  show_cursor(shown.cursor_visible);
  out_.send(writer_->frame(shown.screen, shown.row, shown.col, shown.take_changed()));
  full_ = false;
}

void CursesDisplay::draw_with_curses(Presented& shown) {
  if (shown.any) {
    if (drawn_.rows() != shown.screen.rows()) {
      // Rows the screen no longer has go back to blank.
      werase(stdscr);
      drawn_.set_rows(shown.screen.rows());
      full_ = true;
    }
    for (const CellWrite& w : cells_to_write(shown.screen, drawn_, full_, LINES, profile_.locale)) {
      const cchar_t cc = cells_.cell(shown.screen.at(w.row, w.col), w.wide);
      mvwadd_wch(stdscr, w.row, w.col, &cc);
    }
    drawn_ = shown.screen;
    full_ = false;
  }
  show_cursor(shown.cursor_visible);
  wmove(stdscr, shown.row, shown.col);
  wnoutrefresh(stdscr);
  update();
}

void CursesDisplay::first_update() {
  wnoutrefresh(stdscr);
  doupdate();
  sync_region();
}

void CursesDisplay::invalidate(bool cleared) {
  clearok(curscr, TRUE);
  if (cleared) werase(stdscr);
  full_ = true;
}

// ncurses' update. Back after endwin it sets the scrolling region for its
// own size, which is short of a large terminal's (or of the size taken for
// one that cannot tell it): a line feed on that region's last row would
// scroll the panel, and a shell after the program would be held in it.
void CursesDisplay::update() {
  const bool resumed = isendwin();
  doupdate();
  if (resumed && (LINES != size_.rows() || !size_.measured())) sync_region();
}

// The whole terminal's scrolling region, and the cursor back where ncurses
// believes it is (setting the region moves it home).
void CursesDisplay::sync_region() {
  out_.send(info_.param("csr", 0, size_.rows() - 1));
  int y = 0, x = 0;
  getyx(curscr, y, x);
  if (y >= 0 && x >= 0) out_.send(info_.param("cup", y, x));
}

void CursesDisplay::show_cursor(bool visible) {
  const int want = visible ? 1 : 0;
  if (want == cursor_state_) return;
  curs_set(want);
  cursor_state_ = want;
}

// ncurses draws the notice, wrapped to the terminal's width.
void CursesDisplay::show_notice() {
  if (writer_ && !message_shown_) {
    clearok(curscr, TRUE);  // ncurses has not seen what the frame writer drew
    writer_->invalidate();
  }
  werase(stdscr);
  message_shown_ = true;
  full_ = true;
  const std::vector<std::string> text =
      texts_.too_small ? texts_.too_small(size_.rows(), size_.cols(), interrupt_)
                       : std::vector<std::string>();
  for (const MessageLine& line : size_message(profile_.locale, text, LINES, COLS))
    mvwaddnstr(stdscr, line.row, line.col, line.text.c_str(), static_cast<int>(line.text.size()));
  show_cursor(false);
  wnoutrefresh(stdscr);
  update();
}

// The frame writer leaves its colours set between frames: normal ones go
// back before anyone else writes to the terminal.
void CursesDisplay::writer_done() {
  if (!writer_) return;
  out_.send(info_.str("sgr0"));
  writer_->invalidate();
}

// The modes to come back to are the ones ncurses set at the start, never
// those the terminal has now: a stop from the background finds the shell's
// there (it took the terminal back when the job stopped), and taking them
// would leave the program in line mode after fg, its keys held for a
// newline. endwin moves the cursor to ncurses' last line before it leaves
// the alternate screen; ncurses one line high for it, that line is the top.
void CursesDisplay::end() {
  writer_done();
  out_.send(profile_.modes_off);
  curs_set(1);
  cursor_state_ = -1;
  out_.send(info_.str("sgr0") + profile_.clear);
  const int lines = LINES, columns = COLS;
  resize_term(1, columns);
  endwin();
  resize_term(lines, columns);
  full_ = true;  // stdscr lost its rows
  // Whatever ncurses thought of the cursor, it is shown.
  out_.send(profile_.cursor_normal);
}

}  // namespace term
