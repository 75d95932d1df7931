/*
 * Checks that render_command_line turns a PanelSnapshot into the exact kormax command, down to its
 * blanks. Tests start from bare(), with nothing selected, or design(), with a typical set of
 * options, change a few fields and compare the line. Its pieces keep one order: input, output,
 * display, format, size, verbose, quality, trace switches, start and end lines. The last tests
 * cover texts that must raise forms::RuntimeError and a line one character over the limit.
 */
#include "panel/cmdline.h"

#include <gtest/gtest.h>

#include <set>

#include "forms/error.h"
#include "panel/adapters.h"

namespace {

using panel::PanelSnapshot;
using panel::render_command_line;

// The panel as it starts without a settings file, with a scene picked.
PanelSnapshot design() {
  PanelSnapshot s;
  s.text3 = "SCENE.KMX";
  // A selected option is -1, while a checked box is 1. Option5 gives +w80 +h60, Option10 gives +ft
  // and the .tga ending, and Option2 the 3 in +d3.
  s.option[5] = s.option[10] = s.option[2] = -1;
  s.check[1] = s.check[4] = s.check[5] = s.check[7] = 1;
  return s;
}

// Nothing selected or checked: every optional piece is empty.
PanelSnapshot bare() {
  // The scene name is the one text that must be filled: names of one to three characters raise an
  // error.
  PanelSnapshot s;
  s.text3 = "SCENE.KMX";
  return s;
}

TEST(RenderCommandLine, WorkedExamples) {
  PanelSnapshot first = bare();
  first.check[1] = 1;
  first.list1_text = "0-Autodetect disp";
  first.option[2] = first.option[10] = first.option[7] = -1;
  // Check2 asks for +v, but Check1 is on too, so the expected line has none.
  first.check[2] = 1;
  first.quality = 9;
  first.check[5] = 1;

  PanelSnapshot second = bare();
  second.option[4] = second.option[12] = second.option[8] = -1;
  second.check[2] = 1;
  second.quality = 5;
  second.check[3] = second.check[7] = 1;
  // Check8 takes the start and end from Text4 and Text5. Without it this line would end in +s0 and
  // +e480, the height of Option8's size.
  second.check[8] = 1;
  second.text4 = "  10";
  second.text5 = "50";

  struct Case {
    PanelSnapshot s;
    std::string line;
    // Pinned apart from the text, as a second check on double blanks that are easily lost in an
    // edit.
    std::size_t length;
  } cases[] = {
      {first, "kormax -iSCENE.KMX -oSCENE.tga +d03 +ft +w320 +h200 +q9  +a  +s0  +e200  ", 73},
      {second, "kormax -iSCENE.KMX -oSCENE -dH +fr +w640 +h480 +v +q5  +p  +b30  +s10  +e50 ", 76},
      {design(), "kormax -iSCENE.KMX -oSCENE.tga +d3 +ft +w80 +h60 +q0  +x  +a  +b30  +s0  +e60  ",
       79},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(render_command_line(c.s), c.line);
    EXPECT_EQ(c.line.size(), c.length);
  }
}

// Without Check8 the end line is the height of the chosen size: Option13 gives +h600 and +e600.
// With no size, +e stands without a number and with one blank after it instead of two.
TEST(RenderCommandLine, EverySizeWithItsEndLine) {
  struct Case {
    int option;
    const char* line;
  } cases[] = {
      {5, "kormax -iSCENE.KMX -oSCENE -d+w80 +h60 +q0  +s0  +e60  "},
      {6, "kormax -iSCENE.KMX -oSCENE -d+w160 +h120 +q0  +s0  +e120  "},
      {7, "kormax -iSCENE.KMX -oSCENE -d+w320 +h200 +q0  +s0  +e200  "},
      {8, "kormax -iSCENE.KMX -oSCENE -d+w640 +h480 +q0  +s0  +e480  "},
      {13, "kormax -iSCENE.KMX -oSCENE -d+w800 +h600 +q0  +s0  +e600  "},
      {9, "kormax -iSCENE.KMX -oSCENE -d+w1024 +h768 +q0  +s0  +e768  "},
      {0, "kormax -iSCENE.KMX -oSCENE -d+q0  +s0  +e "},  // no size selected
  };
  for (const Case& c : cases) {
    PanelSnapshot s = bare();
    s.option[c.option] = -1;  // option[0] is no control at all
    EXPECT_EQ(render_command_line(s), c.line) << "Option" << c.option;
  }
}

TEST(RenderCommandLine, FirstSelectedButtonInTableOrderDecides) {
  PanelSnapshot s = bare();
  s.option[9] = s.option[13] = -1;  // Option13 comes before Option9
  s.option[4] = s.option[1] = -1;
  // In these two pairs the lower number wins: Option1 gives the 0 after -d, where Option4 would
  // give H, and Option11 gives +fd, where Option12 would give +fr.
  s.option[12] = s.option[11] = -1;
  EXPECT_EQ(render_command_line(s),
            "kormax -iSCENE.KMX -oSCENE -d0 +fd +w800 +h600 +q0  +s0  +e600  ");
}

TEST(RenderCommandLine, VerboseOnlyWithoutDisplayTracing) {
  struct Case {
    int check1, check2;
    const char* line;
  } cases[] = {
      {0, 1, "kormax -iSCENE.KMX -oSCENE -d+v +q0  +s0  +e "},
      {1, 1, "kormax -iSCENE.KMX -oSCENE +d+q0  +s0  +e "},
      {2, 1, "kormax -iSCENE.KMX -oSCENE -d+v +q0  +s0  +e "},  // greyed tracing is clear
      {0, 2, "kormax -iSCENE.KMX -oSCENE -d+q0  +s0  +e "},     // greyed verbose is clear
      {0, 0, "kormax -iSCENE.KMX -oSCENE -d+q0  +s0  +e "},
  };
  for (const Case& c : cases) {
    PanelSnapshot s = bare();
    s.check[1] = c.check1;
    s.check[2] = c.check2;
    EXPECT_EQ(render_command_line(s), c.line) << c.check1 << "," << c.check2;
  }
}

TEST(RenderCommandLine, DisplayWord) {
  struct Case {
    const char* list1;
    int palette;
    const char* line;
  } cases[] = {
      {"", 0, "kormax -iSCENE.KMX -oSCENE.tga +d+ft +q0  +s0  +e "},
      {"", 2, "kormax -iSCENE.KMX -oSCENE.tga +d3 +ft +q0  +s0  +e "},
      {"O-TIGA/HERC.16", 3, "kormax -iSCENE.KMX -oSCENE.tga +dOG +ft +q0  +s0  +e "},
      {"5-AT&T SVGA", 0, "kormax -iSCENE.KMX -oSCENE.tga +d5+ft +q0  +s0  +e "},
      // The item text must match exactly.
      {"0-autodetect disp", 1, "kormax -iSCENE.KMX -oSCENE.tga +d0 +ft +q0  +s0  +e "},
      {"Q-Reserved ", 4, "kormax -iSCENE.KMX -oSCENE.tga +dH +ft +q0  +s0  +e "},
  };
  for (const Case& c : cases) {
    PanelSnapshot s = bare();
    s.check[1] = 1;
    s.option[10] = -1;
    s.list1_text = c.list1;
    s.option[c.palette] = -1;
    EXPECT_EQ(render_command_line(s), c.line) << c.list1;
  }
}

TEST(RenderCommandLine, EveryAdapterRowGivesItsCode) {
  // Stops the test on a wrong size, since rows 18 and 20 are read by index below.
  ASSERT_EQ(panel::kDisplayAdapters.size(), 21u);
  std::set<char> codes;
  for (const panel::DisplayAdapter& row : panel::kDisplayAdapters) {
    EXPECT_EQ(row.code, row.item[0]) << row.item;
    // The set catches two rows with the same code, which the check of each row by itself would
    // pass.
    codes.insert(row.code);
    PanelSnapshot s = bare();
    s.list1_text = row.item;
    EXPECT_EQ(render_command_line(s),
              std::string("kormax -iSCENE.KMX -oSCENE -d") + row.code + "+q0  +s0  +e ");
  }
  EXPECT_EQ(codes.size(), 21u);
  EXPECT_STREQ(panel::kDisplayAdapters[0].item, "0-Autodetect disp");
  EXPECT_STREQ(panel::kDisplayAdapters[18].item, "O-TIGA/HERC.16");
  EXPECT_EQ(panel::kDisplayAdapters[20].code, 'Q');
}

TEST(RenderCommandLine, GreyedBoxesCountAsClear) {
  PanelSnapshot s = design();
  for (int n = 1; n <= 8; ++n) s.check[n] = 2;
  // Check8 is greyed as well, so these two texts must not show: the line keeps +s0 and the size's
  // +e60.
  s.text4 = "7";
  s.text5 = "9";
  EXPECT_EQ(render_command_line(s),
            "kormax -iSCENE.KMX -oSCENE.tga -d3 +ft +w80 +h60 +q0  +s0  +e60  ");
}

TEST(RenderCommandLine, AllTraceSwitches) {
  PanelSnapshot s = bare();
  // Checks 3 to 7 give +p, +x, +a, +c and +b30, in that order.
  for (int n = 3; n <= 7; ++n) s.check[n] = 1;
  EXPECT_EQ(render_command_line(s),
            "kormax -iSCENE.KMX -oSCENE -d+q0  +p  +x  +a  +c  +b30  +s0  +e ");
}

// A "50 " ends in two blanks, its own and the one that closes the +e piece. Empty or blank texts
// leave +s and +e without a number and raise no error.
TEST(RenderCommandLine, StartAndEndLines) {
  struct Case {
    const char *text4, *text5, *tail;
  } cases[] = {
      {"  10", "50 ", "+q0  +s10  +e50  "},  // leading blanks go, trailing ones stay
      {"", "", "+q0  +s  +e "},
      {"   ", "  ", "+q0  +s  +e "},
      {"\t5", " 1 2", "+q0  +s\t5  +e1 2 "},  // a tab is no blank
  };
  for (const Case& c : cases) {
    PanelSnapshot s = bare();
    s.option[7] = -1;  // the size's end line is not used when Check8 is on
    s.check[8] = 1;
    s.text4 = c.text4;
    s.text5 = c.text5;
    EXPECT_EQ(render_command_line(s),
              std::string("kormax -iSCENE.KMX -oSCENE -d+w320 +h200 ") + c.tail);
  }
}

TEST(RenderCommandLine, InputAndOutputNames) {
  struct Case {
    const char* text3;
    int format;
    const char* start;
  } cases[] = {
      {"A.KM", 10, "kormax -iA.KM -o.tga +d+ft "},
      {"A.KM", 11, "kormax -iA.KM -o +d+fd "},
      {"SCENE.KMX", 12, "kormax -iSCENE.KMX -oSCENE +d+fr "},
      {"  SCENE.KMX", 10, "kormax -i  SCENE.KMX -o  SCENE.tga +d+ft "},
      {"    ", 10, "kormax -i     -o.tga +d+ft "},  // blanks only are not empty
  };
  for (const Case& c : cases) {
    PanelSnapshot s = bare();
    s.text3 = c.text3;
    s.check[1] = 1;
    s.option[c.format] = -1;
    EXPECT_EQ(render_command_line(s), std::string(c.start) + "+q0  +s0  +e ") << c.text3;
  }
}

// Four characters are cut from the name to make the output name, so three are too few, while the
// four of A.KM pass in the test above.
TEST(RenderCommandLine, TooShortSceneNameIsIllegal) {
  for (const char* text3 : {"A", "AB", "A.K", "   "}) {
    PanelSnapshot s = design();
    s.text3 = text3;
    try {
      render_command_line(s);
      ADD_FAILURE() << "no error for \"" << text3 << "\"";
    } catch (const forms::RuntimeError& e) {
      EXPECT_STREQ(e.what(), "Illegal function call");
    }
  }
}

TEST(RenderCommandLine, NulByteInATextIsIllegal) {
  // Text4 and Text5 come back from the settings file byte for byte.
  PanelSnapshot s = design();
  // Puts Text4 and Text5 into the line, so that a NUL in either one matters.
  s.check[8] = 1;
  for (std::string* text : {&s.text3, &s.text4, &s.text5}) {
    // Each text is put back after its turn, so one at a time is bad. The length of 6 keeps the
    // bytes after the NUL, and .KMX brings the text to ten, so Text3 cannot fail for being too
    // short.
    const std::string kept = *text;
    *text = std::string("10\0; x", 6) + ".KMX";
    try {
      render_command_line(s);
      ADD_FAILURE() << "no error for a NUL byte";
    } catch (const forms::RuntimeError& e) {
      EXPECT_STREQ(e.what(), "Illegal function call");
    }
    *text = kept;
  }
  // The same snapshot renders once the texts are restored, so the errors came from the NUL.
  EXPECT_NO_THROW(render_command_line(s));
}

TEST(RenderCommandLine, LengthAroundTheLimit) {
  PanelSnapshot s = design();
  // The path's 32 characters count twice, in the input and the output name, which brings the line
  // to 124.
  s.text3 = R"(C:\KORMAX\SAMPLES\CHESSBOARD.KMX)";
  s.check[8] = 1;
  s.text4 = "1";
  s.text5 = "60";
  std::string at_limit = render_command_line(s);
  EXPECT_EQ(at_limit,
            R"(kormax -iC:\KORMAX\SAMPLES\CHESSBOARD.KMX -oC:\KORMAX\SAMPLES\CHESSBOARD.tga )"
            "+d3 +ft +w80 +h60 +q0  +x  +a  +b30  +s1  +e60 ");
  EXPECT_EQ(at_limit.size(), panel::kMaxCommandLine);

  // One more digit makes the line one character too long. It is still returned, neither cut nor
  // refused.
  s.text5 = "600";
  EXPECT_EQ(render_command_line(s).size(), panel::kMaxCommandLine + 1);
}

}  // namespace
