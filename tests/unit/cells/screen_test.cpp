// Text into cells the way terminals draw it: wide characters in two cells,
// combining marks over the character before them, stand-ins for what must
// never reach the terminal, and no half of a wide character left alone.
#include "cells/screen.h"

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <string>
#include <vector>

#include "tests/unit/utf8_locale.h"

namespace {

using namespace cells;

const std::u32string kTail(1, glyph::kWideTail);
const std::u32string kStand(1, glyph::kStandIn);
constexpr uint8_t kA = 0x1F;

// Which characters are wide or marks is the locale's.
class ScreenText : public ::testing::Test {
 protected:
  void SetUp() override { screen_.fill(0, 0, 1, kScreenCols, U'.', 0x07); }

  // Each cell as its character followed by its marks.
  std::vector<std::u32string> cells(int col, int n) const {
    std::vector<std::u32string> out;
    for (int c = col; c < col + n; ++c) {
      const Cell& cell = screen_.at(0, c);
      std::u32string one(1, cell.ch);
      for (char32_t m : cell.mark)
        if (m) one += m;
      out.push_back(one);
    }
    return out;
  }

  // No tail without its character before it, no wide character without its
  // tail, both halves in one attribute.
  std::string halves_broken() const {
    for (int c = 0; c < kScreenCols; ++c) {
      const Cell& cell = screen_.at(0, c);
      const bool tail_next = c + 1 < kScreenCols && screen_.at(0, c + 1).ch == glyph::kWideTail;
      if (cell.ch == glyph::kWideTail) {
        if (c == 0 || drawn(screen_.at(0, c - 1).ch).width != 2)
          return "a tail alone at " + std::to_string(c);
        if (screen_.at(0, c - 1).attr != cell.attr) return "halves differ at " + std::to_string(c);
      } else if (drawn(cell.ch).width == 2 && !tail_next) {
        return "a wide character without its tail at " + std::to_string(c);
      }
    }
    return "";
  }

