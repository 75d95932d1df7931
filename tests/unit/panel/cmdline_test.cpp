/*
 * Checks how a snapshot of the panel's controls becomes a kormax command line, and when GO may
 * launch that line. Cases start from design() or bare(), change a few fields and compare the text
 * blank for blank, because the pieces carry their own trailing blanks. render_command_line throws
 * forms::RuntimeError for a name of fewer than four characters or a NUL byte in a text it uses;
 * go_verdict reports such refusals as message, title and detail, and also refuses lines over 124
 * characters. The locale passed in decides whether a character is a UTF-8 sequence or a single
 * byte.
 */
#include "panel/cmdline.h"

#include <gtest/gtest.h>

#include "cells/utf8.h"
#include "forms/error.h"
#include "tests/unit/utf8_locale.h"

namespace {

using namespace panel;

// The panel as it starts without a settings file, with a scene picked.
PanelSnapshot design() {
  PanelSnapshot s;
  s.text[kText3] = "SCENE.KMX";
  // In a list -1 means that no row is selected, while in an option button below it means selected.
  // Check boxes use 1 for checked and 2 for greyed, so the three kinds of control can't share one
  // test for "on".
  s.number[kList1] = -1;
  s.number[kOption5] = s.number[kOption10] = s.number[kOption2] = -1;
  s.number[kCheck1] = s.number[kCheck4] = s.number[kCheck5] = s.number[kCheck7] = 1;
  return s;
}

// Nothing selected or checked: every optional piece is empty.
PanelSnapshot bare() {
  PanelSnapshot s;
  s.text[kText3] = "SCENE.KMX";
  s.number[kList1] = -1;
  return s;
}

// The field of a control, by its name in the field table.
Field field_of(const std::string& control) {
  for (std::size_t f = 0; f < kPanelFields; ++f)
    if (control == kFields[f].control) return static_cast<Field>(f);
  // ADD_FAILURE records the failure but lets the test run on, so a field still has to be returned
  // after it.
  ADD_FAILURE() << "no field for " << control;
  return kText3;
}

TEST(RenderCommandLine, WorkedExamples) {
  PanelSnapshot first = bare();
  first.number[kCheck1] = 1;
  // Check1 gives +d, row 0 adds the adapter code 0 and Option2 adds palette 3 with a blank, which
  // makes "+d03 ". Check2 is on as well, yet no +v appears, because display tracing rules it out.
  first.number[kList1] = 0;  // "0-Autodetect disp"
  first.number[kOption2] = first.number[kOption10] = first.number[kOption7] = -1;
  first.number[kCheck2] = 1;
  first.number[kHScroll1] = 9;
  first.number[kCheck5] = 1;

  PanelSnapshot second = bare();
  // Check1 is clear here, so the display word starts with -d and Check2 does give +v. No adapter
  // is selected, so the palette letter H follows the sign directly: "-dH ".
  second.number[kOption4] = second.number[kOption12] = second.number[kOption8] = -1;
  second.number[kCheck2] = 1;
  second.number[kHScroll1] = 5;
  second.number[kCheck3] = second.number[kCheck7] = 1;
  second.number[kCheck8] = 1;
  second.text[kText4] = "  10";
  second.text[kText5] = "50";

  struct Case {
    PanelSnapshot s;
    std::string line;
    std::size_t length;
  } cases[] = {
      {first, "kormax -iSCENE.KMX -oSCENE.tga +d03 +ft +w320 +h200 +q9  +a  +s0  +e200  ", 73},
      {second, "kormax -iSCENE.KMX -oSCENE -dH +fr +w640 +h480 +v +q5  +p  +b30  +s10  +e50 ", 76},
      {design(), "kormax -iSCENE.KMX -oSCENE.tga +d3 +ft +w80 +h60 +q0  +x  +a  +b30  +s0  +e60  ",
       79},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(render_command_line(kUtf8, c.s), c.line);
    // This measures the expected text, not the output: it catches a blank lost from the literal,
    // which is hard to see among the double blanks.
    EXPECT_EQ(c.line.size(), c.length);
  }
}

TEST(RenderCommandLine, EverySizeWithItsEndLine) {
  // The height of the size doubles as the end line, so 640 by 480 ends in +e480. With no size the
  // +w and +h pieces vanish and +e stands without a number, followed by one blank instead of two.
  struct Case {
    const char* option;
    const char* line;
  } cases[] = {
      {"Option5", "kormax -iSCENE.KMX -oSCENE -d+w80 +h60 +q0  +s0  +e60  "},
      {"Option6", "kormax -iSCENE.KMX -oSCENE -d+w160 +h120 +q0  +s0  +e120  "},
      {"Option7", "kormax -iSCENE.KMX -oSCENE -d+w320 +h200 +q0  +s0  +e200  "},
      {"Option8", "kormax -iSCENE.KMX -oSCENE -d+w640 +h480 +q0  +s0  +e480  "},
      {"Option13", "kormax -iSCENE.KMX -oSCENE -d+w800 +h600 +q0  +s0  +e600  "},
      {"Option9", "kormax -iSCENE.KMX -oSCENE -d+w1024 +h768 +q0  +s0  +e768  "},
      {nullptr, "kormax -iSCENE.KMX -oSCENE -d+q0  +s0  +e "},  // no size selected
  };
  for (const Case& c : cases) {
    PanelSnapshot s = bare();
    if (c.option) s.number[field_of(c.option)] = -1;
    EXPECT_EQ(render_command_line(kUtf8, s), c.line) << (c.option ? c.option : "none");
  }
}

TEST(RenderCommandLine, FirstSelectedButtonInTableOrderDecides) {
  PanelSnapshot s = bare();
  s.number[kOption9] = s.number[kOption13] = -1;  // Option13 comes before Option9
  // Two buttons of one group can't both be selected on a form, but a snapshot can hold that.
  // Option1 wins over Option4 and gives -d0; Option11 wins over Option12 and gives +fd, which adds
  // no extension to the output name.
  s.number[kOption4] = s.number[kOption1] = -1;
  s.number[kOption12] = s.number[kOption11] = -1;
  EXPECT_EQ(render_command_line(kUtf8, s),
            "kormax -iSCENE.KMX -oSCENE -d0 +fd +w800 +h600 +q0  +s0  +e600  ");
}

TEST(RenderCommandLine, VerboseOnlyWithoutDisplayTracing) {
  // The pair 1,1 is the one that matters: +v needs Check2 at exactly 1 and Check1 at anything but
  // 1, so a greyed Check1 lets it through.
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
    s.number[kCheck1] = c.check1;
    s.number[kCheck2] = c.check2;
    EXPECT_EQ(render_command_line(kUtf8, s), c.line) << c.check1 << "," << c.check2;
  }
}

