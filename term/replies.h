#pragma once
// The terminal's answers to the questions asked after a child: whether a
// mode is set (DECRQM, answered as CSI ? mode ; value $ y) and where the
// cursor is (CSI row ; col R). The cursor report goes last, so its answer
// ends the reading; whatever else comes meanwhile is the user's typing.
#include <optional>
#include <string>
#include <string_view>

namespace term {

struct Replies {
  // The value the terminal gave the alternate screen's mode: 1 set, 2 reset
  // (0, not known, and anything else count as no answer).
  std::optional<int> alternate_screen;
  // The cursor, rows and columns from 0; set once its report came.
  std::optional<std::pair<int, int>> cursor;
  std::string keys;  // bytes that were no answer, in order
};

// What `bytes` held. A report cut off at the end counts as keys.
Replies parse_replies(std::string_view bytes);

// Reads `fd` until the cursor report has come or `timeout_ms` have gone by
// with none (a signal's wake counts as nothing).
Replies read_replies(int fd, int timeout_ms);

}  // namespace term