  Utf8Locale locale_;
  Screen screen_;
};

TEST_F(ScreenText, TextBecomesCellsAsTerminalsDrawIt) {
  struct Case {
    const char* what;
    std::string bytes;
    int col, col_end;
    std::vector<std::u32string> expect;  // cells from col - 1 to col_end
    int end;                             // the column text() returns
  } cases[] = {
      {"a wide character takes two cells",
       "a\u4e2d",
       1,
       5,
       {U".", U"a", U"\u4e2d", kTail, U"."},
       4},
      {"a four-byte emoji is wide", "\U0001F600!", 1, 4, {U".", U"\U0001F600", kTail, U"!"}, 4},
      {"a wide character that does not fit whole leaves a blank",
       "ab\u4e2d",
       1,
       4,
       {U".", U"a", U"b", U" "},
       4},
      {"nothing after the clip is touched", "abcdef", 1, 3, {U".", U"a", U"b", U"."}, 3},
      {"marks join the character before them, two at most",
       "e\u0301\u0302\u0303x",
       1,
       3,
       {U".", U"e\u0301\u0302", U"x"},
       3},
      {"a mark joins a wide character", "\u4e2d\u0301", 1, 3, {U".", U"\u4e2d\u0301", kTail}, 3},
      {"a mark that starts the text stands on a blank",
       "\u0301a",
       1,
       3,
       {U".", U" \u0301", U"a"},
       3},
      {"marks after the last character that fits still join it",
       "e\u0301x",
       1,
       2,
       {U".", U"e\u0301", U"."},
       2},
      {"controls, escapes and invalid bytes become one-cell stand-ins",
       "\x1b[\x07\xff\xc3",
       1,
       6,
       {U".", kStand, U"[", kStand, kStand, kStand},
       6},
      {"a C1 control sent as UTF-8 is one stand-in", "\xc2\x9bx", 1, 3, {U".", kStand, U"x"}, 3},
      {"an order override is a stand-in, not a mark",
       "a\u202eb",
       1,
       4,
       {U".", U"a", kStand, U"b"},
       4},
      {"the screen's right edge clips like any other", "\u4e2d", 79, 80, {U".", U" "}, 80},
  };
  for (const Case& c : cases) {
    screen_.fill(0, 0, 1, kScreenCols, U'.', 0x07);
    EXPECT_EQ(screen_.text(0, c.col, c.bytes, kUtf8, kA, c.col_end), c.end) << c.what;
    EXPECT_EQ(cells(c.col - 1, static_cast<int>(c.expect.size())), c.expect) << c.what;
    EXPECT_EQ(halves_broken(), "") << c.what;
    EXPECT_EQ(screen_.at(0, c.col).attr, kA) << c.what;
  }
}

// Characters that show nothing of their own are one-cell stand-ins, as
// controls are: zero-width and format characters (terminals disagree on their
// widths, the bidi controls reorder the row), the Hangul fillers, blank
// letters that the locale makes one or two cells wide, the variation
// selectors (a terminal may draw the character before one as a two-cell
// emoji), the soft hyphen. Their neighbours in the table stay what they are.
TEST_F(ScreenText, InvisibleCharactersAreStandIns) {
  const char32_t stand_ins[] = {
      0x00AD,  0x034F,  0x061C,  0x115F,  0x1160,  0x17B4,  0x17B5,  0x180B,  0x180E,
      0x180F,  0x200B,  0x200C,  0x200D,  0x200E,  0x200F,  0x2028,  0x2029,  0x202A,
      0x202B,  0x202C,  0x202D,  0x202E,  0x2060,  0x2061,  0x2062,  0x2063,  0x2064,
      0x2066,  0x2067,  0x2068,  0x2069,  0x206A,  0x206F,  0x3164,  0xFE00,  0xFE0F,
      0xFEFF,  0xFFA0,  0xFFF9,  0xFFFB,  0x13430, 0x1343F, 0x1BCA0, 0x1BCA3, 0x1D173,
      0x1D17A, 0xE0000, 0xE0001, 0xE0020, 0xE007F, 0xE0100, 0xE01EF, 0xE0FFF};
  for (char32_t c : stand_ins) {
    SCOPED_TRACE(std::to_string(static_cast<unsigned>(c)));
    EXPECT_EQ(drawn(c).ch, glyph::kStandIn);
    EXPECT_EQ(drawn(c).width, 1);
    screen_.fill(0, 0, 1, kScreenCols, U'.', 0x07);
    EXPECT_EQ(screen_.text(0, 1, "a" + utf8(c) + "b", kUtf8, kA), 4);
    EXPECT_EQ(cells(0, 5), (std::vector<std::u32string>{U".", U"a", kStand, U"b", U"."}));
  }
  struct Kept {
    char32_t c;
    int width;
  };
  const Kept kept[] = {
      {0x00AC, 1}, {0x00AE, 1}, {0x0301, 0}, {0x0600, 1}, {0x115E, 2},  {0x1161, 0},
      {0x2010, 1}, {0x2027, 1}, {0x202F, 1}, {0x205F, 1}, {0x2070, 1},  {0x3165, 2},
      {0xFE10, 2}, {0xFF01, 2}, {0xFFA1, 1}, {0xFFFC, 1}, {0x1D172, 1}, {0x1D17B, 0},
  };
  for (const Kept& k : kept) {
    SCOPED_TRACE(std::to_string(static_cast<unsigned>(k.c)));
    EXPECT_EQ(drawn(k.c).ch, k.c);
    EXPECT_EQ(drawn(k.c).width, k.width);
  }
}

TEST_F(ScreenText, WritingOverHalfAWideCharacterBlanksTheOtherHalf) {
  struct Case {
    const char* what;
    std::function<void(Screen&)> write;
    std::vector<std::u32string> expect;  // cells 0-4
  } cases[] = {
      {"a cell over the tail",
       [](Screen& s) { s.put(0, 1, U'x', kA); },
       {U" ", U"x", U"\u6587", kTail, U"."}},
      {"a cell over the character",
       [](Screen& s) { s.put(0, 2, U'x', kA); },
       {U"\u4e2d", kTail, U"x", U" ", U"."}},
      {"a wide character one cell to the right",
       [](Screen& s) { s.text(0, 1, "\u56fd", kUtf8, kA); },
       {U" ", U"\u56fd", kTail, U" ", U"."}},
      {"a fill over one half",
       [](Screen& s) { s.fill(0, 3, 1, 2, U'-', kA); },
       {U"\u4e2d", kTail, U" ", U"-", U"-"}},
      {"a fill that ends on a left half",
       [](Screen& s) { s.fill(0, 0, 1, 3, U'-', kA); },
       {U"-", U"-", U"-", U" ", U"."}},
      {"a box corner over one half",
       [](Screen& s) { s.box(0, 1, 2, 2, kA); },
       {U" ", U"\u250c", U"\u2510", U" ", U"."}},
  };
  for (const Case& c : cases) {
    screen_.fill(0, 0, 1, kScreenCols, U'.', 0x07);
    screen_.text(0, 0, "\u4e2d\u6587", kUtf8, 0x70);
    c.write(screen_);
    EXPECT_EQ(cells(0, 5), c.expect) << c.what;
    EXPECT_EQ(halves_broken(), "") << c.what;
  }
  // The blank keeps the attribute of the half it replaces.
  screen_.text(0, 0, "\u4e2d", kUtf8, 0x70);
  screen_.put(0, 1, U'x', kA);
  EXPECT_EQ(screen_.at(0, 0).attr, 0x70);
}

TEST_F(ScreenText, OutsideUtf8EveryByteIsOneStandIn) {
  const TextLocale in_c = c_locale();
  EXPECT_EQ(screen_.text(0, 0, "\xc3\xa9\u4e2d!", in_c, kA), 6);
  EXPECT_EQ(cells(0, 6),
            (std::vector<std::u32string>{kStand, kStand, kStand, kStand, kStand, U"!"}));
  EXPECT_EQ(text_width(in_c, "\u4e2d"), 3);
}

TEST_F(ScreenText, CellsReadBackAsText) {
  screen_.text(0, 0, "a\u4e2de\u0301", kUtf8, kA);
  EXPECT_EQ(screen_.cells_text(0, 0, 5), "a\u4e2de\u0301.");
  EXPECT_EQ(screen_.row_text(0).substr(0, 7), "a\u4e2de\u0301");
}

TEST_F(ScreenText, DrawnGroupsAndTheirWidths) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::size_t> bounds;  // group boundaries, 0 and the size included
    std::vector<int> widths;          // the cells of each group, then 1 at the end
  } cases[] = {
      {"ASCII", "ab", {0, 1, 2}, {1, 1, 1}},
      {"marks after a letter and a wide character",
       "e\u0301x\u4e2d\u0301\u0302",
       {0, 3, 4, 11},
       {1, 1, 2, 1}},
      {"marks that start the text", "\u0301\u0302a", {0, 4, 5}, {1, 1, 1}},
      {"a mark after an invalid byte joins its stand-in", "\xff\u0301", {0, 3}, {1, 1}},
      {"an emoji", "\U0001F600\U0001F600", {0, 4, 8}, {2, 2, 1}},
  };
  for (const Case& c : cases) {
    std::vector<std::size_t> forward{0}, backward{c.bytes.size()};
    std::vector<int> widths;
    for (std::size_t p = 0; p < c.bytes.size();) {
      widths.push_back(group_width(kUtf8, c.bytes, p));
      forward.push_back(p = next_group(kUtf8, c.bytes, p));
    }
    widths.push_back(group_width(kUtf8, c.bytes, c.bytes.size()));
    for (std::size_t p = c.bytes.size(); p > 0;)
      backward.insert(backward.begin(), p = prev_group(kUtf8, c.bytes, p));
    EXPECT_EQ(forward, c.bounds) << c.what;
    EXPECT_EQ(backward, c.bounds) << c.what;
    EXPECT_EQ(widths, c.widths) << c.what;
  }
  struct Width {
    std::string bytes;
    int cells;
  } widths[] = {{"", 0},        {"abc", 3},    {"\u4e2d\u6587", 4},
                {"e\u0301", 1}, {"\u0301", 1}, {"\x1b", 1}};
  for (const Width& w : widths) EXPECT_EQ(text_width(kUtf8, w.bytes), w.cells) << w.bytes;
}

