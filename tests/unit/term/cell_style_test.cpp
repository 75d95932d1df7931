// How a cell goes out where ncurses draws: its colours as ANSI numbers them,
// with the eight-colour and monochrome fallbacks, and what it is shown as.
#include "term/cell_style.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/unit/utf8_locale.h"

namespace term {

using cells::Cell;
using cells::Screen;
using cells::TextLocale;
namespace glyph = cells::glyph;
namespace {

// The attribute's high four bits are the background and the low four the foreground, in DOS order,
// where blue is 1 and red 4; ANSI swaps these. So 0x1E, colour 14 on 1, becomes 11 on 4. With
// eight colours a bright foreground turns into its dark one plus bold, 3 here, and a bright
// background only loses its brightness. Without colours both numbers are -1, bold marks a bright
// foreground and reverse marks certain dark backgrounds: black, blue, red, magenta, brown and dark
// grey.
TEST(CellStyle, ColoursOfTheScreenAsTheTerminalNumbersThem) {
  struct Case {
    uint8_t attr;
    CellColours sixteen, eight, mono;
  };
  // {fg, bg, bold, reverse}
  const Case cases[] = {
      // yellow on blue
      {0x1E, {11, 4, false, false}, {3, 4, true, false}, {-1, -1, true, true}},
      // black on light grey
      {0x70, {0, 7, false, false}, {0, 7, false, false}, {-1, -1, false, false}},
      // white on red
      {0x4F, {15, 1, false, false}, {7, 1, true, false}, {-1, -1, true, true}},
      // cyan on light red: a bright background is the dark one on eight colours
      {0xC3, {6, 9, false, false}, {6, 1, false, false}, {-1, -1, false, false}},
      // light green on dark grey
      {0x8A, {10, 8, false, false}, {2, 0, true, false}, {-1, -1, true, true}},
      // magenta on green
      {0x25, {5, 2, false, false}, {5, 2, false, false}, {-1, -1, false, false}},
      // light grey on brown, on cyan, on magenta, on black
      {0x67, {7, 3, false, false}, {7, 3, false, false}, {-1, -1, false, true}},
      {0x37, {7, 6, false, false}, {7, 6, false, false}, {-1, -1, false, false}},
      {0x57, {7, 5, false, false}, {7, 5, false, false}, {-1, -1, false, true}},
      {0x07, {7, 0, false, false}, {7, 0, false, false}, {-1, -1, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attr);
    EXPECT_EQ(cell_colours(c.attr, ColourMode::Sixteen), c.sixteen);
    EXPECT_EQ(cell_colours(c.attr, ColourMode::Eight), c.eight);
    EXPECT_EQ(cell_colours(c.attr, ColourMode::Mono), c.mono);
  }
}

// Sixteen colours tell every attribute apart.
TEST(CellStyle, SixteenColoursKeepEveryAttributeApart) {
  // Collects the foreground and background pairs; 256 different ones mean that no two attributes
  // look alike. Bold and reverse must stay off, since the pair alone has to carry the difference.
  std::set<std::pair<int, int>> seen;
  for (int a = 0; a < 256; ++a) {
    const CellColours c = cell_colours(static_cast<uint8_t>(a), ColourMode::Sixteen);
    EXPECT_FALSE(c.bold || c.reverse);
    seen.insert({c.fg, c.bg});
  }
  EXPECT_EQ(seen.size(), 256u);
}

// A mode needs enough colours and a pair for each combination: 16 colours with 256 pairs, or 8
// with 64. When either falls short the next lower mode is tried, so 16 colours with 255 pairs give
// Eight, and 8 with 63 give Mono. A terminal with more to offer does not raise the mode above the
// one wanted.
TEST(CellStyle, ColoursNcursesCanGive) {
  struct Case {
    ColourMode wanted;
    bool has_colors;
    int colors, pairs;
    ColourMode got;
  };
  const Case cases[] = {
      {ColourMode::Sixteen, true, 256, 65536, ColourMode::Sixteen},
      {ColourMode::Sixteen, true, 16, 256, ColourMode::Sixteen},
      {ColourMode::Sixteen, true, 16, 255, ColourMode::Eight},
      {ColourMode::Sixteen, true, 8, 64, ColourMode::Eight},
      {ColourMode::Sixteen, true, 8, 63, ColourMode::Mono},
      {ColourMode::Sixteen, true, 7, 256, ColourMode::Mono},
      {ColourMode::Sixteen, false, 256, 65536, ColourMode::Mono},
      {ColourMode::Eight, true, 256, 65536, ColourMode::Eight},
      {ColourMode::Mono, true, 256, 65536, ColourMode::Mono},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.colors) + " colours, " + std::to_string(c.pairs) + " pairs");
    EXPECT_EQ(usable_colours(c.wanted, c.has_colors, c.colors, c.pairs), c.got);
  }
}

// Pairs are numbered from 1 as combinations are first asked for. When the table has exactly as
// many pairs as there are combinations, 256 or 64, pair 0 has to serve as one of them, and it
// stands for grey on black. One pair more, or the writer flag, and it is left out of this.
TEST(CellStyle, ColourPairsInTheOrderAskedFor) {
  struct Case {
    ColourMode mode;
    int pairs;
    bool writer, grey_on_black;
  };
  const Case cases[] = {
      {ColourMode::Sixteen, 256, false, true},    {ColourMode::Sixteen, 257, false, false},
      {ColourMode::Sixteen, 65536, false, false}, {ColourMode::Sixteen, 256, true, false},
      {ColourMode::Eight, 64, false, true},       {ColourMode::Eight, 65, false, false},
      {ColourMode::Mono, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pairs) + " pairs");
    EXPECT_EQ(ColourPairs(c.mode, c.pairs, c.writer).grey_on_black(), c.grey_on_black);
  }

