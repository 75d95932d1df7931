// Help for each control: an entry for every control that takes the focus,
// options that are what the command line really does when the control
// changes, a box that fits inside 80 by 24 and that F1 opens and Escape,
// Enter or F1 close with the panel as it was, and the manual page made from
// the same entries.
#include "panel/help.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>

#include "forms/msgbox.h"
#include "panel/manual.h"
#include "panel/options.h"
#include "panel_fixture.h"
#include "tests/unit/utf8_locale.h"

using namespace forms;
using term::Event;
using term::Key;
using namespace cells;
using term::HeadlessTerminal;

namespace {

std::string trimmed(std::string t) {
  t.erase(0, t.find_first_not_of(' '));
  t.erase(t.find_last_not_of(' ') + 1);
  return t;
}

TEST_F(PanelTest, EveryControlThatTakesTheFocusHasOneHelpEntry) {
  start();
  // The label that names a control without a caption of its own.
  const std::map<std::string, std::string> named_by = {
      {"Text1", "Label2"}, {"Text2", "Label3"}, {"Text3", "Label6"},    {"List1", "Label7"},
      {"Text4", "Label4"}, {"Text5", "Label5"}, {"HScroll1", "Label12"}};
  std::set<std::string> focusable;
  for (const auto& c : menu().controls()) {
    if (!c->clickable()) continue;
    focusable.insert(c->name());
    const panel::ControlHelp* h = panel::find_control_help(c->name());
    ASSERT_NE(h, nullptr) << c->name() << " has no help";
    std::string shown;
    if (auto* m = dynamic_cast<MarkedControl*>(c.get())) shown = m->caption();
    if (auto* b = dynamic_cast<CommandButton*>(c.get())) shown = b->caption();
    if (auto it = named_by.find(c->name()); it != named_by.end())
      shown = control<Label>(it->second).caption();
    if (c->name() == "File1") shown = "File list";
    EXPECT_EQ(trimmed(h->title), trimmed(shown)) << c->name();
    EXPECT_NE(std::string(h->does), "") << c->name();
  }
  EXPECT_EQ(focusable.size(), 34u);
  std::set<std::string> entries;
  for (const panel::ControlHelp& h : panel::control_help()) {
    EXPECT_TRUE(entries.insert(h.control).second) << h.control << " twice";
    EXPECT_EQ(focusable.count(h.control), 1u) << h.control << " takes no focus";
  }
}

// Each case changes one control as a user does (the focus on it, then a key)
// and compares the command line before and after: the words that appear and
// those that go are the builder's, and the control's help names the option
// and its condition.
struct OptionCase {
  const char* control;
  std::function<void(forms::Form&)> setup;
  std::vector<Event> keys;
  std::set<std::string> appear, vanish;
  std::vector<std::string> help_names;  // in the help's option (or, for GO, its text)
};

std::vector<Event> space() {
  return {Event::char_event(U' ')};
}

void check(forms::Form& f, const char* name, int value) {
  f.get<CheckBox>(name).set_value(value);
}
void pick(forms::Form& f, const char* name) {
  f.get<OptionButton>(name).set_value(-1);
}

std::set<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::set<std::string> out;
  for (std::string w; in >> w;) out.insert(w);
  return out;
}