// A message broken into rows at its blanks: the blank at each break goes,
// blanks inside a row stay, a word longer than a row is cut between drawn
// groups, and widths count cells.
TEST_F(ScreenText, WordsWrapIntoRowsOfCells) {
  using Rows = std::vector<std::string>;
  const struct {
    const char* text;
    int width;
    Rows rows;
  } cases[] = {
      {"", 10, {}},
      {"File already exists! Overwrite?", 56, {"File already exists! Overwrite?"}},
      {"aaa bbb ccc", 7, {"aaa bbb", "ccc"}},
      {"aaa bbb", 3, {"aaa", "bbb"}},
      {"a  b", 10, {"a  b"}},
      {" lead", 10, {"lead"}},
      {"abcdefgh ij", 3, {"abc", "def", "gh", "ij"}},
      {"x abcdefgh", 4, {"x", "abcd", "efgh"}},
      {"\u65e5\u672c\u8a9e \u65e5", 5, {"\u65e5\u672c", "\u8a9e \u65e5"}},
      {"caf\u00e9 cre\u0300me", 5, {"caf\u00e9", "cre\u0300me"}},
  };
  for (const auto& c : cases) EXPECT_EQ(wrap_words(kUtf8, c.text, c.width), c.rows) << c.text;
}

}  // namespace
