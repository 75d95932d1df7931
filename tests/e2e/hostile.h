#pragma once
// What the hostile tests share: the panel's cells where they look, the
// screen read as cells and colours, and the settings record's texts.
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/panel_driver.h"

namespace e2e::hostile {

using Clock = std::chrono::steady_clock;

inline int ms_since(Clock::time_point t) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

inline const std::string kStandIn =
    "\xc2\xb7";  // what the panel shows for an unprintable character
inline const std::string kDesignText1 = "c:\\kormax\\include";
inline const std::string kDesignText2 = "c:\\kormax\\samples";

// The file list's inside: five rows of 17 cells.
inline constexpr int kListRow0 = 14, kListRows = 5, kListCol = 7, kListWidth = 17;
// Text1's and Text3's text lines.
inline constexpr int kText1Row = 4, kText1Col = 7, kText1Width = 17;
inline constexpr int kText3Row = 11, kText3Col = 7, kText3Width = 13;

// ---- the screen as cells

struct Look {
  std::string ch;
  int fg, bg;
  bool operator==(const Look& o) const { return ch == o.ch && fg == o.fg && bg == o.bg; }
};

inline std::vector<Look> look(const PtySession& s) {
  std::vector<Look> out;
  for (int r = 0; r < s.rows(); ++r)
    for (int c = 0; c < s.cols(); ++c) out.push_back({s.text(r, c, 1), s.fg(r, c), s.bg(r, c)});
  return out;
}

// The cells that differ outside the given areas, described; empty when none do.
inline std::string differences(const std::vector<Look>& before, const PtySession& s,
                               const std::vector<Area>& except = {}) {
  std::string out;
  int shown = 0;
  const std::vector<Look> now = look(s);
  if (now.size() != before.size()) return "the screen changed size";
  for (int r = 0; r < s.rows(); ++r)
    for (int c = 0; c < s.cols(); ++c) {
      bool skip = false;
      for (const Area& a : except) skip = skip || a.contains(Pos{r, c});
      const size_t i = static_cast<size_t>(r * s.cols() + c);
      if (skip || before[i] == now[i]) continue;
      if (shown++ < 8)
        out += std::to_string(r) + "," + std::to_string(c) + ": '" + before[i].ch + "' " +
               std::to_string(before[i].fg) + "/" + std::to_string(before[i].bg) + " -> '" +
               now[i].ch + "' " + std::to_string(now[i].fg) + "/" + std::to_string(now[i].bg) +
               "\n";
    }
  if (shown > 8) out += "... " + std::to_string(shown) + " cells in all\n";
  return out;
}

// Waits until the screen is `before` again outside the given areas. After a
// size change the panel draws everything once more when the signals have gone
// quiet; on a busy machine that can come well after the first redraw.
inline void wait_same(const std::vector<Look>& before, PtySession& s,
                      const std::vector<Area>& except = {}) {
  s.wait_until([&] { return differences(before, s, except).empty(); }, 3000);
}

// The settings file's first field, Text1, and its second, Text2; neither may
// hold a double quote.
inline std::pair<std::string, std::string> saved_texts(const std::string& record) {
  const size_t end1 = record.find('"', 1);
  const size_t start2 = record.find('"', end1 + 1);
  const size_t end2 = record.find('"', start2 + 1);
  return {record.substr(1, end1 - 1), record.substr(start2 + 1, end2 - start2 - 1)};
}

// The rest of the record after the two texts.
inline std::string after_texts(const std::string& record) {
  size_t at = 0;
  for (int quotes = 0; quotes < 4 && at != std::string::npos; ++quotes)
    at = record.find('"', at + (quotes ? 1 : 0));
  return at == std::string::npos ? record : record.substr(at + 1);
}

}  // namespace e2e::hostile