  // Starts as true so that the first EXPECT_FALSE proves that get() sets the flag even when it
  // hands out nothing new.
  bool fresh = true;
  ColourPairs grey(ColourMode::Sixteen, 256, false);
  EXPECT_EQ(grey.get(7, 0, &fresh), 0);
  EXPECT_FALSE(fresh);
  EXPECT_EQ(grey.get(15, 4, &fresh), 1);
  EXPECT_TRUE(fresh);
  EXPECT_EQ(grey.get(15, 4, &fresh), 1);
  EXPECT_FALSE(fresh);
  // The same two colours the other way round are a different combination and need a pair of their
  // own.
  EXPECT_EQ(grey.get(4, 15, &fresh), 2);
  EXPECT_TRUE(fresh);

  // With pairs to spare, grey on black gets a number like the rest, and pair 0 is not handed out
  // for it.
  ColourPairs own(ColourMode::Sixteen, 65536, false);
  EXPECT_EQ(own.get(7, 0, &fresh), 1);
  EXPECT_TRUE(fresh);

  // Three pairs: 0 and two to hand out; then every new one is pair 0.
  ColourPairs few(ColourMode::Eight, 3, false);
  EXPECT_EQ(few.get(1, 2, &fresh), 1);
  EXPECT_EQ(few.get(2, 1, &fresh), 2);
  EXPECT_EQ(few.get(3, 4, &fresh), 0);
  EXPECT_FALSE(fresh);
  EXPECT_EQ(few.get(7, 7, &fresh), 0);
  // A full table still finds the combinations it gave out earlier; only new ones fall back to pair
  // 0, and they are not reported as fresh.
  EXPECT_EQ(few.get(2, 1, &fresh), 2);
  EXPECT_FALSE(fresh);
}

