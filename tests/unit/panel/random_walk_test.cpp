// A long seeded walk of keys, pastes, clicks and wheel turns over the panel,
// its message boxes and the About box, never pressing GO or EXIT. After every
// event the panel must still hold together.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <fstream>
#include <random>
#include <sstream>

#include "panel/preview.h"
#include "panel_fixture.h"
#include "tests/unit/utf8_locale.h"

using namespace cells;
using namespace term;
using namespace forms;

namespace {

constexpr unsigned kSeed = 20240607;
constexpr int kEvents = 20000;

const std::vector<std::vector<const char*>> kGroups = {
    {"Option1", "Option2", "Option3", "Option4"},
    {"Option5", "Option6", "Option7", "Option8", "Option13", "Option9"},
    {"Option10", "Option11", "Option12"},
};

// Pastes: plain, with line ends and escape sequences, non-ASCII, long.
const char* const kPastes[] = {
    "SCENE.KMX",
    "  10 ",
    "a,b\"c\"",
    "line\r\nnext\ttab",
    "\x1b[2J\x1b]0;title\x07x",
    "sz\xc3\xa8ne",
    "\xff\xfe bad utf-8",
    ".",
    "..",
    "sub",
};

class RandomWalk : public PanelTest {
 protected:
  void SetUp() override {
    // Files for the list (more than it shows), a folder to point Text2 at, and
    // the design samples folder, so that some focus changes list a folder
    // and others meet "Path not found".
    for (int i = 0; i < 30; ++i) std::ofstream("SCENE" + std::to_string(i) + ".KMX") << "x";
    std::ofstream("notes.txt") << "x";
    mkdir("sub", 0755);
    std::ofstream("sub/INNER.KMX") << "x";
    mkdir("c:\\kormax\\samples", 0755);
    std::ofstream("c:\\kormax\\samples/SAMPLE.KMX") << "x";
  }

  std::string describe(const Event& e) const {
    std::ostringstream out;
    out << term::describe(e);
    const Form* f = app_.active_form();
    out << " on " << (f ? f->name() : "nothing");
    if (f && f->focus()) out << " focus " << f->focus()->name();
    return out.str();
  }

  // What must hold after every event; an empty string when it does.
  std::string broken() {
    std::ostringstream why;
    Form& m = menu();
    if (!m.loaded) return "Testmenu is not loaded";
    for (const auto& group : kGroups) {
      int on = 0;
      for (const char* name : group) on += m.get<OptionButton>(name).value() != 0;
      if (on != 1) why << on << " selected in the group of " << group[0] << "; ";
    }
    const int q = m.get<HScrollBar>("HScroll1").value();
    if (q < 0 || q > 9) why << "HScroll1 at " << q << "; ";
    if (m.get<Label>("Label13").caption() != panel::number_text(q))
      why << "Label13 \"" << m.get<Label>("Label13").caption() << "\" for " << q << "; ";
    const Form* f = app_.active_form();
    if (!f) {
      why << "no active form; ";
    } else {
      const std::vector<Control*> order = f->tab_order();
      if (std::find(order.begin(), order.end(), f->focus()) == order.end())
        why << "the focus on " << f->name() << " is "
            << (f->focus() ? f->focus()->name() : "nowhere") << ", not a tab stop; ";
    }
    if (term_.cursor_row < 0 || term_.cursor_row >= kScreenRows || term_.cursor_col < 0 ||
        term_.cursor_col >= kScreenCols)
      why << "the cursor at " << term_.cursor_row << "," << term_.cursor_col << "; ";
    if (check_preview_) why << preview_problem();
    // A repaint paints only the rows it finds changed: what it leaves must be
    // what a paint of every row draws.
    const Screen whole = app_.painted_anew();
    for (int r = 0; r < whole.rows() || r < app_.screen().rows(); ++r)
      if (r >= whole.rows() || r >= app_.screen().rows() || !whole.same_row(app_.screen(), r)) {
        why << "row " << r << " is '" << app_.screen().row_text(r) << "', a whole paint draws '"
            << whole.row_text(r) << "'; ";
        break;
      }
    return why.str();
  }

