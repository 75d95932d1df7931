#pragma once
// The seam between the forms layer and a terminal, which hands it events
// (term/event.h).
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cells/screen.h"
#include "term/child_signals.h"
#include "term/event.h"

namespace term {

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Shows the screen; the cursor is placed at (row, col) when visible.
  // `rows` (bit r for row r): the only rows that can differ from the screen
  // presented last, where the caller knows; a screen of another height
  // differs everywhere.
  virtual void present(const cells::Screen& screen, int cursor_row, int cursor_col,
                       bool cursor_visible, uint64_t rows = ~uint64_t{0}) = 0;
  // Blocks until the next event. A backend that has nothing more to give
  // (end of a scripted run, input closed) returns a Close event.
  virtual Event next_event() = 0;
  // True when another event is waiting, so the caller can draw once per burst.
  virtual bool event_pending() = 0;
  virtual void bell() = 0;
  // The locale the program's texts are read and drawn in, as the backend
  // took it at its start.
  virtual const cells::TextLocale& locale() const = 0;
  // What a child run during a hand-over inherits; a backend that never
  // changed the signals gives this process's as they are.
  virtual ChildSignals child_signals() const;
  // Puts the terminal back for good; safe to call more than once.
  virtual void restore() = 0;
  // The terminal's rows and columns as last seen; a Resize event follows a
  // change. The screen sits at its top-left corner.
  virtual std::pair<int, int> size() const = 0;

 protected:
  friend class HandOver;
  // The steps of a hand-over (see HandOver). The terminal to a child: normal
  // modes, cursor shown, main screen, nothing of the screen left on it.
  virtual void hand_over() = 0;
  // The child has ended: what it left on is put back, and `line` is shown
  // under its output until a key comes; false when the input ended first.
  virtual bool pause(const std::string& line) = 0;
  // The terminal to the program again, what it presented last drawn anew.
  virtual void take_back() = 0;
};

// The terminal handed to a child program for as long as this lives, and the
// program meanwhile deaf to the keyboard's interrupt and quit, as a shell
// waiting for a foreground job. When it goes, on every path, the program has
// its signals and the terminal back, unless kept for the end.
class HandOver {
 public:
  explicit HandOver(Terminal& terminal);
  ~HandOver();
  HandOver(const HandOver&) = delete;
  HandOver& operator=(const HandOver&) = delete;

  // What the child should inherit of the program's start.
  const ChildSignals& child_signals() const { return signals_; }
  // Once the child has ended: its output stays, with `line` under it, until
  // a key; false when the input ended first.
  bool pause(const std::string& line);
  // The program ends with what the child left on the terminal: nothing is
  // taken back (Terminal::restore puts back what the child left on).
  void keep();

 private:
  void child_ended();
  Terminal& terminal_;
  ChildSignals signals_;
  bool waiting_ = true;
  bool kept_ = false;
};

// Why the backend cannot start on this terminal; the program says it in its
// own words.
class TerminalUnavailable : public std::runtime_error {
 public:
  enum class Reason {
    NotATerminal,  // standard input is no terminal
    NoType,        // TERM is unset or empty
    UnknownType,   // terminfo has no entry for `term`
    Unusable,      // the entry lacks `missing`
    NoDescriptor,  // no descriptor was left to read the entry; `error` says why
  };
  explicit TerminalUnavailable(Reason why, std::string type = {}, std::string lacks = {},
                               int err = 0)
      : std::runtime_error("the terminal cannot be used"),
        reason(why),
        term(std::move(type)),
        missing(std::move(lacks)),
        error(err) {}
  Reason reason;
  std::string term;
  std::string missing;
  int error;
};

// What the backend shows in the program's words: while the terminal is
// `rows` by `cols`, too small for the screen, the lines of a notice that says
// so (the program's `interrupt` character ends it). None: a blank terminal.
struct TerminalTexts {
  std::function<std::vector<std::string>(int rows, int cols, unsigned char interrupt)> too_small;
};

// The program's backend; `NO_COLOR` and the terminal's colour count decide
// its look. Throws TerminalUnavailable.
std::unique_ptr<Terminal> make_curses_terminal(TerminalTexts texts = {});

}  // namespace term
