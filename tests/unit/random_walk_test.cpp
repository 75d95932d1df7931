// A long seeded walk of keys, pastes, clicks and wheel turns over the panel,
// its message boxes and the About box, never pressing GO or EXIT. After every
// event the panel must still hold together.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <fstream>
#include <random>
#include <sstream>

#include "panel_fixture.h"

using namespace forms;

namespace {

// Printed with a failure, so that a build with the same toolchain can replay the same draws.
constexpr unsigned kSeed = 20240607;
constexpr int kEvents = 20000;

// Exactly one button in each inner list must be on; broken() counts every list separately.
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

// Drives the panel with random input. pick() draws an event, ends_the_program() filters it,
// describe() records it for the failure message and broken() checks the state that earlier events
// left. The test's idle hook ties them together, and everything random comes from rng_, so adding
// or removing a draw anywhere changes the rest of the walk.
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
    // On a POSIX system the backslashes are ordinary characters, so this is one directory with a
    // long name; only the forward slash below separates a folder from a file.
    mkdir("c:\\kormax\\samples", 0755);
    std::ofstream("c:\\kormax\\samples/SAMPLE.KMX") << "x";
  }

  // Reads the active form and focus as they are now, so it has to run before the event is handled
  // to show where the event was headed.
  std::string describe(const Event& e) const {
    std::ostringstream out;
    switch (e.type) {
      case Event::Type::Key:
        out << "key " << static_cast<int>(e.key);
        if (e.key == Key::Char) out << " '" << utf8(e.ch) << "'" << (e.alt ? " alt" : "");
        break;
      case Event::Type::Mouse:
        out << (e.mouse == MouseAction::Press     ? "press "
                : e.mouse == MouseAction::Release ? "release "
                                                  : "wheel ")
            << e.row << "," << e.col;
        break;
      case Event::Type::Paste:
        // Only the size: the text may hold escape sequences or thousands of characters.
        out << "paste of " << e.paste.size() << " bytes";
        break;
      default:
        out << "event type " << static_cast<int>(e.type);
    }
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
      // Adds 1 for any nonzero value, so -1 counts as on; a sum of 0 or of 2 is a failure.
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
      // A null focus is reported here as well, as "nowhere".
      if (std::find(order.begin(), order.end(), f->focus()) == order.end())
        why << "the focus on " << f->name() << " is "
            << (f->focus() ? f->focus()->name() : "nowhere") << ", not a tab stop; ";
    }
    if (term_.cursor_row < 0 || term_.cursor_row >= kScreenRows || term_.cursor_col < 0 ||
        term_.cursor_col >= kScreenCols)
      why << "the cursor at " << term_.cursor_row << "," << term_.cursor_col << "; ";
    return why.str();
  }

  // GO and EXIT would end the walk.
  bool ends_the_program(const Event& e) const {
    const Form* f = app_.active_form();
    // The same keys and clicks are let through while a message box or the About box is active.
    if (!f || f->name() != "Testmenu") return false;
    auto ender = [](const Control* c) {
      return c && (c->name() == "Command1" || c->name() == "Command2");
    };
    // Covers releases and wheel turns as well as presses, by what lies under the pointer and not
    // by the focus.
    if (e.type == Event::Type::Mouse) return ender(f->control_at(e.row, e.col));
    // Enter and a plain space press the focused button; a space with Alt is let through.
    const bool presses = e.type == Event::Type::Key &&
                         (e.key == Key::Enter || (e.key == Key::Char && e.ch == U' ' && !e.alt));
    return presses && ender(f->focus());
  }

  Event pick() {
    auto chance = [this](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); };
    static const Key kMoves[] = {Key::Left,   Key::Right,  Key::Up,       Key::Down,
                                 Key::Home,   Key::End,    Key::PageUp,   Key::PageDown,
                                 Key::Delete, Key::Escape, Key::Backspace};
    // One roll out of 100 picks the kind, and each limit is cumulative: 0 to 11 is Tab, 12 to 17
    // BackTab, and 70 to 99 a click.
    const int roll = chance(100);
    if (roll < 12) return Event::key_event(Key::Tab);
    if (roll < 18) return Event::key_event(Key::BackTab);
    if (roll < 38) return Event::key_event(kMoves[chance(std::size(kMoves))]);
    if (roll < 44) return Event::char_event(U' ');
    if (roll < 50) return Event::key_event(Key::Enter);
    if (roll < 62) {
      // The "- 1" below keeps the terminating NUL from being typed.
      static const char kTyped[] = "abcXYZ019 .,\"\\/-+*?";
      return Event::char_event(static_cast<unsigned char>(kTyped[chance(sizeof kTyped - 1)]),
                               chance(20) == 0);
    }
    if (roll < 64) {
      std::string text = kPastes[chance(std::size(kPastes))];
      // One paste in ten is replaced by 2000 to 4999 letters.
      if (chance(10) == 0) text = std::string(2000 + chance(3000), 'p');
      return Event::paste_event(text);
    }
    if (roll < 65) return Event::key_event(Key::Redraw);
    if (roll < 66) return Event::of_type(Event::Type::Resize);
    const int row = chance(kScreenRows), col = chance(kScreenCols);
    if (roll < 70) return Event::wheel(row, col, chance(2) == 0);
    // Half of the clicks land on a control of the active form, the rest anywhere.
    const Form* f = app_.active_form();
    // The check for an empty list matters: chance(0) would ask for a range from 0 to -1, which the
    // distribution does not allow.
    if (f && !f->controls().empty() && chance(2) == 0) {
      const Control& c = *f->controls()[chance(static_cast<int>(f->controls().size()))];
      const Rect r = f->screen_rect(c);
      // A control of zero height or width still gives chance() a range of one, and the column is
      // held to the last one on the screen.
      return Event::click(r.row + chance(std::max(1, r.height)),
                          std::min(kScreenCols - 1, r.col + chance(std::max(1, r.width))));
    }
    return Event::click(row, col);
  }

  std::mt19937 rng_{kSeed};
};

