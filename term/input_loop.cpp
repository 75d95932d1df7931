#include "term/input_loop.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "term/startup.h"

namespace term {

using cells::TextLocale;

int escape_delay_ms(const char* value, int default_ms) {
  if (value == nullptr || *value == '\0') return default_ms;
  long n = 0;
  for (const char* p = value; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return default_ms;
    // Past a second a lone Escape would seem lost; ncurses waits that long
    // when ESCDELAY is unset.
    n = std::min<long>(n * 10 + (*p - '0'), kMaxEscapeDelayMs);
  }
  return static_cast<int>(n);
}

DecoderOptions decoder_options(const termios* modes, const TextLocale& locale,
                               const char* escdelay) {
  DecoderOptions opt;
  opt.escape_delay_ms = escape_delay_ms(escdelay, opt.escape_delay_ms);
  // The rest of a sequence is given at least as long as its first byte.
  opt.sequence_delay_ms = std::max(opt.sequence_delay_ms, opt.escape_delay_ms);
  if (modes != nullptr) {
    if (modes->c_cc[VINTR] != _POSIX_VDISABLE)
      opt.interrupt = static_cast<char>(modes->c_cc[VINTR]);
    if (modes->c_cc[VSUSP] != _POSIX_VDISABLE) opt.suspend = static_cast<char>(modes->c_cc[VSUSP]);
  }
  opt.locale = locale;
  if (!locale.is_utf8() && MB_CUR_MAX > 1) opt.multibyte = locale_char_status;
  return opt;
}

InputLoop::InputLoop(int in_fd, int wake_fd, DecoderOptions options, InputHost& host)
    : in_fd_(in_fd), wake_fd_(wake_fd), decoder_(std::move(options)), host_(host) {}

Event InputLoop::take() {
  Event e = std::move(queue_.front());
  queue_.pop_front();
  return e;
}

bool InputLoop::event_pending(bool before_wait) {
  const bool looked = before_wait && std::exchange(just_looked_, false);
  just_looked_ = false;
  for (;;) {
    host_.handle_signals();
    if (!queue_.empty()) return true;
    if (!host_.owns_terminal()) {
      push(Event::of_type(Event::Type::Close));
      return true;
    }
    const int ready = looked ? 0 : wait_for_input(0);
    if (ready < 0 || ((ready == 1 || ready == 3) && !read_input())) {
      close_input();
      return true;
    }
    // Input, or a signal that came after the host looked: it is acted on
    // now, not after the next key.
    if (ready == 0) break;
  }
  // The next wait begins with the drawing: what comes meanwhile is read
  // after it.
  just_looked_ = !before_wait;
  return false;
}

// What the decoder made of the bytes. While the screen cannot be seen only
// the actions (Ctrl-C, Ctrl-Z, Ctrl-L) act; a paste goes by where the screen
// stood when it began.
void InputLoop::take_inputs() {
  for (Input& in : inputs_) {
    if (in.action != InputAction::None) host_.act(in.action);
    if (in.action != InputAction::None && in.action != InputAction::Redraw) continue;
    const bool shown =
        in.event.type == Event::Type::Paste ? paste_began_shown_ : !host_.screen_hidden();
    if (!shown) continue;
    push(std::move(in.event));
  }
  inputs_.clear();
}

void InputLoop::feed(std::string_view bytes) {
  if (bytes.empty()) return;
  if (!decoder_.in_paste()) paste_began_shown_ = !host_.screen_hidden();
  decoder_.feed(bytes, inputs_);
  last_input_ = std::chrono::steady_clock::now();
  take_inputs();
}

void InputLoop::discard() {
  decoder_.timeout(inputs_);
  inputs_.clear();
  queue_.clear();
}

// Reads what is waiting. False when the input has gone away.
bool InputLoop::read_input() {
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(in_fd_, buf, sizeof buf);
    if (n > 0) {
      // A paste is read in many pieces, and the terminal can shrink or grow
      // before its end is read: it is taken or dropped whole, by whether the
      // screen was shown when it began.
      if (!decoder_.in_paste()) paste_began_shown_ = !host_.screen_hidden();
      decoder_.feed(std::string_view(buf, static_cast<std::size_t>(n)), inputs_);
      last_input_ = std::chrono::steady_clock::now();
      take_inputs();
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;  // end of input, or a hang-up
  }
}

// Waits up to timeout_ms for input or a signal: 1 input and no signal, 3
// input and a signal, 2 a handler ran (its wake read away, so the host must
// look at the signals before any wait), 0 nothing, -1 the input has gone away.
int InputLoop::wait_for_input(int timeout_ms) {
  pollfd fds[2] = {{in_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  const int n = poll(fds, wake_fd_ >= 0 ? 2 : 1, timeout_ms);
  if (n < 0) return errno == EINTR ? 2 : 0;
  if (n == 0) return 0;
  const short in = fds[0].revents;
  if (in & (POLLERR | POLLNVAL)) return -1;
  if (in & (POLLIN | POLLHUP)) return fds[1].revents & POLLIN ? 3 : 1;
  if (fds[1].revents & POLLIN) {
    char buf[256];
    while (::read(wake_fd_, buf, sizeof buf) > 0) {
    }
    return 2;
  }
  return 0;
}

// The input has ended: what the decoder held back is settled, then Close.
void InputLoop::close_input() {
  decoder_.timeout(inputs_);
  take_inputs();
  push(Event::of_type(Event::Type::Close));
}

bool InputLoop::wait() {
  if (settle_redraw_) {
    // Once a run of size changes has gone quiet, everything is drawn once
    // more: output written for one size may have reached the terminal at
    // another, and a signal for the same size again is no proof of a good screen.
    pollfd fds[2] = {{in_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    if (poll(fds, wake_fd_ >= 0 ? 2 : 1, 40) != 0) return false;
    settle_redraw_ = false;
    return true;
  }
  int wait = decoder_.wait_ms();
  if (wait >= 0) {
    // The decoder's wait counts from the last byte that came.
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - last_input_)
                           .count();
    wait = since >= wait ? 0 : wait - static_cast<int>(since);
    if (wait == 0) {
      decoder_.timeout(inputs_);
      take_inputs();
      return false;
    }
  }
  // Input and no signal: read at once, without a second look that would
  // find what this one found.
  const int woke = wait_for_input(wait);
  if (woke < 0 || (woke == 1 && !read_input())) close_input();
  return false;
}

}  // namespace term
