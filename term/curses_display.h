#pragma once
// What the terminal shows of the program: the frame writer's bytes where it
// can drive the terminal, ncurses' update of the same cells elsewhere, the
// notice while the terminal is too small for the screen, the cursor, and
// the screen taken off the terminal when it goes to a child or for good.
#include <memory>
#include <optional>

#include "cells/screen.h"
#include "term/curses.h"
#include "term/curses_cells.h"
#include "term/curses_size.h"
#include "term/frame_writer.h"
#include "term/terminal.h"
#include "term/terminal_size.h"

namespace term {

class CursesDisplay {
 public:
  // Once ncurses' screen is up: `writer` the frame writer's view of the
  // terminal where the profile found one (null: ncurses draws).
  CursesDisplay(const Output& out, const Profile& profile, const CursesSize& size,
                std::optional<FrameCaps> writer, TerminalTexts texts, unsigned char interrupt);

  // Draws the screen presented (fitted to the terminal first), or the notice
  // on a terminal too small for it.
  void draw(Presented& shown);
  // ncurses' first update: what it holds back until then (the alternate
  // screen, a scrolling region for the size it started at, a clear) goes
  // now, and the whole terminal's scrolling region after it.
  void first_update();
  // What the terminal shows is no longer known: the next draw sends every
  // cell. `cleared`: the screen is to be cleared first (after a resize).
  void invalidate(bool cleared = false);
  // The notice of a terminal too small stands instead of the screen.
  bool notice_shown() const { return message_shown_; }
  // ncurses' screens for the size read, one column wide where the frame
  // writer draws.
  void fit_curses(int rows, int cols) const { size_.fit_curses(rows, cols, writer_ != nullptr); }
  // The screen ends, for a child or a stop, or for good: what the panel drew
  // is cleared first, while the alternate screen (where the terminal keeps
  // one) still holds it, so that a terminal that ignores the alternate
  // screen, or has none, is left without it, its cursor at the top left.
  void end();

 private:
  void draw_with_writer(Presented& shown);
  void draw_with_curses(Presented& shown);
  void update();
  void sync_region();
  void show_cursor(bool visible);
  void show_notice();
  void writer_done();

  const Output& out_;
  const Profile& profile_;
  const CursesSize& size_;
  CursesInfo info_;
  CursesCells cells_;
  std::unique_ptr<FrameWriter> writer_;  // null: ncurses draws
  TerminalTexts texts_;
  unsigned char interrupt_;  // the character that ends the program, for the notice
  cells::Screen drawn_{0};   // what stdscr holds where ncurses draws (none at first)
  bool full_ = true;
  bool message_shown_ = false;
  int cursor_state_ = -1;
};

}  // namespace term