TEST(CellStyle, WhatACellIsShownAs) {
  Utf8Locale locale;
  // Maps each listed letter to itself, which stands for a terminal with a line set; the bare
  // profile has no entries. The pairing of profile and utf8 in a case therefore decides which way
  // of drawing is open.
  Profile with_lines;
  for (char letter : {'q', 'x', 'l', 'k', 'm', 'j', 'a', '0', '~'})
    with_lines.acs[static_cast<unsigned char>(letter)] = letter;
  const Profile bare;
  using Kind = CellText::Kind;
  struct Case {
    const char* what;
    const Profile& profile;
    bool utf8;
    char32_t ch;
    // Up to two combining marks, with 0 for an unused slot.
    std::array<char32_t, 2> mark;
    // Whether the character may take two cells. Without that room a wide character becomes a
    // question mark.
    bool wide;
    Kind kind;
    char acs;
    std::u32string text;
  };
  // A line character is a WideLine, with its letter in acs and no text, if UTF-8 or the line set
  // can draw it. Blocks go out as text in UTF-8 even where a line set exists, use the set only
  // outside UTF-8, and end as ASCII when neither is there. A mark slot holding an ordinary letter
  // is skipped without losing the mark after it.
  const Case cases[] = {
      {"a line in UTF-8", bare, true, 0x2500, {}, false, Kind::WideLine, 'q', U""},
      {"a line from the line set", with_lines, false, 0x2502, {}, false, Kind::WideLine, 'x', U""},
      {"a line in ASCII", bare, false, 0x250C, {}, false, Kind::Text, 0, U"+"},
      {"shade in ASCII", bare, false, 0x2592, {}, false, Kind::Text, 0, U"#"},
      {"a block in UTF-8", with_lines, true, 0x2588, {}, false, Kind::Text, 0, U"\u2588"},
      {"a block from the line set", with_lines, false, 0x2588, {}, false, Kind::LineSet, '0', U""},
      {"a block in ASCII", bare, false, 0x2588, {}, false, Kind::Text, 0, U"#"},
      {"an arrow in ASCII", bare, false, 0x25BA, {}, false, Kind::Text, 0, U">"},
      {"the stand-in from the line set",
       with_lines,
       false,
       0xB7,
       {},
       false,
       Kind::LineSet,
       '~',
       U""},
      {"a letter", bare, false, U'A', {}, false, Kind::Text, 0, U"A"},
      {"a letter and its marks",
       bare,
       true,
       U'e',
       {0x301, 0x323},
       false,
       Kind::Text,
       0,
       U"e\u0301\u0323"},
      {"a mark that is no mark", bare, true, U'e', {U'x', 0x301}, false, Kind::Text, 0, U"e\u0301"},
      {"marks outside UTF-8", bare, false, U'e', {0x301, 0}, false, Kind::Text, 0, U"e"},
      {"a wide character", bare, true, 0x4E2D, {}, true, Kind::Text, 0, U"\u4E2D"},
      {"a wide character in one cell", bare, true, 0x4E2D, {}, false, Kind::Text, 0, U"?"},
      {"a letter past ASCII outside UTF-8", bare, false, 0xE9, {}, false, Kind::Text, 0, U"?"},
      {"a control", bare, true, 0x1B, {}, false, Kind::Text, 0, U"?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy, because the locale is set for each case and the two profiles are shared between
    // them.
    Profile p = c.profile;
    p.locale = c.utf8 ? TextLocale() : TextLocale::single_byte({});
    Cell cell;
    cell.ch = c.ch;
    cell.mark = c.mark;
    const CellText t = cell_text(p, cell, c.wide);
    EXPECT_EQ(t.kind, c.kind);
    EXPECT_EQ(t.acs, c.acs);
    EXPECT_TRUE(t.text == c.text);
  }
}

// Which cells go out where ncurses draws: the changed ones, a wide character
// whole from its left cell when either half changed.
TEST(CellStyle, TheCellsToWrite) {
  Utf8Locale locale;
  using Writes = std::vector<CellWrite>;
  Screen shown;
  Screen now = shown;
  // The arguments are the new screen, the one shown, whether to write everything, the terminal's
  // rows and the locale. Equal screens give no writes.
  EXPECT_EQ(cells_to_write(now, shown, false, 25, TextLocale()), Writes{});

  now.put(3, 5, U'x', 0x1E);
  // The last cell of the last row, which drops out below when the terminal has only 24 rows.
  now.put(24, 79, U'y', 0x07);
  EXPECT_EQ(cells_to_write(now, shown, false, 25, TextLocale()),
            (Writes{{3, 5, false}, {24, 79, false}}));
  // Rows past the terminal's are left alone.
  EXPECT_EQ(cells_to_write(now, shown, false, 24, TextLocale()), (Writes{{3, 5, false}}));

  now = shown;
  now.text(2, 10, U"\u4E2D", 0x07);
  // The checks that follow depend on the character filling columns 10 and 11, with the tail marker
  // in its right half, so the test stops here if it does not.
  ASSERT_EQ(now.at(2, 11).ch, glyph::kWideTail);
  EXPECT_EQ(cells_to_write(now, shown, false, 25, TextLocale()), (Writes{{2, 10, true}}));
  // Outside UTF-8 it cannot be shown wide: each half goes out as a cell.
  EXPECT_EQ(cells_to_write(now, shown, false, 25, c_locale()),
            (Writes{{2, 10, false}, {2, 11, false}}));
  // Only the right half differs from what is shown.
  Screen left_only;
  // put() sets the left cell alone and leaves column 11 blank, so the two screens agree at column
  // 10 and differ only in the tail. The write must still start at column 10, as the right half
  // cannot be sent by itself.
  left_only.put(2, 10, U'\u4E2D', 0x07);
  EXPECT_EQ(cells_to_write(now, left_only, false, 25, TextLocale()), (Writes{{2, 10, true}}));

  // Everything: each cell once, a wide character as one.
  const Writes all = cells_to_write(now, now, true, 25, TextLocale());
  // 2000 cells less one, because the wide character is a single write for two cells.
  EXPECT_EQ(all.size(), 25u * 80u - 1u);
  // Writes come row by row, so entry 170 is row 2, column 10. The next entry is already column 12,
  // as the tail at column 11 gets none of its own.
  EXPECT_EQ(all[2 * 80 + 10], (CellWrite{2, 10, true}));
  EXPECT_EQ(all[2 * 80 + 11], (CellWrite{2, 12, false}));

  // The smaller of the two heights sets the limit: 30 rows on a terminal of 25 give 2000 writes,
  // and on one of 40 they give 2400.
  Screen tall(30);
  EXPECT_EQ(cells_to_write(tall, tall, true, 25, TextLocale()).size(), 25u * 80u);
  EXPECT_EQ(cells_to_write(tall, tall, true, 40, TextLocale()).size(), 30u * 80u);
}

}  // namespace
}  // namespace term