TEST_F(PanelTest, EachHelpNamesTheOptionTheCommandLineGetsFromItsControl) {
  const auto none = [](forms::Form&) {};
  const auto size = [&](const char* option, const char* w, const char* h) {
    return OptionCase{option,
                      none,
                      space(),
                      {std::string("+w") + w, std::string("+h") + h, std::string("+e") + h},
                      {"+w80", "+h60", "+e60"},
                      {std::string("+w") + w + " +h" + h, std::string("+e") + h, "Set start/end"}};
  };
  const OptionCase cases[] = {
      {"Check1", none, space(), {"-d3"}, {"+d3"}, {"+d", "-d", "Verbose On"}},
      // Verbose On adds +v only while Display tracing is clear.
      {"Check2", none, space(), {}, {}, {"+v", "Display tracing"}},
      {"Check2", [](forms::Form& f) { check(f, "Check1", 0); }, space(), {"+v"}, {}, {"+v"}},
      {"Check3", none, space(), {"+p"}, {}, {"+p"}},
      {"Check4", none, space(), {}, {"+x"}, {"+x"}},
      {"Check5", none, space(), {}, {"+a"}, {"+a"}},
      {"Check6", none, space(), {"+c"}, {}, {"+c"}},
      {"Check7", none, space(), {}, {"+b30"}, {"+b30"}},
      {"Check8",
       [](forms::Form& f) {
         f.get<TextBox>("Text4").set_text("  10");
         f.get<TextBox>("Text5").set_text("50");
       },
       space(),
       {"+s10", "+e50"},
       {"+s0", "+e60"},
       {"+s", "+e", "+s0", "+e60", "leading blanks"}},
      {"Text4",
       [](forms::Form& f) { check(f, "Check8", 1); },
       {Event::char_event(U'7')},
       {"+s7"},
       {"+s"},
       {"+s", "+s0", "Set start/end"}},
      {"Text5",
       [](forms::Form& f) { check(f, "Check8", 1); },
       {Event::char_event(U'9')},
       {"+e9"},
       {"+e"},
       {"+e", "Set start/end"}},
      size("Option6", "160", "120"),
      size("Option7", "320", "200"),
      size("Option8", "640", "480"),
      size("Option13", "800", "600"),
      size("Option9", "1024", "768"),
      {"Option5",
       [](forms::Form& f) { pick(f, "Option7"); },
       space(),
       {"+w80", "+h60", "+e60"},
       {"+w320", "+h200", "+e200"},
       {"+w80 +h60", "+e60"}},
      {"Option11", none, space(), {"+fd", "-oSCENE"}, {"+ft", "-oSCENE.tga"}, {"+fd", "-o"}},
      {"Option12", none, space(), {"+fr", "-oSCENE"}, {"+ft", "-oSCENE.tga"}, {"+fr", "-o"}},
      {"Option10",
       [](forms::Form& f) { pick(f, "Option12"); },
       space(),
       {"+ft", "-oSCENE.tga"},
       {"+fr", "-oSCENE"},
       {"+ft", ".tga", "-o"}},
      {"Option1", none, space(), {"+d0"}, {"+d3"}, {"+d0", "-d"}},
      {"Option3", none, space(), {"+dG"}, {"+d3"}, {"+dG"}},
      {"Option4", none, space(), {"+dH"}, {"+d3"}, {"+dH"}},
      {"Option2", [](forms::Form& f) { pick(f, "Option4"); }, space(), {"+d3"}, {"+dH"}, {"+d3"}},
      // Down selects the focus row, the top entry, 0-Autodetect disp.
      {"List1", none, {Event::key_event(Key::Down)}, {"+d03"}, {"+d3"}, {"+d03", "+d", "-d"}},
      {"HScroll1", none, {Event::key_event(Key::End)}, {"+q9"}, {"+q0"}, {"+q0", "+q9"}},
      // The scene's name: -i and -o.
      {"Text3",
       none,
       {Event::key_event(Key::Home), Event::char_event(U'X')},
       {"-iXSCENE.KMX", "-oXSCENE.tga"},
       {"-iSCENE.KMX", "-oSCENE.tga"},
       {"-i", "-o", ".tga", "last four characters"}},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.control);
    start();
    Form& f = menu();
    f.get<TextBox>("Text3").set_text("SCENE.KMX");
    c.setup(f);
    const std::set<std::string> before = words(panel::go_verdict(kUtf8, panel::snapshot(f)).line);
    f.set_focus(&f.get(c.control));
    for (const Event& e : c.keys) app_.dispatch(e);
    const std::set<std::string> after = words(panel::go_verdict(kUtf8, panel::snapshot(f)).line);
    std::set<std::string> appeared, vanished;
    for (const std::string& w : after)
      if (!before.count(w)) appeared.insert(w);
    for (const std::string& w : before)
      if (!after.count(w)) vanished.insert(w);
    EXPECT_EQ(appeared, c.appear);
    EXPECT_EQ(vanished, c.vanish);
    const panel::ControlHelp* h = panel::find_control_help(c.control);
    ASSERT_NE(h, nullptr);
    for (const std::string& name : c.help_names)
      EXPECT_NE(std::string(h->option).find(name), std::string::npos)
          << "'" << name << "' not in: " << h->option;
    // The next case starts afresh.
    app_.unload(f);
  }
}

