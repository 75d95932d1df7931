#pragma once
// A terminal without a terminal: tests queue key and mouse events and read
// back the presented cells; the program's start runs on it where there is
// no screen to show (--print).
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "term/terminal.h"

namespace term {

class HeadlessTerminal : public Terminal {
 public:
  void present(const cells::Screen& screen, int row, int col, bool visible,
               uint64_t /*rows*/) override {
    screen_ = screen;
    cursor_row = row;
    cursor_col = col;
    cursor_visible = visible;
    ++presents;
    log.push_back("present");
  }
  Event next_event() override {
    if (events_.empty() && on_idle) on_idle(*this);
    if (events_.empty()) return Event::of_type(Event::Type::Close);
    Event e = events_.front();
    events_.pop_front();
    return e;
  }
  bool event_pending() override { return !events_.empty(); }
  void bell() override {
    ++bells;
    log.push_back("bell");
  }
  void restore() override { log.push_back("restore"); }
  std::pair<int, int> size() const override { return {rows, cols}; }
  const cells::TextLocale& locale() const override { return text_locale; }

  void push(const Event& e) { events_.push_back(e); }
  void push(Key k) { push(Event::key_event(k)); }
  void type(const std::string& text) {
    for (char c : text) push(Event::char_event(static_cast<unsigned char>(c)));
  }
  void click(int row, int col) { push(Event::click(row, col)); }
  std::size_t queued() const { return events_.size(); }
  void clear_queue() { events_.clear(); }

  const cells::Screen& screen() const { return screen_; }
  std::string row_text(int row) const { return screen_.row_text(row); }
  // The UTF-8 text of `len` cells from (row, col).
  std::string text(int row, int col, int len) const { return screen_.cells_text(row, col, len); }
  uint8_t attr_at(int row, int col) const { return screen_.at(row, col).attr; }
  // The cell where an ASCII text first appears, or {-1, -1}.
  std::pair<int, int> find(const std::string& ascii) const {
    const int n = static_cast<int>(ascii.size());
    for (int r = 0; r < screen_.rows(); ++r)
      for (int c = 0; c + n <= cells::kScreenCols; ++c)
        if (text(r, c, n) == ascii) return {r, c};
    return {-1, -1};
  }

  int rows = cells::kScreenRows,
      cols = cells::kScreenCols;  // the terminal's size, as size() tells it
  cells::TextLocale text_locale;  // what locale() tells: UTF-8 unless set
  bool key_after_child = true;    // what pause() answers: a key came
  int cursor_row = 0, cursor_col = 0;
  bool cursor_visible = false;
  int presents = 0, bells = 0;
  std::vector<std::string> log;
  // Called when the queue runs dry, before a Close is handed out: lets a test
  // look at a modal box and answer it.
  std::function<void(HeadlessTerminal&)> on_idle;

 protected:
  void hand_over() override { log.push_back("hand over"); }
  bool pause(const std::string& line) override {
    log.push_back("pause: " + line);
    return key_after_child;
  }
  void take_back() override { log.push_back("take back"); }

 private:
  cells::Screen screen_;
  std::deque<Event> events_;
};

}  // namespace term
