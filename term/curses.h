#pragma once
// ncurses for the backend's own files, the only ones that include it, and
// what they share of it: the terminfo entry of the present terminal, and
// the output the backend writes its own bytes to.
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

#include <cstdio>
#include <string>

#include "term/guard.h"
#include "term/probe.h"

namespace term {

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

// Where the screen goes (term/startup.h), ncurses' output and the backend's
// own bytes alike.
struct Output {
  FILE* file = nullptr;
  int fd = -1;
  bool own = false;  // the controlling terminal, opened for it: closed at the end
  // ncurses has flushed its own output by the time this runs (every update
  // and cursor change ends with a flush), so the order is kept.
  void send(const std::string& s) const { guard::write_all(fd, s.data(), s.size()); }
};

}  // namespace term