TEST(RenderCommandLine, DisplayWord) {
  // The word is a sign, then the adapter code, then the palette character. The blank belongs to
  // the palette piece: row 5 without a palette runs straight into the next option as "+d5+ft",
  // while row 18 with Option3 gives "+dOG +ft".
  struct Case {
    int list_index;
    const char* palette;
    const char* line;
  } cases[] = {
      {-1, nullptr, "kormax -iSCENE.KMX -oSCENE.tga +d+ft +q0  +s0  +e "},
      {-1, "Option2", "kormax -iSCENE.KMX -oSCENE.tga +d3 +ft +q0  +s0  +e "},
      {18, "Option3", "kormax -iSCENE.KMX -oSCENE.tga +dOG +ft +q0  +s0  +e "},
      {5, nullptr, "kormax -iSCENE.KMX -oSCENE.tga +d5+ft +q0  +s0  +e "},
      {0, "Option1", "kormax -iSCENE.KMX -oSCENE.tga +d00 +ft +q0  +s0  +e "},
      {20, "Option4", "kormax -iSCENE.KMX -oSCENE.tga +dQH +ft +q0  +s0  +e "},
  };
  for (const Case& c : cases) {
    PanelSnapshot s = bare();
    s.number[kCheck1] = 1;
    s.number[kOption10] = -1;
    s.number[kList1] = c.list_index;
    if (c.palette) s.number[field_of(c.palette)] = -1;
    EXPECT_EQ(render_command_line(kUtf8, s), c.line) << c.list_index;
  }
}

