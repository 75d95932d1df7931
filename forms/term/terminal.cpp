/*
 * Hands the child-signal query to guard, which supplies the answer.
 */
#include "forms/term/terminal.h"

#include "forms/term/guard.h"

namespace forms {

ChildSignals Terminal::child_signals() const {
  return guard::child_signals();
}

}  // namespace forms
