#include "forms/term/frame_writer.h"

#include <gtest/gtest.h>

#include "utf8_locale.h"

namespace forms {
namespace {

// An xterm-like terminal: DOS colour n is ANSI colour {0,4,2,6,1,5,3,7}[n & 7], bright from 8.
FrameCaps xterm_caps() {
  static const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  FrameCaps caps;
  caps.rep = caps.ech = caps.bce = true;
  caps.smacs = "\x1b(0";
  caps.rmacs = "\x1b(B";
  for (int c = 0; c < 16; ++c) {
    const int a = kAnsi[c & 7];
    caps.fg[c] = std::to_string(c < 8 ? 30 + a : 90 + a);
    caps.bg[c] = std::to_string(c < 8 ? 40 + a : 100 + a);
  }
  return caps;
}

// The widths a UTF-8 locale gives: the ideographs two cells, the combining
// acute accent none.
constexpr char32_t kNichi = 0x65E5, kHon = 0x672C, kAcute = 0x301;

GlyphBytes glyph(char32_t ch) {
  if (ch == glyph::kHorizontal) return {"q", true, utf8(ch)};
  if (ch == glyph::kVertical) return {"x", true, utf8(ch)};
  if (ch == kNichi || ch == kHon) return {utf8(ch), false, {}, 2};
  if (ch == kAcute) return {utf8(ch), false, {}, 0};
  return {utf8(ch), false, {}};
}

class FrameWriterTest : public ::testing::Test {
 protected:
  FrameWriterTest() : writer(xterm_caps(), glyph) {
    screen.clear(kGrey);
    writer.frame(screen, 0, 0);
  }
  Utf8Locale locale;
  static constexpr uint8_t kGrey = attr(7, 0);
  Screen screen;
  FrameWriter writer;
};

TEST_F(FrameWriterTest, FirstFrameClearsInTheCommonColoursAndDrawsOnlyTheRest) {
  FrameWriter fresh(xterm_caps(), glyph);
  screen.text(3, 10, std::string_view("Hi"), attr(1, 15));
  EXPECT_EQ(fresh.frame(screen, 3, 12), "\x1b[0;30;47m\x1b[H\x1b[2J\x1b[4;11H\x1b[97;44mHi");
  fresh.invalidate();
  EXPECT_EQ(fresh.frame(screen, 3, 12).rfind("\x1b[0;30;47m\x1b[H\x1b[2J", 0), 0u);
}

TEST_F(FrameWriterTest, AnUnchangedScreenCostsOnlyTheCursorMove) {
  EXPECT_EQ(writer.frame(screen, 0, 0), "");
  EXPECT_EQ(writer.frame(screen, 7, 0), "\x1b[8H");
  EXPECT_EQ(writer.frame(screen, 7, 5), "\x1b[6G");
}

TEST_F(FrameWriterTest, ATypedLetterIsOneByteWhenTheColoursAndCursorAreThere) {
  writer.frame(screen, 5, 10);
  screen.put(5, 10, U'x', kGrey);
  EXPECT_EQ(writer.frame(screen, 5, 11), "x");
  screen.put(5, 11, U'y', attr(7, 4));  // only the foreground differs
  EXPECT_EQ(writer.frame(screen, 5, 12), "\x1b[31my");
}

TEST_F(FrameWriterTest, RunsRepeatButNeverEndOneShortOfTheLastColumn) {
  screen.text(2, 0, std::u32string(20, U'='), kGrey);
  EXPECT_EQ(writer.frame(screen, 0, 0), "\x1b[3H=\x1b[19b\x1b[H");
  screen.text(4, 70, std::u32string(9, U'='), kGrey);  // columns 70-78
  EXPECT_EQ(writer.frame(screen, 0, 0), "\x1b[5;71H=\x1b[7b=\x1b[H");
}

TEST_F(FrameWriterTest, LineCharactersUseTheLineSetAndLeaveIt) {
  screen.put(1, 1, glyph::kVertical, kGrey);
  screen.text(1, 2, std::u32string(3, glyph::kHorizontal), kGrey);
  EXPECT_EQ(writer.frame(screen, 0, 0), "\x1b[2;2H\x1b(0xqqq\x1b(B\x1b[H");
  // A lone one is cheaper as UTF-8 than going into the set and out again.
  screen.put(3, 1, glyph::kVertical, kGrey);
  EXPECT_EQ(writer.frame(screen, 0, 0), "\x1b[4;2H\u2502\x1b[H");
}

TEST_F(FrameWriterTest, BlanksBecomeErasesWhereThatIsShorter) {
  screen.text(6, 0, std::string_view("abcdefghijklmnopqrstuvwxyz"), kGrey);
  screen.put(6, 40, U'!', kGrey);
  writer.frame(screen, 0, 0);
  screen.fill(6, 0, 1, 26, U' ', kGrey);
  EXPECT_EQ(writer.frame(screen, 0, 0), "\x1b[7H\x1b[26X\x1b[H");
  screen.fill(9, 50, 1, 30, U' ', attr(1, 7));  // to the end of the row
  EXPECT_EQ(writer.frame(screen, 0, 0), "\x1b[10;51H\x1b[37;44m\x1b[K\x1b[H");
  screen.put(9, 60, U' ', kGrey);  // a single blank in another colour
  EXPECT_EQ(writer.frame(screen, 0, 0), "\x1b[10;61H\x1b[30;47m \x1b[H");
}

TEST_F(FrameWriterTest, AWideCharacterGoesOutWholeAndTheCursorSkipsBothCells) {
  screen.text(2, 10, std::u32string{kNichi, kHon, U'x'}, kGrey);
  EXPECT_EQ(writer.frame(screen, 2, 15), "\x1b[3;11H\u65e5\u672cx");
  // A new left half rewrites the character; its right half is never sent alone.
  screen.text(2, 12, std::u32string{kNichi}, kGrey);
  EXPECT_EQ(writer.frame(screen, 2, 15), "\b\b\b\u65e5x");  // x again is cheaper than a move
  // A letter over the right half: the left half goes blank on the terminal too.
  screen.put(2, 11, U'y', kGrey);
  EXPECT_EQ(writer.frame(screen, 2, 15), "\x1b[5D y\x1b[3C");
  // In the last two columns the cursor waits for a wrap: no relative move
  // but a carriage return counts on its column.
  screen.text(5, 78, std::u32string{kHon}, kGrey);
  EXPECT_EQ(writer.frame(screen, 5, 0), "\x1b[6;79H\u672c\r");
}

TEST_F(FrameWriterTest, MarksGoRightAfterTheirCharacter) {
  screen.text(4, 0, std::u32string{U'e', kAcute, U'!'}, kGrey);
  EXPECT_EQ(writer.frame(screen, 4, 2), "\x1b[5He\u0301!");
  // A mark added to a character already shown sends the character again.
  screen.text(4, 1, std::u32string{U'!', kAcute}, kGrey);
  EXPECT_EQ(writer.frame(screen, 4, 2), "\b!\u0301");
  // A run of marked letters is not a repeat: the terminal would drop the marks.
  screen.text(6, 0, std::u32string{U'a', kAcute, U'a', kAcute, U'a', kAcute, U'a', kAcute}, kGrey);
  EXPECT_EQ(writer.frame(screen, 6, 4), "\x1b[7Ha\u0301a\u0301a\u0301a\u0301");
}

TEST_F(FrameWriterTest, OnALargerTerminalNothingPaintsPastTheScreen) {
  FrameWriter wide(xterm_caps(), glyph);
  wide.set_terminal_size(30, 100);
  const std::string first = wide.frame(screen, 0, 0);
  EXPECT_EQ(first.rfind("\x1b[m\x1b[H\x1b[2J", 0), 0u) << first;  // the terminal's own colours
  EXPECT_EQ(first.find("\x1b[K"), std::string::npos)
      << first;  // every row drawn, none erased to its end
  EXPECT_NE(first.find("\x1b[80X"), std::string::npos) << first;
}

TEST_F(FrameWriterTest, RowsUnderTheScreenAreDrawnWhenTheyComeAndErasedWhenTheyGo) {
  FrameWriter tall(xterm_caps(), glyph);
  tall.set_terminal_size(30, 100);
  tall.frame(screen, 0, 0);
  screen.set_rows(27);
  screen.fill(25, 0, 2, kScreenCols, U' ', kGrey);
  screen.text(25, 0, std::string_view("Command line"), kGrey);
  const std::string grown = tall.frame(screen, 0, 0);
  EXPECT_EQ(grown, "\x1b[26HCommand line\x1b[68X\r\n\x1b[80X\x1b[H") << grown;
  EXPECT_EQ(tall.frame(screen, 0, 0), "");
  // Gone again: the rows go back to the terminal's own blank.
  screen.set_rows(kScreenRows);
  EXPECT_EQ(tall.frame(screen, 0, 0), "\x1b[26H\x1b[m\x1b[J\x1b[H");
  EXPECT_EQ(tall.frame(screen, 0, 0), "");
  // A terminal exactly as tall as the screen is cleared in the screen's colours.
  FrameWriter exact(xterm_caps(), glyph);
  exact.set_terminal_size(27, 80);
  EXPECT_EQ(exact.frame(screen, 0, 0).rfind("\x1b[m\x1b[H\x1b[2J", 0), 0u);
  screen.set_rows(27);
  exact.invalidate();
  EXPECT_EQ(exact.frame(screen, 0, 0).rfind("\x1b[0;30;47m\x1b[H\x1b[2J", 0), 0u);
}

}  // namespace
}  // namespace forms