  // The rows under the panel against the verdict on the controls now: the
  // title, then the rows of text, the last one shown marked when more follow.
  std::string preview_problem() const {
    const Form& m = app_.form("Testmenu");
    const int spare = term_.rows - kScreenRows;
    const int rows = m.visible && spare >= 2 ? std::min(spare, 4) : 0;
    if (term_.screen().rows() != kScreenRows + rows)
      return "the screen has " + std::to_string(term_.screen().rows()) + " rows; ";
    if (rows == 0) return "";
    if (term_.text(kScreenRows, 0, 13) != "Command line ") return "no title; ";
    const std::vector<std::string> want = panel::preview_rows(
        kUtf8, panel::go_verdict(kUtf8, panel::snapshot(m)), kScreenCols, rows - 1);
    for (int i = 0; i < rows - 1; ++i) {
      const int r = kScreenRows + 1 + i;
      const bool marked = i == rows - 2 && static_cast<int>(want.size()) > rows - 1;
      if (marked) {
        if (term_.screen().at(r, kScreenCols - 1).ch != glyph::kArrowRight)
          return "row " + std::to_string(r) + " does not say that more follows; ";
        continue;
      }
      const std::string w =
          i < static_cast<int>(want.size()) ? want[static_cast<std::size_t>(i)] : "";
      const std::string expected =
          w + std::string(static_cast<std::size_t>(kScreenCols - text_width(kUtf8, w)), ' ');
      if (term_.text(r, 0, kScreenCols) != expected)
        return "row " + std::to_string(r) + " shows '" + term_.text(r, 0, kScreenCols) +
               "', not '" + expected + "'; ";
    }
    return "";
  }

  // GO and EXIT would end the walk.
  bool ends_the_program(const Event& e) const {
    const Form* f = app_.active_form();
    if (!f || f->name() != "Testmenu") return false;
    auto ender = [](const Control* c) {
      return c && (c->name() == "Command1" || c->name() == "Command2");
    };
    if (e.type == Event::Type::Mouse) return ender(f->control_at(e.row, e.col));
    const bool presses = e.type == Event::Type::Key &&
                         (e.key == Key::Enter || (e.key == Key::Char && e.ch == U' ' && !e.alt));
    return presses && ender(f->focus());
  }

  Event pick() {
    auto chance = [this](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); };
    static const Key kMoves[] = {Key::Left,   Key::Right,  Key::Up,       Key::Down,
                                 Key::Home,   Key::End,    Key::PageUp,   Key::PageDown,
                                 Key::Delete, Key::Escape, Key::Backspace};
    const int roll = chance(100);
    if (roll < 12) return Event::key_event(Key::Tab);
    if (roll < 18) return Event::key_event(Key::BackTab);
    if (roll < 38) return Event::key_event(kMoves[chance(std::size(kMoves))]);
    if (roll < 44) return Event::char_event(U' ');
    if (roll < 50) return Event::key_event(Key::Enter);
    if (roll < 62) {
      static const char kTyped[] = "abcXYZ019 .,\"\\/-+*?";
      return Event::char_event(static_cast<unsigned char>(kTyped[chance(sizeof kTyped - 1)]),
                               chance(20) == 0);
    }
    if (roll < 64) {
      std::string text = kPastes[chance(std::size(kPastes))];
      if (chance(10) == 0) text = std::string(static_cast<std::size_t>(2000 + chance(3000)), 'p');
      return Event::paste_event(text);
    }
    if (roll < 65) return Event::key_event(Key::Redraw);
    if (roll < 66) return Event::of_type(Event::Type::Resize);
    const int row = chance(kScreenRows), col = chance(kScreenCols);
    if (roll < 70) return Event::wheel(row, col, chance(2) == 0);
    // Half of the clicks land on a control of the active form, the rest anywhere.
    const Form* f = app_.active_form();
    if (f && !f->controls().empty() && chance(2) == 0) {
      const Control& c =
          *f->controls()[static_cast<std::size_t>(chance(static_cast<int>(f->controls().size())))];
      const Rect r = f->screen_rect(c);
      return Event::click(r.row + chance(std::max(1, r.height)),
                          std::min(kScreenCols - 1, r.col + chance(std::max(1, r.width))));
    }
    return Event::click(row, col);
  }

