// The GO button on the headless terminal, with a real interpreter named by COMSPEC.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "panel/launch.h"
#include "panel_fixture.h"

using namespace cells;
using namespace term;
using namespace forms;

namespace {

// Drives the panel's GO button from press to launch, with small shell scripts standing in for the
// interpreter that COMSPEC names. A test starts the panel, fills Text3 and presses GO through
// press_go() or notice(). What follows is read back from three places: the status carried by
// EndProgram, the "called" file the script leaves in the test's folder, and the terminal's log of
// hand-overs. COMSPEC belongs to the whole process, so the fixture saves it on construction and
// restores it on destruction.
class GoTest : public PanelTest {
 protected:
  GoTest() {
    const char* old = getenv("COMSPEC");
    // Kept apart from the text so that a COMSPEC that was unset is unset again afterwards, not
    // left as an empty string.
    had_comspec_ = old != nullptr;
    // Copied at once, because the setenv below may invalidate the pointer getenv returned.
    if (old) old_comspec_ = old;
    // A fake interpreter that records how it was called.
    std::ofstream(folder_.file("fake-sh"))
        << "#!/bin/sh\nprintf '%s\\n' \"$1\" > \"$(dirname \"$0\")/called\"\n"
           "printf '%s' \"$2\" >> \"$(dirname \"$0\")/called\"\n";
    // The temporary stream above is closed at the end of its statement, so the script is complete
    // on disk before it is made executable and run.
    chmod(folder_.file("fake-sh").c_str(), 0755);
    setenv("COMSPEC", folder_.file("fake-sh").c_str(), 1);
  }
  ~GoTest() override {
    if (had_comspec_)
      setenv("COMSPEC", old_comspec_.c_str(), 1);
    else
      unsetenv("COMSPEC");
  }
  // Presses GO; the status when the program ended, or -1 when the panel carried on.
  int press_go() {
    try {
      control<CommandButton>("Command1").press();
    } catch (const EndProgram& end) {
      return end.status;
    }
    return -1;
  }
  // Presses GO where a notice is expected and returns the screen's rows as they stood with it up.
  // The idle hook runs while the box waits for input: it copies the screen, unhooks itself and
  // queues the Enter that closes the box. Without that key the press would have nothing to answer
  // it.
  std::string notice() {
    std::string all;
    term_.on_idle = [&all](HeadlessTerminal& t) {
      for (int r = 0; r < kScreenRows; ++r) all += t.row_text(r) + "\n";
      t.on_idle = nullptr;
      t.push(Key::Enter);
    };
    const int status = press_go();
    EXPECT_EQ(status, -1);
    return all;
  }
  // The script's record: its first argument, a newline, then the second with nothing added, so
  // trailing blanks count in comparisons. Empty when no script has written the file, which is how
  // tests see that nothing was launched.
  std::string called() {
    std::ifstream in(folder_.file("called"), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  bool had_comspec_ = false;
  std::string old_comspec_;
};

TEST_F(GoTest, LaunchesTheQuotedCommandLineAndEnds) {
  start();
  control<TextBox>("Text3").set_text("SCENE.KMX");
  term_.log.clear();
  EXPECT_EQ(press_go(), 0);
  EXPECT_EQ(called(),
            "-c\n'kormax' '-iSCENE.KMX' '-oSCENE.tga' '+d3' '+ft' '+w80' '+h60' '+q0'  '+x'  '+a'  "
            "'+b30'  '+s0'  '+e60'  ");
  EXPECT_FALSE(menu().visible);
  // Being last in the log, the hand-over was followed by no redraw and no taking back.
  EXPECT_EQ(term_.log.back(), "hand over");
}

TEST_F(GoTest, EmptyShortAndLongFileBoxesGiveNoticesAndLaunchNothing) {
  start();
  struct Case {
    std::string text3, message;
  } cases[] = {
      {"", "Input File not selected!"},
      {"ABC", "Illegal function call"},
      {"\u00e9\u00e9", "Illegal function call"},        // two characters
      {std::string(32, 'S'), "Illegal function call"},  // a command line of 125 characters
      {std::string(60, 'S'), "Illegal function call"},
  };
  // The length limit counts the line without its quotes: 61 characters plus twice the name's
  // length with these settings, so 32 gives 125 and 60 gives 181. The two accented letters take
  // four bytes, so a byte count would have let them past the four-character minimum.
  for (const Case& c : cases) {
    control<TextBox>("Text3").set_text(c.text3);
    const std::string shown = notice();
    EXPECT_NE(shown.find(c.message), std::string::npos) << c.text3 << "\n" << shown;
    // The notice stands on the panel: nothing was hidden before it.
    EXPECT_NE(shown.find("KORMAX CONTROL PANEL"), std::string::npos) << shown;
    EXPECT_TRUE(menu().visible);
    EXPECT_EQ(called(), "");
    EXPECT_EQ(control<TextBox>("Text3").text(), c.text3);
  }
  control<TextBox>("Text3").set_text("");
  EXPECT_NE(notice().find("WARNING"), std::string::npos);
}

TEST_F(GoTest, ALineOf124CharactersLaunchesWhateverItsBytes) {
  start();
  control<ListBox>("List1").set_list_index(0);  // "+d03 ": one character more
  std::string e27;
  for (int i = 0; i < 27; ++i) e27 += "\u00e9";
  // 62 fixed characters with "+d03" plus 2 * 31 make 124, the longest line that launches. Counting
  // bytes, or the quotes around the 13 words, would refuse it.
  control<TextBox>("Text3").set_text(e27 + ".KMX");  // 31 characters, 58 bytes
  EXPECT_EQ(press_go(), 0);
  const std::string line = "'kormax' '-i" + e27 + ".KMX' '-o" + e27 +
                           ".tga' '+d03' '+ft' '+w80' '+h60' '+q0'  '+x'  '+a'  '+b30'  '+s0'  "
                           "'+e60'  ";
  EXPECT_EQ(called(), "-c\n" + line);
  EXPECT_FALSE(menu().visible);
}

TEST_F(GoTest, AnInterpreterThatCannotStartGivesTheTerminalBackAndANotice) {
  setenv("COMSPEC", folder_.file("no-such-shell").c_str(), 1);
  start();
  control<TextBox>("Text3").set_text("SCENE.KMX");
  term_.log.clear();
  const std::string shown = notice();
  EXPECT_NE(shown.find("Illegal function call"), std::string::npos) << shown;
  EXPECT_TRUE(menu().visible);
  EXPECT_EQ(focus_name(), "Text1");
  const auto handed = std::find(term_.log.begin(), term_.log.end(), "hand over");
  ASSERT_NE(handed, term_.log.end());
  // Taking back comes directly after the hand-over, before anything is drawn, so the notice
  // appears on a terminal the panel owns again.
  EXPECT_EQ(std::find(handed, term_.log.end(), "take back") - handed, 1);
}

// --stay: after the renderer the panel comes back as it was, and EXIT ends
// with the renderer's status; where the input ends before the key, the
// program ends with it at once.
TEST_F(GoTest, WithStayThePanelComesBackAndExitEndsWithTheRenderersStatus) {
  // The stay setting outlives a single test, so the destructor resets it even when an ASSERT
  // leaves the test early.
  struct StayOn {
    StayOn() { panel::stay() = {true, 0}; }
    ~StayOn() { panel::stay() = {}; }
  } stay_on;
  std::ofstream(folder_.file("exits-3")) << "#!/bin/sh\nexit 3\n";
  chmod(folder_.file("exits-3").c_str(), 0755);
  setenv("COMSPEC", folder_.file("exits-3").c_str(), 1);
  start();
  control<TextBox>("Text3").set_text("SCENE.KMX");
  term_.log.clear();
  // The script's status 3 does not end the program here; it is held until EXIT is pressed below.
  EXPECT_EQ(press_go(), -1);
  EXPECT_TRUE(menu().visible);
  EXPECT_EQ(control<TextBox>("Text3").text(), "SCENE.KMX");
  const auto paused = std::find(term_.log.begin(), term_.log.end(),
                                "pause: Status 3: press a key to go back to the panel");
  ASSERT_NE(paused, term_.log.end());
  EXPECT_EQ(std::find(paused, term_.log.end(), "take back") - paused, 1);
  try {
    control<CommandButton>("Command2").press();
    ADD_FAILURE() << "EXIT did not end the program";
  } catch (const EndProgram& end) {
    EXPECT_EQ(end.status, 3);
  }

  term_.key_after_child = false;
  // Drops the first launch's "take back", which the last check would otherwise find.
  term_.log.clear();
  EXPECT_EQ(press_go(), 3);
  EXPECT_EQ(std::find(term_.log.begin(), term_.log.end(), "take back"), term_.log.end());
}

}  // namespace