TEST(RenderCommandLine, EveryAdapterRowGivesItsCode) {
  // The display adapter table: a row's position is List1's list index.
  const char kCodes[] = "0123456789ABCDEFGHOPQ";
  // The codes aren't a plain count in letters: after H at row 17 come O, P and Q for rows 18 to
  // 20. A row inserted or moved in the list would shift the code of those after it.
  for (int index = 0; index < 21; ++index) {
    PanelSnapshot s = bare();
    s.number[kList1] = index;
    EXPECT_EQ(render_command_line(kUtf8, s),
              std::string("kormax -iSCENE.KMX -oSCENE -d") + kCodes[index] + "+q0  +s0  +e ")
        << index;
  }
}

TEST(RenderCommandLine, GreyedBoxesCountAsClear) {
  PanelSnapshot s = design();
  for (Field f : {kCheck1, kCheck2, kCheck3, kCheck4, kCheck5, kCheck6, kCheck7, kCheck8})
    s.number[f] = 2;
  // With Check8 greyed these two texts must not reach the line: the start stays 0 and the end
  // comes from the 80 by 60 size, so the line has +s0 and +e60, not 7 and 9.
  s.text[kText4] = "7";
  s.text[kText5] = "9";
  EXPECT_EQ(render_command_line(kUtf8, s),
            "kormax -iSCENE.KMX -oSCENE.tga -d3 +ft +w80 +h60 +q0  +s0  +e60  ");
}

TEST(RenderCommandLine, AllTraceSwitches) {
  PanelSnapshot s = bare();
  // The switches come out in the order of the boxes: +p, +x, +a, +c and +b30 for Check3 to Check7.
  for (Field f : {kCheck3, kCheck4, kCheck5, kCheck6, kCheck7}) s.number[f] = 1;
  EXPECT_EQ(render_command_line(kUtf8, s),
            "kormax -iSCENE.KMX -oSCENE -d+q0  +p  +x  +a  +c  +b30  +s0  +e ");
}

TEST(RenderCommandLine, StartAndEndLines) {
  // The text goes in as typed, not as a number, so an empty box gives a bare +s or +e and not a 0.
  // The end piece adds one blank of its own: "50 " becomes "+e50" and two blanks, "50" would leave
  // one.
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
    s.number[kOption7] = -1;  // the size's end line is not used when Check8 is on
    s.number[kCheck8] = 1;
    s.text[kText4] = c.text4;
    s.text[kText5] = c.text5;
    EXPECT_EQ(render_command_line(kUtf8, s),
              std::string("kormax -iSCENE.KMX -oSCENE -d+w320 +h200 ") + c.tail);
  }
}

TEST(RenderCommandLine, InputAndOutputNames) {
  // The last four characters go whatever they are, with no look for a dot: "A.KM" leaves nothing
  // and the output is just ".tga". The input option keeps the whole name, leading blanks included.
  struct Case {
    const char* text3;
    Field format;
    const char* start;
  } cases[] = {
      {"A.KM", kOption10, "kormax -iA.KM -o.tga +d+ft "},
      {"A.KM", kOption11, "kormax -iA.KM -o +d+fd "},
      {"SCENE.KMX", kOption12, "kormax -iSCENE.KMX -oSCENE +d+fr "},
      {"  SCENE.KMX", kOption10, "kormax -i  SCENE.KMX -o  SCENE.tga +d+ft "},
      {"    ", kOption10, "kormax -i     -o.tga +d+ft "},  // blanks only are not empty
  };
  for (const Case& c : cases) {
    PanelSnapshot s = bare();
    s.text[kText3] = c.text3;
    s.number[kCheck1] = 1;
    s.number[c.format] = -1;
    EXPECT_EQ(render_command_line(kUtf8, s), std::string(c.start) + "+q0  +s0  +e ") << c.text3;
  }
}