// The box of every entry lies inside 80 by 24, above the row a terminal of
// 24 rows does not show.
TEST_F(PanelTest, EveryHelpBoxFitsInside80By24) {
  for (const panel::ControlHelp& h : panel::control_help()) {
    MessageBox box(app_, app_.scheme(), app_.locale(), panel::help_box_text(h), 0,
                   panel::help_box_title(h), panel::help_box_style());
    EXPECT_GE(box.top, 0) << h.control;
    EXPECT_LE(box.top + box.height, 24) << h.control;
    EXPECT_LE(box.left + box.width, 80) << h.control;
  }
}

// F1 opens the focused control's help; Escape, Enter and F1 each close it,
// and the panel is drawn as before, the focus where it was.
TEST_F(PanelTest, F1ShowsTheFocusedControlsHelpUntilEscapeEnterOrF1) {
  start();
  for (const Key close : {Key::Escape, Key::Enter, Key::F1}) {
    SCOPED_TRACE(key_name(close));
    menu().set_focus(&control("Check6"));
    app_.repaint();
    const Screen before = term_.screen();
    std::string shown;
    term_.on_idle = [&](HeadlessTerminal& t) {
      for (int r = 0; r < kScreenRows; ++r) shown += t.row_text(r) + "\n";
      t.on_idle = nullptr;
      t.push(close);
    };
    const int bells = term_.bells;
    term_.push(Key::F1);
    run();
    EXPECT_NE(shown.find("Help: Continue trace"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Goes on with a render that was stopped"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Option: +c when checked."), std::string::npos) << shown;
    EXPECT_NE(shown.find("Keys: Space or a click checks and clears it."), std::string::npos)
        << shown;
    EXPECT_TRUE(term_.screen() == before) << "the panel is not as it was";
    EXPECT_EQ(focus_name(), "Check6");
    EXPECT_EQ(control<CheckBox>("Check6").value(), 0);
    EXPECT_EQ(term_.bells, bells);  // help is no notice
  }
}

// The manual page: every control's entry and every option, as the program
// has them, in place of the template's markers.
TEST(Manual, ThePageHoldsEveryControlAndOptionOfTheProgram) {
  const std::string page = panel::manual_page(
      ".TH X 1 x \"meridock @PROJECT_VERSION@\"\n.SH SYNOPSIS\n@SYNOPSIS@\n"
      ".SH OPTIONS\n@OPTIONS@\n.SS The panel\n@CONTROLS@\n.SH END\n",
      "9.8");
  EXPECT_NE(page.find("\"meridock 9.8\""), std::string::npos);
  EXPECT_EQ(page.find('@'), std::string::npos) << page;
  EXPECT_NE(page.find(".RB [ \\-\\-scene\n.IR FILE ]\n"), std::string::npos) << page;
  EXPECT_NE(page.find(".TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\n"), std::string::npos) << page;
  for (const panel::ProgramOption& o : panel::program_options())
    EXPECT_NE(page.find(panel::roff_text(o.manual)), std::string::npos) << o.name;
  for (const panel::ControlHelp& h : panel::control_help())
    EXPECT_NE(page.find(panel::roff_text(h.does)), std::string::npos) << h.control;
  EXPECT_NE(page.find(".TP\n\\fBw80+h60   x1\\fR\n"), std::string::npos);
  EXPECT_NE(page.find(".TP\n\\fBContinue trace\\fR\n"), std::string::npos);
}

// Plain text becomes roff text lines: a sentence a line, at most 78 bytes
// where the words allow, and nothing roff would take for a request or an
// escape.
TEST(Manual, PlainTextBecomesRoffTextLines) {
  const struct {
    const char* text;
    const char* roff;
  } cases[] = {
      {"One. Two!", "One.\nTwo!\n"},
      {"+b30 when checked.", "+b30 when checked.\n"},
      {"The folder. .DEF writes it; 'x' too.", "The folder.\n\\&.DEF writes it; 'x' too.\n"},
      {"c:\\kormax -d \"q\"", "c:\\ekormax \\-d \\(dqq\\(dq\n"},
      {"a  b", "a b\n"},
      {"", ""},
      {"aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd eeeeeeeee fffffffff ggggggggg hhhhhhhhh iii",
       "aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd eeeeeeeee fffffffff ggggggggg\nhhhhhhhhh iii\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(panel::roff_text(c.text), c.roff) << c.text;
}

}  // namespace
