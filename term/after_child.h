#pragma once
// The terminal as a child left it: what the child may have left on goes
// back, and a line of the program's may stand under the child's output.
#include <string>

#include "term/curses.h"

namespace term {

class AfterChild {
 public:
  AfterChild(const Output& out, const Profile& profile) : out_(out), profile_(profile) {}

  // A child has the terminal from now on.
  void handed_over() { settled_ = false; }
  bool settled() const { return settled_; }
  // Once the child has ended, on a terminal taken to be `rows` high where it
  // cannot tell: whatever the child may have left on goes back without
  // moving the cursor; an alternate screen it left up is left the way that
  // brings back the cursor it saved where the terminal can say whether it is
  // up, and by a switch that moves no cursor where it cannot; then the
  // scrolling region and origin mode go back, the cursor kept where the
  // child left it as the terminal reports it. The questions are asked only
  // where the entry says the terminal answers and nothing typed is waiting,
  // which their answers would come after. Returns the keys typed while the
  // answers were read.
  std::string settle(int rows);
  // Where the child left the cursor, as reported; -1 unknown.
  int child_col() const { return child_col_; }

  // The line under the child's output, on a row of its own, cut to the
  // terminal's width so that it never wraps; and the line taken away.
  void show_line(const std::string& line, bool new_row);
  void hide_line();
  const std::string& line() const { return line_text_; }

 private:
  const Output& out_;
  const Profile& profile_;
  CursesInfo info_;
  bool settled_ = true;    // what the last child left on is put back
  int child_col_ = -1;     // where the last child left the cursor, as reported; -1 unknown
  std::string line_text_;  // the line shown under its output, if any
};

// Keys typed while the terminal's answers were read, back in the terminal's
// input for whoever reads it next; lost where the system refuses (TIOCSTI).
void give_back(const std::string& keys);

}  // namespace term