// Text3 is counted in characters as the screen shows them: the output name
// takes away four of them and never splits a sequence.
TEST(RenderCommandLine, SceneNamesCountCharacters) {
  struct Case {
    bool utf8;
    const char* text3;
    const char* output;  // the output option, or nullptr for "Illegal function call"
  } cases[] = {
      {true, "X\u00e9abc", "-oX.tga "},
      {true, "SC\u00c8NE.KMX", "-oSC\u00c8NE.tga "},
      {true, "\u00e9\u00e9\u00e9\u00e9", "-o.tga "},
      {true, "\U0001F600.kmx", "-o\U0001F600.tga "},  // four bytes, one character
      {true, "scene.km\u20ac", "-oscene.tga "},
      {true, "\xc3\xc3\xc3\xc3", "-o.tga "},  // bytes that are no sequence count one each
      {true, "ab\xe2\x82", "-o.tga "},        // a cut sequence: two characters
      {true, "A", nullptr},
      {true, "AB", nullptr},
      {true, "A.K", nullptr},
      {true, "   ", nullptr},
      {true, "\u00e9\u00e9", nullptr},
      {true, "\u00e9\u00e9\u00e9", nullptr},
      {true, "\U0001F600\U0001F600", nullptr},
      // Every byte is a character outside a UTF-8 locale.
      {false, "\u00e9\u00e9", "-o.tga "},
      {false, "X\u00e9abc", "-oX\xc3.tga "},
      {false, "ABC", nullptr},
  };
  for (const Case& c : cases) {
    const cells::TextLocale locale = c.utf8 ? kUtf8 : c_locale();
    PanelSnapshot s = design();
    s.text[kText3] = c.text3;
    const std::string expected = std::string("kormax -i") + c.text3 + " " +
                                 (c.output ? c.output : "") +
                                 "+d3 +ft +w80 +h60 +q0  +x  +a  +b30  +s0  +e60  ";
    try {
      EXPECT_EQ(render_command_line(locale, s), expected) << c.text3 << " utf8 " << c.utf8;
      // Reached only when nothing was thrown, so it fails a case that should have raised the
      // error. For such a case the expected text built above has no output option and serves only
      // as filler.
      EXPECT_NE(c.output, nullptr) << "no error for " << c.text3 << " utf8 " << c.utf8;
    } catch (const forms::RuntimeError& e) {
      EXPECT_EQ(c.output, nullptr) << c.text3 << " utf8 " << c.utf8;
      EXPECT_STREQ(e.what(), "Illegal function call");
    }
  }
}

TEST(RenderCommandLine, NulByteInATextIsIllegal) {
  // Text4 and Text5 come back from the settings file byte for byte.
  PanelSnapshot s = design();
  // Without Check8 the start and end texts stay out of the line, and a NUL byte in them would
  // raise nothing.
  s.number[kCheck8] = 1;
  for (std::string* text : {&s.text[kText3], &s.text[kText4], &s.text[kText5]}) {
    // Each text is put back after its turn, so just one holds a NUL byte at a time and an error
    // can't come from an earlier one.
    const std::string kept = *text;
    *text = std::string("10\0; x", 6) + ".KMX";
    try {
      render_command_line(kUtf8, s);
      ADD_FAILURE() << "no error for a NUL byte";
    } catch (const forms::RuntimeError& e) {
      EXPECT_STREQ(e.what(), "Illegal function call");
    }
    *text = kept;
  }
  // With the three texts restored the same snapshot renders, which shows that the NUL bytes alone
  // caused the errors.
  EXPECT_NO_THROW(render_command_line(kUtf8, s));
}

// A Text3 of n characters gives a design line of 61 + 2n characters, one more
// with an adapter selected.
PanelSnapshot with_scene(const std::string& text3, int list_index = -1) {
  PanelSnapshot s = design();
  s.text[kText3] = text3;
  s.number[kList1] = list_index;
  return s;
}

std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(GoVerdict, LaunchesUpTo124CharactersAndRefusesPastThem) {
  const std::string e = "\u00e9";  // two bytes, one character
  // 27 letters and ".KMX" are 31 characters: 61 + 62 + 1 for the adapter is 124, the longest line
  // that launches. With e acute the name stands in the line twice, so bytes add 2 * 27 = 54 and
  // the same line counts 178 outside UTF-8.
  struct Case {
    PanelSnapshot s;
    bool utf8;
    std::size_t chars;   // of the line
    const char* detail;  // empty: GO launches
  } cases[] = {
      {with_scene(repeated("S", 27) + ".KMX", 0), true, 124, ""},
      {with_scene(repeated(e, 27) + ".KMX", 0), true, 124, ""},  // 178 bytes
      {with_scene(repeated(e, 28) + ".KMX"), true, 125,
       "The command line has 125 characters, 1 over the limit of 124."},
      {with_scene(repeated("S", 60)), true, 181,
       "The command line has 181 characters, 57 over the limit of 124."},
      // The 124 characters above are 178 bytes outside a UTF-8 locale.
      {with_scene(repeated(e, 27) + ".KMX", 0), false, 178,
       "The command line has 178 characters, 54 over the limit of 124."},
  };
  for (const Case& c : cases) {
    const cells::TextLocale locale = c.utf8 ? kUtf8 : c_locale();
    const GoVerdict v = go_verdict(locale, c.s);
    EXPECT_EQ(cells::char_count(locale, v.line), c.chars) << c.s.text[kText3];
    EXPECT_EQ(v.detail, c.detail) << c.s.text[kText3];
    // An empty detail stands for a launch, and then message and title must be empty too; a refusal
    // fills all three.
    EXPECT_EQ(v.launches(), std::string(c.detail).empty());
    EXPECT_EQ(v.message, v.launches() ? "" : "Illegal function call");
    EXPECT_EQ(v.title, v.launches() ? "" : "ERROR");
  }
}