TEST_F(RandomWalk, TwentyThousandEventsKeepThePanelWhole) {
  start();
  ASSERT_EQ(broken(), "") << "at the start";
  int sent = 0, boxes = 0, about = 0;
  std::deque<std::string> trail;  // the last events, for the failure message
  std::string failure;
  // Each call checks the result of the events before it, then sends the next one. After a failure
  // it sends nothing more, so the trail ends with the events that led there.
  term_.on_idle = [&](HeadlessTerminal& t) {
    if (!failure.empty() || sent >= kEvents) return;
    failure = broken();
    if (!failure.empty()) return;
    const Form* f = app_.active_form();
    // Counts the events sent while a box is active, not the boxes opened: one that stays up for
    // five events adds five.
    if (f && f->name() == "MessageBox") ++boxes;
    if (f && f->name() == "Info") ++about;
    Event e = pick();
    while (ends_the_program(e)) e = pick();
    trail.push_back(describe(e));
    if (trail.size() > 12) trail.pop_front();
    t.push(e);
    // Counts picked events only; the release that may follow a press is neither counted nor put in
    // the trail.
    ++sent;
    // Most presses are let go where they were, some dragged elsewhere first.
    if (e.type == Event::Type::Mouse && e.mouse == MouseAction::Press) {
      Event up = e;
      up.mouse = MouseAction::Release;
      if (std::uniform_int_distribution<int>(0, 3)(rng_) == 0) {
        up.row = std::uniform_int_distribution<int>(0, kScreenRows - 1)(rng_);
        up.col = std::uniform_int_distribution<int>(0, kScreenCols - 1)(rng_);
      }
      // A release that would land on GO or EXIT is dropped, not moved, so that press gets no
      // release.
      if (!ends_the_program(up)) t.push(up);
    }
  };
  try {
    run();
  } catch (const EndProgram& end) {
    failure =
        "the program ended with status " + std::to_string(end.status) + ": " + app_.fatal_message();
  } catch (const std::exception& e) {
    failure = std::string("an exception escaped: ") + e.what();
  }
  // The hook returns before its check once kEvents are sent, so the state after the last event is
  // checked here.
  if (failure.empty()) failure = broken();
  std::string last;
  for (const auto& s : trail) last += "\n  " + s;
  ASSERT_EQ(failure, "") << "after event " << sent << " of seed " << kSeed
                         << "; the last events:" << last << "\nscreen:\n"
                         << [&] {
                              std::string all;
                              for (int r = 0; r < kScreenRows; ++r) all += term_.row_text(r) + "\n";
                              return all;
                            }();
  // Catches a run() that returned early without any failure.
  EXPECT_EQ(sent, kEvents);
  // The walk went where it should: into message boxes and the About box.
  EXPECT_GT(boxes, 50);
  EXPECT_GT(about, 10);
}

}  // namespace
