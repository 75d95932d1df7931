#pragma once
// The terminal guard: it saves the terminal's modes and the signal state the
// program was started with, catches every signal that would end the program,
// and puts the terminal back from the handler with bytes prepared in advance.
// The handlers only note, write(2), tcsetattr(3), fcntl(2) and _exit(2), and
// run the fatal actions that the layers above registered.
#include <signal.h>
#include <termios.h>

#include <string>

#include "term/child_signals.h"

namespace term {

// Who has the terminal: nobody yet or any more, the program, a child, or the
// program again on the normal screen under what a child left there (before
// it takes the screen back, or ends).
enum class TerminalOwner { None, Program, Child, AfterChild };

namespace guard {

// Saves the modes of in_fd and the signal mask, unblocks the signals the
// program relies on and installs the handlers. out_fd receives the resets.
// Both descriptors are made blocking until finish() or an ending signal puts
// their flags back.
void start(int in_fd, int out_fd);
// The modes as they were at the start, or null when in_fd had none.
const termios* saved_modes();

// What must also happen when a signal ends the program or a fault kills it,
// once the terminal is back (a save's temporary file removed): run from the
// handler, so only async-signal-safe calls. Registered once each; false when
// the few places are taken.
using FatalAction = void (*)();
bool on_fatal_signal(FatalAction action);

// All of the above for a child, in one record (before start(): this
// process's signals as they are now).
ChildSignals child_signals();

void set_owner(TerminalOwner owner);
TerminalOwner owner();

// The bytes that put the terminal back, sent by an ending signal's handler:
// while the program has the terminal, the head and then the tail; after a
// child, `line_off` while a line of the program's stands under the child's
// output (show_line), nothing otherwise. The modes go back in every case.
void set_reset(const std::string& head, const std::string& tail, const std::string& line_off);
void show_line(bool shown);

// Both descriptors blocking again when the program takes the terminal back:
// a child, or a program run at the shell while this one was stopped, may have
// left the shared open file non-blocking. The flags first inherited are kept
// for finish().
void take_back();

// The modes and the descriptors' flags back (TCSADRAIN), the handlers of the stop and resize
// signals off; the ending handlers stay, so a late signal still runs the fatal actions.
void finish();

// Ctrl-Z: the program stops the way SIGTSTP's default would, and goes on
// after SIGCONT. Every stop request noted so far is answered by this one
// stop; none is made when a SIGCONT came after the last request (the program
// was stopped some other way on its way here and continued, or was told to
// go on).
void stop_self();
// A stop request that is no signal (the suspend key): from now on a SIGCONT
// answers it.
void note_stop_request();
// While a child has the terminal the program waits for it as a shell waits
// for a foreground job: deaf to the keyboard's interrupt and quit (SIGINT,
// SIGQUIT), and to SIGHUP and SIGTERM where it was started ignoring them (an
// ignored signal is the one that stays so across exec, for the child to
// get); the child's Ctrl-Z stops the whole job. child_wait(false) puts back
// the dispositions it found.
void child_wait(bool on);

// Flags set by the handlers, each cleared as it is taken.
bool take_stop();
bool take_continue();
bool take_resize();
// Readable when a handler ran: waits on input can watch it, and read it
// empty (it does not block). -1 without one.
int wake_fd();

// Holds off every signal whose handler would end the program, for a few
// calls that must not be cut in the middle (a file rewritten where it
// stands); release_signals() gives back the mask as it was, and a signal
// that came meanwhile then acts.
sigset_t hold_ending_signals();
void release_signals(const sigset_t& before);

// Writes all of it, over interruptions; async-signal-safe.
void write_all(int fd, const char* p, std::size_t n);

}  // namespace guard
}  // namespace term