TEST(GoVerdict, RefusalsInTheOrderGoChecks) {
  PanelSnapshot nul_start = design();
  nul_start.number[kCheck8] = 1;
  // The length is given because a std::string made from the bare literal would stop at the NUL
  // byte and hold only "1".
  nul_start.text[kText4] = std::string("1\0", 2);
  PanelSnapshot nul_unused = nul_start;  // Text4 stays out of the line without Check8
  nul_unused.number[kCheck8] = 0;
  // Two reasons to refuse at once: no file name, and 200 digits that push the line past the limit.
  // The warning about the empty box must win, so that check has to come before the one on length.
  PanelSnapshot empty_and_long = with_scene("");
  empty_and_long.number[kCheck8] = 1;
  empty_and_long.text[kText5] = repeated("9", 200);
  struct Case {
    PanelSnapshot s;
    const char *message, *title, *detail;
  } cases[] = {
      {empty_and_long, "Input File not selected!", "WARNING",
       "The File: box is empty: pick a scene in the file list or type its name."},
      {with_scene(" "), "Illegal function call", "ERROR",
       "The file name has 1 character; taking away the last four for the output name needs at "
       "least four."},
      {with_scene("\u00e9\u00e9\u00e9"), "Illegal function call", "ERROR",
       "The file name has 3 characters; taking away the last four for the output name needs at "
       "least four."},
      {with_scene(std::string("A\0.KMX", 6)), "Illegal function call", "ERROR",
       "Text3 holds a NUL byte, which no command line can carry."},
      {nul_start, "Illegal function call", "ERROR",
       "Text4 holds a NUL byte, which no command line can carry."},
      {nul_unused, "", "", ""},
  };
  for (const Case& c : cases) {
    const GoVerdict v = go_verdict(kUtf8, c.s);
    EXPECT_EQ(v.message, c.message) << c.detail;
    EXPECT_EQ(v.title, c.title) << c.detail;
    EXPECT_EQ(v.detail, c.detail);
  }
  // The NUL byte in the unused Text4 leaves no trace: this is the plain design line.
  EXPECT_EQ(go_verdict(kUtf8, nul_unused).line,
            "kormax -iSCENE.KMX -oSCENE.tga +d3 +ft +w80 +h60 +q0  +x  +a  +b30  +s0  +e60  ");
}

TEST(RenderCommandLine, LengthAroundTheLimit) {
  // The name has 32 characters, so the design line would be 61 + 64 = 125. Check8 saves one,
  // because a typed end line is followed by one blank where the size's end line has two. That
  // makes 124, and the third digit of "600" brings it back to 125.
  PanelSnapshot s = design();
  s.text[kText3] = R"(C:\KORMAX\SAMPLES\CHESSBOARD.KMX)";
  s.number[kCheck8] = 1;
  s.text[kText4] = "1";
  s.text[kText5] = "60";
  std::string at_limit = render_command_line(kUtf8, s);
  EXPECT_EQ(at_limit,
            R"(kormax -iC:\KORMAX\SAMPLES\CHESSBOARD.KMX -oC:\KORMAX\SAMPLES\CHESSBOARD.tga )"
            "+d3 +ft +w80 +h60 +q0  +x  +a  +b30  +s1  +e60 ");
  EXPECT_EQ(at_limit.size(), 124u);
  EXPECT_TRUE(go_verdict(kUtf8, s).launches());

  s.text[kText5] = "600";
  EXPECT_EQ(render_command_line(kUtf8, s).size(), 125u);
  EXPECT_FALSE(go_verdict(kUtf8, s).launches());
}

}  // namespace
