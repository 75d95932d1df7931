#include "term/curses_start.h"

#include <cstdlib>
#include <optional>

#include "term/startup.h"

namespace term {

namespace {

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

// A type that terminfo does not know, unless no descriptor was left to
// read its entry.
TerminalUnavailable unknown(const std::string& type) {
  if (const int err = descriptor_problem())
    return TerminalUnavailable(TerminalUnavailable::Reason::NoDescriptor, type, {}, err);
  return TerminalUnavailable(TerminalUnavailable::Reason::UnknownType, type);
}

}  // namespace

Entry read_entry(const std::string& type, const Output& out, const cells::TextLocale& locale) {
  // ncurses takes no size from the terminal or the environment here, so
  // that the entry's own lines and cols are what it reads.
  use_env(FALSE);
  use_tioctl(FALSE);
  int err = 0;
  if (setupterm(type.c_str(), out.fd, &err) != OK) throw unknown(type);
  const CursesInfo info;
  Entry entry;
  entry.profile = probe_terminal(info, probe_env(locale));
  entry.rows = info.num("lines");
  entry.cols = info.num("cols");
  del_curterm(set_curterm(nullptr));
  if (!entry.profile.missing.empty())
    throw TerminalUnavailable(TerminalUnavailable::Reason::Unusable, type, entry.profile.missing);
  return entry;
}

// ncurses starts small and fit_curses gives it no more than the panel
// draws: its three screens take some 84 bytes a cell, and at the size of a
// huge terminal they would take gigabytes (and the time to fill them) for
// nothing drawn. What the terminal and LINES and COLUMNS say is weighed by
// terminal_size. Without use_env, ncurses never sizes itself again when it
// takes the terminal back.
SCREEN* open_curses(const std::string& type, Output& out, bool narrow, bool entry_sized) {
  SCREEN* screen;
  {
    const NarrowCurses sizing(narrow, entry_sized);
    screen = newterm(type.c_str(), out.file, stdin);
  }
  if (screen == nullptr) {
    const TerminalUnavailable why = unknown(type);
    if (out.own) std::fclose(out.file);
    out.file = nullptr;
    throw why;
  }
  set_term(screen);
  raw();  // Ctrl-C and Ctrl-Z arrive as bytes; the decoder names them
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  typeahead(-1);  // an update is never cut short, or part of a frame would go missing
  return screen;
}

}  // namespace term
