#pragma once
// The byte source of a real terminal: it waits on the terminal's input and
// on the wake pipe of the signal handlers, reads what came, feeds the
// decoder, tells it when the wait it asked for ran out, and queues the
// events for the forms layer. What must happen around it (acting on signals,
// Ctrl-C, Ctrl-Z and Ctrl-L) it asks of its host; the host's own loop draws
// between looking for events and waiting for them.
#include <termios.h>

#include <chrono>
#include <deque>
#include <string_view>
#include <vector>

#include "term/event.h"
#include "term/input_decoder.h"

namespace term {

class InputHost {
 public:
  virtual ~InputHost() = default;
  // Acts on the signals noted since the last look (a stop, a continue, a resize).
  virtual void handle_signals() = 0;
  // False once the program no longer has the terminal: the input then closes.
  virtual bool owns_terminal() const = 0;
  // An action of the decoder's (Ctrl-C, Ctrl-Z, Ctrl-L, a refused paste).
  virtual void act(InputAction action) = 0;
  // What was presented cannot be seen (the terminal is too small for it):
  // then only the actions act.
  virtual bool screen_hidden() const = 0;
};

// The decoder's options for a terminal whose modes are `modes` (null when it
// has none): its interrupt and suspend characters, and the locale's tables.
// `escdelay` is ESCDELAY's value (null when unset): the wait for the rest of an
// escape sequence, as every ncurses program takes it.
DecoderOptions decoder_options(const termios* modes, const cells::TextLocale& locale,
                               const char* escdelay = nullptr);

// ESCDELAY as milliseconds: a whole number, at most kMaxEscapeDelayMs (a
// larger one is taken as that); anything else gives the default.
inline constexpr int kMaxEscapeDelayMs = 1000;
int escape_delay_ms(const char* value, int default_ms);

class InputLoop {
 public:
  // wake_fd: readable when a signal handler ran, read empty on each wake
  // (it must not block); -1 for none.
  InputLoop(int in_fd, int wake_fd, DecoderOptions options, InputHost& host);

  // True when an event is queued: acts on the signals and reads the input
  // that is waiting; never blocks. With `before_wait` the caller draws and
  // waits when it finds none, and input that the last event_pending() found
  // empty a moment ago is not looked at again: the wait will look.
  bool event_pending(bool before_wait = false);
  // The oldest event queued (event_pending() said there is one).
  Event take();
  // Once event_pending(true) found nothing: blocks until input comes, a
  // signal's wake or the end of the decoder's wait (which settles what it
  // held back), or the end of the input (then Close is queued). True when a
  // run of size changes has gone quiet: everything is to be drawn once more.
  bool wait();
  void push(Event e) { queue_.push_back(std::move(e)); }
  // Bytes of the terminal's read elsewhere (among its answers to a question)
  // go through the decoder as if read here.
  void feed(std::string_view bytes);
  // Drops what was read and not yet taken.
  void discard();
  // Everything is drawn once more when the input has been quiet a moment.
  void settle_redraw() { settle_redraw_ = true; }

 private:
  bool read_input();
  int wait_for_input(int timeout_ms);
  void close_input();
  void take_inputs();

  int in_fd_, wake_fd_;
  InputDecoder decoder_;
  InputHost& host_;
  std::vector<Input> inputs_;
  std::chrono::steady_clock::time_point last_input_;
  std::deque<Event> queue_;
  bool settle_redraw_ = false;
  bool just_looked_ = false;        // event_pending found nothing a moment ago
  bool paste_began_shown_ = false;  // the paste being read began while the screen was shown
};

}  // namespace term
