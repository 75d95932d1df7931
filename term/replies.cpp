/*
 * Separates a terminal's answers from what the user types, as both arrive on one input. The
 * reading loop gathers bytes until a cursor report or the deadline, parsing the whole buffer again
 * after each read, so a report split between reads is still recognised. The cursor report ends the
 * wait, so an answer about the alternate screen counts only when it comes earlier or in the same
 * read.
 */
#include "term/replies.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace term {

namespace {

// CSI, optional '?', numbers apart by ';', the intermediates, the final:
// the length of a whole report at the start of `s`, or 0.
struct Report {
  std::size_t length = 0;
  bool private_mode = false;
  std::vector<int> numbers;
  std::string tail;  // intermediates and the final byte
};

Report read_report(std::string_view s) {
  Report r;
  if (s.size() < 3 || s[0] != '\033' || s[1] != '[') return r;
  std::size_t i = 2;
  if (s[i] == '?') {
    r.private_mode = true;
    ++i;
  }
  int n = -1;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      n = (n < 0 ? 0 : n) * 10 + (c - '0');
      // Stopping here keeps the next multiplication inside an int.
      if (n > 99999) return {};
    } else if (c == ';') {
      r.numbers.push_back(n < 0 ? 0 : n);
      n = -1;
    } else {
      break;
    }
  }
  // An empty number before a ';' counts as 0, but one at the end is dropped: "5;" gives one
  // number, too few for a cursor report.
  if (n >= 0) r.numbers.push_back(n);
  for (; i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F; ++i) r.tail += s[i];
  if (i >= s.size() || s[i] < 0x40 || s[i] > 0x7E) return {};
  r.tail += s[i];
  r.length = i + 1;
  return r;
}

}  // namespace

Replies parse_replies(std::string_view bytes) {
  Replies out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const Report r = read_report(bytes.substr(i));
    if (r.length > 0 && r.private_mode && r.tail == "$y" && r.numbers.size() == 2 &&
        r.numbers[0] == 1049) {
      // Another state leaves the field alone, yet the report is still consumed.
      if (r.numbers[1] == 1 || r.numbers[1] == 2) out.alternate_screen = r.numbers[1];
      i += r.length;
      continue;
    }
    if (r.length > 0 && !r.private_mode && r.tail == "R" && r.numbers.size() == 2 &&
        r.numbers[0] >= 1 && r.numbers[1] >= 1) {
      // "ESC[5;12R" becomes (4, 11), counted from 0.
      out.cursor = std::make_pair(r.numbers[0] - 1, r.numbers[1] - 1);
      i += r.length;
      continue;
    }
    // Scanning resumes one byte on, so keys around a report keep their order.
    out.keys += bytes[i++];
  }
  return out;
}

Replies read_replies(int fd, int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string got;
  for (;;) {
    Replies r = parse_replies(got);
    if (r.cursor) return r;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return r;
    pollfd p{fd, POLLIN, 0};
    const int n = poll(&p, 1, static_cast<int>(left));
    // The time left is worked out afresh, so signals cannot stretch the wait.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || !(p.revents & POLLIN)) return r;
    char buf[256];
    const ssize_t got_n = ::read(fd, buf, sizeof buf);
    if (got_n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got_n <= 0) return r;
    got.append(buf, static_cast<std::size_t>(got_n));
  }
}

}  // namespace term