  std::mt19937 rng_{kSeed};
  bool check_preview_ = false;

  // Walks `events` events; the failure, or an empty string. Each resize
  // event first gives the terminal a height from `heights`.
  std::string walk(int events, const std::vector<int>& heights = {kScreenRows}) {
    term_.rows = heights.front();
    start();
    std::string failure = broken();
    if (!failure.empty()) return "at the start: " + failure;
    int sent = 0;
    std::deque<std::string> trail;  // the last events, for the failure message
    term_.on_idle = [&](HeadlessTerminal& t) {
      if (!failure.empty() || sent >= events) return;
      failure = broken();
      if (!failure.empty()) return;
      const Form* f = app_.active_form();
      if (f && f->name() == "MessageBox") ++boxes_;
      if (f && f->name() == "Info") ++about_;
      Event e = pick();
      while (ends_the_program(e)) e = pick();
      // (One height draws nothing, so the walk of one height is the same walk.)
      if (e.type == Event::Type::Resize && heights.size() > 1)
        term_.rows =
            heights[std::uniform_int_distribution<std::size_t>(0, heights.size() - 1)(rng_)];
      trail.push_back(describe(e));
      if (trail.size() > 12) trail.pop_front();
      t.push(e);
      ++sent;
      // Most presses are let go where they were, some dragged elsewhere first.
      if (e.type == Event::Type::Mouse && e.mouse == MouseAction::Press) {
        Event up = e;
        up.mouse = MouseAction::Release;
        if (std::uniform_int_distribution<int>(0, 3)(rng_) == 0) {
          up.row = std::uniform_int_distribution<int>(0, kScreenRows - 1)(rng_);
          up.col = std::uniform_int_distribution<int>(0, kScreenCols - 1)(rng_);
        }
        if (!ends_the_program(up)) t.push(up);
      }
    };
    try {
      run();
    } catch (const EndProgram& end) {
      failure = "the program ended with status " + std::to_string(end.status) + ": " +
                app_.fatal_message();
    } catch (const std::exception& e) {
      failure = std::string("an exception escaped: ") + e.what();
    }
    if (failure.empty()) failure = broken();
    if (failure.empty() && sent != events)
      failure = "only " + std::to_string(sent) + " events sent";
    if (failure.empty()) return "";
    std::string out = "after event " + std::to_string(sent) + " of seed " + std::to_string(kSeed) +
                      ": " + failure + "\nthe last events:";
    for (const auto& s : trail) out += "\n  " + s;
    out += "\nscreen:\n";
    for (int r = 0; r < term_.screen().rows(); ++r) out += term_.row_text(r) + "\n";
    return out;
  }

  int boxes_ = 0, about_ = 0;
};

TEST_F(RandomWalk, TwentyThousandEventsKeepThePanelWhole) {
  ASSERT_EQ(walk(kEvents), "");
  // The walk went where it should: into message boxes and the About box.
  EXPECT_GT(boxes_, 50);
  EXPECT_GT(about_, 10);
}

// On a terminal whose height keeps changing, the rows under the panel show
// what GO would make of the controls as they are after every event: never a
// line left over from an earlier state, never rows while the panel is hidden.
TEST_F(RandomWalk, TheLineUnderThePanelNeverFallsBehind) {
  check_preview_ = true;
  ASSERT_EQ(walk(kEvents / 4, {25, 26, 27, 28, 29, 30, 40}), "");
  EXPECT_GT(about_, 2);
}

}  // namespace
