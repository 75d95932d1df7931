#pragma once
// A file that must not outlive the program: the temporary file of a save. The
// first one noted registers its removal with the terminal guard, whose signal
// handlers then remove it when a signal ends the program while the file
// exists. One at a time.
namespace forms {

// Notes the file's path (copied), or none with nullptr.
void set_pending_file(const char* path);
// Removes the noted file, if any; async-signal-safe.
void remove_pending_file();

}  // namespace forms
