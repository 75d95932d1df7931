#pragma once
#include <signal.h>

namespace term {

// What a child run while the terminal is handed over should inherit of the
// program's own start, as it would have without the program in between.
struct ChildSignals {
  sigset_t mask;      // the signal mask the program was started with
  sigset_t defaults;  // signals the program ignores for itself that the child gets as default
  sigset_t ignored;   // the signals the program was started ignoring
  bool ignored_at_start(int sig) const { return sigismember(&ignored, sig) == 1; }
};

}  // namespace term
