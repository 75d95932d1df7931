#pragma once
// The screen's cells as ncurses takes them where ncurses draws: each cell's
// character, line-set letter or stand-in (cell_style.h) with its attributes,
// in colour pairs made as they are first needed.
#include "cells/screen.h"
#include "term/colours.h"
#include "term/curses.h"

namespace term {

class CursesCells {
 public:
  // Starts ncurses' colours as the profile asks, once its screen is up. With
  // the frame writer (`writer`) ncurses draws in no colour of the program's,
  // and its own clear then needs no painted blanks.
  CursesCells(const Profile& profile, bool writer);
  // One cell, or with `wide` a character two cells wide.
  cchar_t cell(const cells::Cell& c, bool wide);

 private:
  short pair_for(int fg, int bg);
  const Profile& profile_;
  ColourMode colours_ = ColourMode::Mono;
  ColourPairs pairs_{ColourMode::Mono, 0, false};
};

}  // namespace term
