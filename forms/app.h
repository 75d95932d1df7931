#pragma once
// The forms environment: loaded forms in front-to-back order, the colour
// scheme, the event loop, the modal message box and the run-time error default.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/error.h"
#include "forms/form.h"
#include "forms/msgbox.h"
#include "term/terminal.h"

namespace forms {

// Ends the program with a status; thrown by Application::end_program() and
// caught at main.
struct EndProgram {
  int status;
};

class Application {
 public:
  explicit Application(term::Terminal& terminal) : terminal_(terminal) {}

  Form& add_form(std::unique_ptr<Form> form);
  Form& form(const std::string& name) const;

  // Creates the form's controls and runs its load handler; nothing when loaded.
  void load(Form& f);
  // Loads when needed, makes the form visible and the active form (modeless).
  void show(Form& f);
  void hide(Form& f);
  void unload(Form& f);
  Form* active_form() const;

  const cells::Scheme& scheme() const { return scheme_; }
  // Setting a new value repaints the screen at once; the present value changes nothing.
  void set_scheme_entry(int entry, int value);

  // The modal message box: returns the chosen button's number (1-7).
  int message_box(const std::string& message, int type, const std::string& title,
                  const BoxStyle& style = {});
  // With no screen to show boxes on (the program prints instead of showing
  // the panel): each box's message goes to `report`, and the box answers as
  // if closed without a button.
  void set_unattended(std::function<void(const std::string& message)> report) {
    unattended_ = std::move(report);
  }
  void bell() { terminal_.bell(); }
  // The locale every text of the forms is read and drawn in: the terminal's.
  const cells::TextLocale& locale() const { return terminal_.locale(); }

  int screen_width() const { return cells::kScreenCols; }
  int screen_height() const { return cells::kScreenRows; }
  const cells::Screen& screen() const { return screen_; }
  term::Terminal& terminal() { return terminal_; }

  // Waits for events and runs their handlers until no form is loaded or the
  // terminal has no more input. An unhandled run-time error shows its message
  // and ends the program.
  void run();
  // Runs one event through the active form; for tests and the loops.
  void dispatch(const term::Event& e);
  // Draws every visible form and hands the screen to the terminal.
  void repaint();
  // The screen as a paint of every row would draw it now: what screen()
  // holds after each repaint, which paints only the rows that changed.
  cells::Screen painted_anew() const;
  // Ends the program at once with the status (throws EndProgram).
  [[noreturn]] void end_program(int status);
  // The default handling of a run-time error: its message in a box, then the end.
  [[noreturn]] void fail(const RuntimeError& error);
  // The message of the run-time error that ended the program, for standard error.
  const std::string& fatal_message() const { return fatal_message_; }

 private:
  // What the last paint drew, as digests: the first entry stands for the
  // screen (its rows, the scheme), then each visible form, back to front,
  // and each row of each of its controls.
  struct Painted {
    const void* what;
    uint64_t look;
    int row;  // the screen row; -1: every row
  };
  // Returns the rows it painted (bit r for row r).
  uint64_t render();
  // The rows under the screen's 25 that the visible forms take.
  int rows_below() const;
  void paint(cells::Screen& screen, int below) const;
  term::Terminal& terminal_;
  cells::Scheme scheme_;
  cells::Screen screen_;
  std::vector<std::unique_ptr<Form>> forms_;
  std::vector<Form*> z_order_;  // back to front, visible forms only
  std::vector<Painted> painted_, painting_;
  std::vector<std::pair<int, uint64_t>> control_rows_;
  bool shown_once_ = false;
  std::string fatal_message_;
  std::function<void(const std::string&)> unattended_;
};

}  // namespace forms
