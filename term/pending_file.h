#pragma once
// A file that must not outlive the program: the temporary file of a save. The
// first one noted registers its removal with the terminal guard, whose signal
// handlers then remove it when a signal ends the program while the file
// exists. One at a time.
#include <fcntl.h>
#include <signal.h>

namespace term {

// Notes the file's name (copied) in the folder held open as `folder`, or in
// the current folder with AT_FDCWD, or none with nullptr. The folder must
// stay open while the file is noted.
void set_pending_file(const char* name, int folder = AT_FDCWD);
// Removes the noted file, if any; async-signal-safe.
void remove_pending_file();

// Holds off the signals that would end the program for the life of the
// scope, for a few calls that must not be cut in the middle (a file
// rewritten where it stands); a signal that came meanwhile then acts.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

}  // namespace term
