/*
 * Scopes a child's turn at the terminal: the constructor hands it over, and the destructor takes
 * it back unless keep() came first.
 */
#include "term/terminal.h"

#include "term/guard.h"

namespace term {

ChildSignals Terminal::child_signals() const {
  return guard::child_signals();
}

HandOver::HandOver(Terminal& terminal) : terminal_(terminal), signals_(terminal.child_signals()) {
  terminal_.hand_over();
  guard::child_wait(true);
}

HandOver::~HandOver() {
  child_ended();
  if (!kept_) terminal_.take_back();
}

bool HandOver::pause(const std::string& line) {
  child_ended();
  return terminal_.pause(line);
}

void HandOver::keep() {
  child_ended();
  kept_ = true;
}

void HandOver::child_ended() {
  // pause(), keep() and the destructor all come here; the flag lets only the first end the wait.
  if (!waiting_) return;
  waiting_ = false;
  guard::child_wait(false);
}

}  // namespace term
