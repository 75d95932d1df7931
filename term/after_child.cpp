#include "term/after_child.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <optional>

#include "term/replies.h"

namespace term {

namespace {

// How long the terminal's answers are waited for: one whose entry says it
// answers does so at once, over a slow link within a second.
constexpr int kReplyMs = 1000;

// The terminal's answers come without echo and at once, Ctrl-C still an
// interrupt: the modes of the start, out of line mode.
bool answer_modes() {
  const termios* start = guard::saved_modes();
  if (start == nullptr) return false;
  termios t = *start;
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0;
}

bool nothing_typed() {
  int n = 0;
  return ioctl(STDIN_FILENO, FIONREAD, &n) == 0 && n == 0;
}

}  // namespace

std::string AfterChild::settle(int rows) {
  settled_ = true;
  guard::set_owner(TerminalOwner::AfterChild);
  guard::take_back();
  bool ask = !profile_.cursor_query.empty() && answer_modes() && nothing_typed();
  out_.send(child_modes_off(info_, profile_));
  std::string keys;
  std::optional<int> alternate;
  if (ask && asks_alternate_screen(info_, profile_)) {
    out_.send(kAlternateScreenQuery + profile_.cursor_query);
    const Replies r = read_replies(STDIN_FILENO, kReplyMs);
    alternate = r.alternate_screen;
    keys += r.keys;
    ask = r.cursor.has_value();  // a terminal that did not answer is not asked again
  }
  out_.send(child_screen_switch(info_, profile_, alternate));
  winsize ws{};
  if (ioctl(out_.fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0) rows = ws.ws_row;
  const std::string region = region_reset(info_, rows);
  out_.send(region);
  child_col_ = -1;
  if (ask && !region.empty()) {
    out_.send(profile_.cursor_query);
    const Replies r = read_replies(STDIN_FILENO, kReplyMs);
    keys += r.keys;
    if (r.cursor) {
      out_.send(origin_reset(info_, r.cursor->first, r.cursor->second));
      child_col_ = r.cursor->second;
    }
  }
  return keys;
}

void AfterChild::show_line(const std::string& line, bool new_row) {
  winsize ws{};
  std::string text = line;
  if (ioctl(out_.fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1 && text.size() >= ws.ws_col)
    text.resize(ws.ws_col - 1u);
  line_text_ = text;
  guard::show_line(true);
  out_.send((new_row ? "\r\n" : "") + text + profile_.line_on);
}

void AfterChild::hide_line() {
  if (line_text_.empty()) return;
  line_text_.clear();
  out_.send(profile_.line_off);
  guard::show_line(false);
}

void give_back(const std::string& keys) {
  for (char c : keys)
    if (ioctl(STDIN_FILENO, TIOCSTI, &c) != 0) return;
}

}  // namespace term
