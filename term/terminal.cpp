#include "term/terminal.h"

#include "term/guard.h"

namespace term {

ChildSignals Terminal::child_signals() const {
  return guard::child_signals();
}

}  // namespace term
