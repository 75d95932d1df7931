// The frame writer's bytes are played into a real terminal emulator
// (libvterm, tests/support/emulator.h), and what it then shows is held to the frame, cell by cell
// and colour by colour, with the cursor where the frame puts it: a wrong move or a lost colour
// fails whatever bytes the writer chose. Bytes themselves are checked only where the cost is the
// point.
#include "term/frame_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/support/emulator.h"
#include "tests/unit/utf8_locale.h"

namespace term {

using cells::attr;
using cells::attr_bg;
using cells::attr_fg;
using cells::Cell;
using cells::kScreenCols;
using cells::kScreenRows;
using cells::Screen;
using cells::utf8;
namespace glyph = cells::glyph;
namespace {

// The widths a UTF-8 locale gives: the ideographs two cells, the combining
// acute accent none.
constexpr char32_t kNichi = 0x65E5, kHon = 0x672C, kAcute = 0x301, kGrave = 0x300;
constexpr uint8_t kGrey = attr(7, 0);

// ANSI colour n is DOS colour {0,4,2,6,1,5,3,7}[n & 7], bright from 8.
constexpr int kAnsiOfDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int kDosOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string csi(int n, char final) {
  return "\x1b[" + std::to_string(n) + final;
}

// An xterm-like terminal: every shortcut it has, as its terminfo entry
// gives them.
FrameCaps xterm_caps() {
  FrameCaps caps;
  caps.cup = [](int r, int c) {
    if (r == 0 && c == 0) return std::string("\x1b[H");
    if (c == 0) return csi(r + 1, 'H');
    return "\x1b[" + std::to_string(r + 1) + ";" + std::to_string(c + 1) + "H";
  };
  caps.cuf = caps.cub = caps.ech = caps.rep = caps.hpa = std::vector<std::string>(kScreenCols + 1);
  caps.cud = caps.cuu = std::vector<std::string>(kScreenRows);
  for (int n = 0; n <= kScreenCols; ++n) {
    const auto i = static_cast<std::size_t>(n);
    caps.hpa[i] = csi(n + 1, 'G');
    caps.cuf[i] = n == 1 ? "\x1b[C" : csi(n, 'C');
    caps.cub[i] = n <= 3 ? std::string(i, '\b') : csi(n, 'D');
    caps.ech[i] = csi(n, 'X');
    caps.rep[i] = csi(n, 'b');
  }
  for (int n = 0; n < kScreenRows; ++n) {
    const auto i = static_cast<std::size_t>(n);
    caps.cud[i] = n <= 3 ? std::string(i, '\n') : csi(n, 'B');
    caps.cuu[i] = n == 1 ? "\x1b[A" : csi(n, 'A');
  }
  caps.cr = "\r";
  caps.el = "\x1b[K";
  caps.clear = "\x1b[H\x1b[2J";
  caps.ed = "\x1b[J";
  caps.sgr0 = "\x1b[m";
  caps.bce = true;
  caps.smacs = "\x1b(0";
  caps.rmacs = "\x1b(B";
  // The VT100's set replaces 0x5F to 0x7E; the arrows' and block's letters
  // are left out too.
  for (unsigned char ch = 0x20; ch < 0x5F; ++ch)
    caps.line_set_keeps[ch] =
        std::string_view("+,-.0").find(static_cast<char>(ch)) == std::string_view::npos;
  for (std::size_t c = 0; c < 16; ++c) {
    const int a = kAnsiOfDos[c & 7];
    caps.fg[c] = std::to_string(c < 8 ? 30 + a : 90 + a);
    caps.bg[c] = std::to_string(c < 8 ? 40 + a : 100 + a);
  }
  return caps;
}

// A terminal of eight colours: bright foregrounds bold, bright backgrounds
// dark.
FrameCaps eight_colour_caps() {
  FrameCaps caps = xterm_caps();
  for (std::size_t c = 0; c < 16; ++c) {
    const int a = kAnsiOfDos[c & 7];
    caps.fg[c] = std::to_string(30 + a);
    caps.bg[c] = std::to_string(40 + a);
    caps.fg_bold[c] = c >= 8;
  }
  caps.bold_on = "1";
  caps.bold_off = "22";
  return caps;
}

// A screen-like terminal: no erase that paints, no repeat, no erase of
// characters, moves only by cursor address, the line set by shifting.
FrameCaps screen_caps() {
  FrameCaps caps = xterm_caps();
  caps.bce = false;
  caps.rep.clear();
  caps.ech.clear();
  caps.hpa.clear();
  caps.cuf.clear();
  caps.cub.clear();
  caps.cud.clear();
  caps.cuu.clear();
  caps.clear = "\x1b[H\x1b[J";
  caps.sgr0 = "\x1b[m\x0f";
  caps.smacs = "\x0e";
  caps.rmacs = "\x0f";
  caps.enacs = "\x1b(B\x1b)0";
  return caps;
}

// A VT100: no colours, so bright foregrounds are bold and dark backgrounds
// reversed, each turned off only by a reset; the line set by shifting.
FrameCaps vt100_caps() {
  FrameCaps caps = screen_caps();
  caps.fg.fill("");
  caps.bg.fill("");
  caps.bold_on = "1";
  caps.reverse_on = "7";
  for (std::size_t c = 0; c < 16; ++c) {
    caps.fg_bold[c] = c >= 8;
    caps.bg_reverse[c] = c == 0 || c == 1 || c == 4 || c == 5 || c == 6 || c == 8;
  }
  return caps;
}

// Cursor addressing and colours, nothing more.
FrameCaps plain_caps() {
  FrameCaps caps = screen_caps();
  caps.cr.clear();
  caps.el.clear();
  caps.smacs = caps.rmacs = "";
  return caps;
}

// Every shortcut but the line set, erases that do not paint.
FrameCaps no_bce_caps() {
  FrameCaps caps = xterm_caps();
  caps.bce = false;
  caps.smacs = caps.rmacs = "";
  return caps;
}

// How each character goes out on a terminal with these caps: line characters
// in the line set where it has one, in UTF-8 otherwise.
std::function<GlyphBytes(char32_t)> glyphs_for(const FrameCaps& caps) {
  const bool line_set = !caps.smacs.empty();
  return [line_set](char32_t ch) -> GlyphBytes {
    if (line_set && ch == glyph::kHorizontal) return {"q", true, utf8(ch)};
    if (line_set && ch == glyph::kVertical) return {"x", true, utf8(ch)};
    if (line_set && ch == glyph::kTopLeft) return {"l", true, utf8(ch)};
    if (ch == kNichi || ch == kHon) return {utf8(ch), false, {}, 2};
    if (ch == kAcute || ch == kGrave) return {utf8(ch), false, {}, 0};
    return {utf8(ch), false, {}};
  };
}

// A terminal in memory, held to the frames it was sent.
class Emulator {
 public:
  // `mono`: a terminal without colours, where a cell shows bold for a
  // bright foreground and reverse video for a dark background.
  explicit Emulator(int rows = kScreenRows, int cols = kScreenCols, bool mono = false)
      : term_(rows, cols), mono_(mono) {}

  void feed(const std::string& bytes) { term_.feed(bytes); }

  // The cells that differ from the frame (and a cursor elsewhere), described;
  // empty when the terminal shows the frame.
  std::string differences(const Screen& s, int cursor_row, int cursor_col) const {
    std::string out;
    int count = 0;
    for (int r = 0; r < s.rows(); ++r) {
      for (int c = 0; c < kScreenCols; ++c) {
        const std::string want = describe(s, r, c), got = shown(r, c);
        if (want == got) continue;
        if (count++ < 6)
          out += "(" + std::to_string(r) + "," + std::to_string(c) + ") wants " + want +
                 ", shows " + got + "\n";
      }
    }
    if (count > 6) out += std::to_string(count) + " cells in all\n";
    const support::Pos pos = term_.cursor();
    if (pos.row != cursor_row || pos.col != cursor_col)
      out += "cursor at (" + std::to_string(pos.row) + "," + std::to_string(pos.col) +
             "), wanted (" + std::to_string(cursor_row) + "," + std::to_string(cursor_col) + ")\n";
    return out;
  }

  // Whatever lies beyond the 80x25 cells: blanks in the terminal's own colours.
  bool untouched_outside() const {
    for (int r = 0; r < term_.rows(); ++r)
      for (int c = 0; c < term_.cols(); ++c) {
        if (r < kScreenRows && c < kScreenCols) continue;
        const support::Emulator::Cell cell = term_.cell(r, c);
        if (!cell.chars.empty() || cell.bg != -1) return false;
      }
    return true;
  }

 private:
  static std::string hex(char32_t ch) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(ch));
    return buf;
  }
  static std::string colours(int fg, int bg) {
    return " " + std::to_string(fg) + "/" + std::to_string(bg);
  }
  static std::string look(bool bold, bool reverse) {
    return std::string(bold ? " bold" : "") + (reverse ? " reverse" : "");
  }
  // A cell as the frame has it: its character (a wide one with its width),
  // its marks, its colours.
  std::string describe(const Screen& s, int r, int c) const {
    const Cell& cell = s.at(r, c);
    // libvterm leaves a right half's own colours as they were: the left
    // half's colours paint both cells.
    if (cell.ch == glyph::kWideTail) return "right half";
    std::string d = hex(cell.ch);
    for (char32_t m : cell.mark)
      if (m != 0) d += "+" + hex(m);
    if (c + 1 < kScreenCols && s.at(r, c + 1).ch == glyph::kWideTail) d += " wide";
    if (mono_) {
      const int bg = attr_bg(cell.attr);
      return d + look(attr_fg(cell.attr) >= 8,
                      bg == 0 || bg == 1 || bg == 4 || bg == 5 || bg == 6 || bg == 8);
    }
    return d + colours(attr_fg(cell.attr), attr_bg(cell.attr));
  }
  // The terminal's colour number (-1 its default) as a DOS colour; -1 for
  // the default colours and any but the sixteen.
  static int dos(int colour, bool bold) {
    if (colour < 0 || colour >= 16) return -1;
    return kDosOfAnsi[colour & 7] + ((colour & 8) || bold ? 8 : 0);
  }
  // A cell as the terminal shows it, in the same words.
  std::string shown(int r, int c) const {
    const support::Emulator::Cell cell = term_.cell(r, c);
    const int fg = dos(cell.reverse ? cell.bg : cell.fg, cell.bold);
    const int bg = dos(cell.reverse ? cell.fg : cell.bg, false);
    if (cell.right_half) return "right half";
    std::string d = hex(cell.chars.empty() ? U' ' : cell.chars[0]);
    for (std::size_t i = 1; i < cell.chars.size(); ++i) d += "+" + hex(cell.chars[i]);
    if (cell.width == 2) d += " wide";
    if (mono_) return d + (fg >= 0 || bg >= 0 ? " coloured" : "") + look(cell.bold, cell.reverse);
    return d + colours(fg, bg);
  }

  support::Emulator term_;
  bool mono_;
};

// ---- frame pairs

struct Cursor {
  int row = 0, col = 0;
};

struct FramePair {
  const char* name;
  std::function<void(Screen&)> first, second;  // the second changes the first
  Cursor cursor;                               // after the second frame
};

void panel(Screen& s) {
  s.clear(attr(1, 7));
  s.fill(0, 0, 1, kScreenCols, U' ', attr(3, 15));
  s.text(0, 30, "KORMAX CONTROL PANEL", kUtf8, attr(3, 15));
  s.box(2, 4, 8, 30, attr(1, 7));
  s.text(3, 6, "c:\\kormax\\include", kUtf8, attr(7, 0), 25);
  s.box(12, 4, 7, 20, attr(7, 0));
  s.text(13, 5, std::u32string{kNichi, kHon, U'.', U'k', U'm', U'x'}, attr(7, 0));
  s.fill(20, 40, 1, 12, glyph::kShade, attr(3, 0));
  s.fill(24, 0, 1, kScreenCols, U' ', attr(0, 7));
  s.text(24, 70, "last cell", kUtf8, attr(0, 14));
}

const std::vector<FramePair>& frame_pairs() {
  const std::u32string wide2{kNichi, kHon};
  static const std::vector<FramePair> pairs = {
      {"the first frame", [](Screen&) {}, panel, {3, 6}},
      {"one letter", panel, [](Screen& s) { s.put(3, 23, U'x', attr(7, 0)); }, {3, 24}},
      {"a letter in new colours",
       panel,
       [](Screen& s) { s.put(3, 23, U'x', attr(4, 14)); },
       {3, 24}},
      {"only the background changes",
       panel,
       [](Screen& s) { s.fill(5, 10, 1, 5, U'a', attr(2, 7)); },
       {0, 0}},
      {"a run of one character",
       [](Screen&) {},
       [](Screen& s) { s.text(2, 0, std::u32string(20, U'='), kGrey); },
       {0, 0}},
      {"a run up to the cell before the last column",
       [](Screen&) {},
       [](Screen& s) {
         s.text(4, 70, std::u32string(9, U'='), kGrey);
         s.put(4, 79, U'#', attr(0, 12));
       },
       {4, 0}},
      {"a run to the last column and on to the next row",
       [](Screen&) {},
       [](Screen& s) {
         s.text(4, 60, std::u32string(20, U'='), kGrey);
         s.text(5, 0, "next", kUtf8, kGrey);
       },
       {5, 4}},
      {"the last cell of the last row",
       [](Screen&) {},
       [](Screen& s) { s.put(24, 79, U'Z', attr(4, 15)); },
       {24, 79}},
      {"the last column, then a move up",
       [](Screen&) {},
       [](Screen& s) {
         s.put(10, 79, U'a', kGrey);
         s.put(9, 79, U'b', kGrey);
       },
       {9, 79}},
      {"line characters, a run and a lone one",
       [](Screen&) {},
       [](Screen& s) {
         s.box(1, 1, 4, 10, kGrey);
         s.put(8, 1, glyph::kVertical, kGrey);
       },
       {0, 0}},
      {"blanks over letters",
       panel,
       [](Screen& s) {
         s.fill(3, 6, 1, 17, U' ', attr(7, 0));
         s.fill(24, 60, 1, 20, U' ', attr(0, 7));
       },
       {3, 6}},
      {"blanks in another colour to the end of a row",
       panel,
       [](Screen& s) { s.fill(9, 50, 1, 30, U' ', attr(4, 7)); },
       {0, 0}},
      {"wide characters",
       [](Screen&) {},
       [wide2](Screen& s) {
         s.text(2, 10, wide2 + U"x", kGrey);
         s.text(3, 78, std::u32string{kHon}, kGrey);
       },
       {2, 15}},
      {"a new left half",
       [wide2](Screen& s) { s.text(2, 10, wide2 + U"x", kGrey); },
       [](Screen& s) { s.text(2, 12, std::u32string{kNichi}, attr(1, 14)); },
       {2, 15}},
      {"a letter over a right half",
       [wide2](Screen& s) { s.text(2, 10, wide2 + U"x", kGrey); },
       [](Screen& s) { s.put(2, 11, U'y', kGrey); },
       {2, 15}},
      {"a letter over a left half",
       [wide2](Screen& s) { s.text(2, 10, wide2 + U"x", kGrey); },
       [](Screen& s) { s.put(2, 12, U'y', kGrey); },
       {2, 13}},
      {"wide characters shifted by one cell",
       [wide2](Screen& s) { s.text(2, 10, wide2 + wide2, kGrey); },
       [wide2](Screen& s) { s.text(2, 11, wide2 + wide2, kGrey); },
       {2, 19}},
      {"a wide character ending in the last column, then the next row",
       [](Screen&) {},
       [](Screen& s) {
         s.text(6, 78, std::u32string{kNichi}, attr(2, 15));
         s.put(7, 0, U'n', kGrey);
       },
       {7, 1}},
      {"marks",
       [](Screen&) {},
       [](Screen& s) {
         s.text(4, 0, std::u32string{U'e', kAcute, U'!'}, kGrey);
         s.text(5, 0, std::u32string{U'a', kAcute, U'a', kAcute, U'a', kAcute, U'a', kAcute},
                kGrey);
         s.text(6, 0, std::u32string{kNichi, kAcute, U'z'}, kGrey);
       },
       {4, 2}},
      {"a mark added to a letter shown",
       [](Screen& s) {
         s.text(4, 0, std::u32string{U'e', U'!'}, kGrey);
       },
       [](Screen& s) {
         s.text(4, 1, std::u32string{U'!', kAcute}, kGrey);
       },
       {4, 2}},
      {"a mark changed for another, and one taken off",
       [](Screen& s) {
         s.text(4, 0, std::u32string{U'e', kAcute, U'o', kAcute}, kGrey);
         s.text(20, 70, std::u32string{U'u', kGrave}, kGrey);
       },
       [](Screen& s) {
         s.text(4, 0, std::u32string{U'e', kGrave, U'o'}, kGrey);
         s.text(20, 70, std::u32string{U'u', kGrave}, kGrey);
       },
       {4, 2}},
      {"a text scrolled one cell left",
       [](Screen& s) { s.text(8, 5, "abcdefghij-klmnop", kUtf8, attr(7, 0)); },
       [](Screen& s) { s.text(8, 5, "bcdefghij-klmnop ", kUtf8, attr(7, 0)); },
       {8, 21}},
      {"everything changes",
       panel,
       [](Screen& s) {
         s.clear(attr(4, 14));
         s.box(0, 0, kScreenRows, kScreenCols, attr(4, 15));
       },
       {12, 40}},
  };
  return pairs;
}

struct TermKind {
  const char* name;
  FrameCaps caps;
  int rows = kScreenRows, cols = kScreenCols;
  bool mono = false;
};

const std::vector<TermKind>& terminals() {
  static const std::vector<TermKind> t = {
      {"xterm", xterm_caps()},
      {"eight colours", eight_colour_caps()},
      {"screen", screen_caps()},
      {"addressing and colours only", plain_caps()},
      {"erases that do not paint", no_bce_caps()},
      {"a larger xterm", xterm_caps(), 30, 100},
      {"a VT100", vt100_caps(), kScreenRows, kScreenCols, true},
  };
  return t;
}

class FrameReplay : public ::testing::Test {
 protected:
  Utf8Locale locale;
};

TEST_F(FrameReplay, TheTerminalShowsEveryFrameOfEachPair) {
  for (const TermKind& t : terminals()) {
    for (const FramePair& p : frame_pairs()) {
      SCOPED_TRACE(std::string(t.name) + ": " + p.name);
      Emulator term(t.rows, t.cols, t.mono);
      FrameWriter writer(t.caps, glyphs_for(t.caps));
      writer.set_terminal_size(t.rows, t.cols);
      Screen s;
      s.clear(kGrey);
      p.first(s);
      term.feed(writer.frame(s, 0, 0));
      ASSERT_EQ(term.differences(s, 0, 0), "") << "the first frame";
      p.second(s);
      term.feed(writer.frame(s, p.cursor.row, p.cursor.col));
      EXPECT_EQ(term.differences(s, p.cursor.row, p.cursor.col), "") << "the second frame";
      EXPECT_TRUE(term.untouched_outside());
    }
  }
}

// Frames that change at random, in a pool of what the controls draw: letters
// and blanks in a few colour pairs, line characters, wide characters and
// marks, written over each other's halves.
TEST_F(FrameReplay, ARandomWalkOfFramesShowsEachFrame) {
  const char32_t pool[] = {U'a',
                           U'b',
                           U' ',
                           U' ',
                           U'=',
                           kNichi,
                           kHon,
                           kAcute,
                           glyph::kHorizontal,
                           glyph::kVertical,
                           glyph::kShade,
                           U'A'};
  const uint8_t colours[] = {kGrey, attr(1, 15), attr(7, 4), attr(3, 0)};
  for (const TermKind& t : terminals()) {
    SCOPED_TRACE(t.name);
    std::mt19937 rng(2024);
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Emulator term(t.rows, t.cols, t.mono);
    FrameWriter writer(t.caps, glyphs_for(t.caps));
    writer.set_terminal_size(t.rows, t.cols);
    Screen s;
    s.clear(kGrey);
    for (int frame = 0; frame < 300; ++frame) {
      for (int edits = 1 + pick(4); edits > 0; --edits) {
        const int row = pick(kScreenRows), col = pick(kScreenCols);
        std::u32string text;
        for (int n = 1 + pick(12); n > 0; --n) text += pool[pick(std::size(pool))];
        if (pick(8) == 0)
          text = std::u32string(static_cast<std::size_t>(2 + pick(30)), pool[pick(5)]);
        // libvterm puts a mark in the last column on the next row once a
        // character set has been named; no control draws one there.
        const bool marks = text.find(kAcute) != std::u32string::npos;
        s.text(row, col, text, colours[pick(4)], marks ? kScreenCols - 1 : kScreenCols);
      }
      if (frame % 50 == 49) writer.invalidate();
      const int row = pick(kScreenRows), col = pick(kScreenCols);
      const std::string bytes = writer.frame(s, row, col);
      term.feed(bytes);
      ASSERT_EQ(term.differences(s, row, col), "")
          << "frame " << frame << ": " << ::testing::PrintToString(bytes);
    }
  }
}

// ---- what the bytes cost

class FrameWriterTest : public ::testing::Test {
 protected:
  FrameWriterTest() : writer(xterm_caps(), glyphs_for(xterm_caps())) {
    screen.clear(kGrey);
    term.feed(writer.frame(screen, 0, 0));
  }
  // The next frame's bytes, after the terminal shows it.
  std::string next(int row, int col) {
    const std::string bytes = writer.frame(screen, row, col);
    term.feed(bytes);
    EXPECT_EQ(term.differences(screen, row, col), "");
    return bytes;
  }
  Utf8Locale locale;
  Emulator term;
  Screen screen;
  FrameWriter writer;
};

TEST_F(FrameWriterTest, AnUnchangedScreenCostsOnlyTheCursorMove) {
  EXPECT_EQ(next(0, 0), "");
  EXPECT_EQ(next(7, 0), "\x1b[8H");
  EXPECT_EQ(next(7, 5), "\x1b[6G");
}

TEST_F(FrameWriterTest, ATypedLetterIsOneByteWhenTheColoursAndCursorAreThere) {
  next(5, 10);
  screen.put(5, 10, U'x', kGrey);
  EXPECT_EQ(next(5, 11), "x");
  screen.put(5, 11, U'y', attr(7, 4));  // only the foreground differs
  EXPECT_EQ(next(5, 12), "\x1b[31my");
  // A wide character typed costs its own bytes alone.
  screen.text(5, 12, std::u32string{kNichi}, attr(7, 4));
  EXPECT_EQ(next(5, 14), "\u65e5");
}

// Where the glyphs say a character takes fewer cells than the screen gives
// it, the rest are blanks and the cursor still lands where the screen says.
TEST_F(FrameWriterTest, ACharacterNarrowerThanItsCellsLeavesABlank) {
  FrameWriter narrow(xterm_caps(), [](char32_t ch) {
    return ch == kNichi ? GlyphBytes{"?", false, {}} : GlyphBytes{utf8(ch), false, {}};
  });
  Emulator fresh;
  screen.text(2, 10, std::u32string{kNichi, U'x'}, kGrey);
  fresh.feed(narrow.frame(screen, 2, 13));
  Screen want;
  want.clear(kGrey);
  want.text(2, 10, "? x", kUtf8, kGrey);
  EXPECT_EQ(fresh.differences(want, 2, 13), "");
}

TEST_F(FrameWriterTest, TheFirstFrameClearsInTheCommonColoursAndDrawsOnlyTheRest) {
  FrameWriter fresh(xterm_caps(), glyphs_for(xterm_caps()));
  screen.text(3, 10, "Hi", kUtf8, attr(1, 15));
  // The clear in black on grey (10 + 7 bytes), a move (7), the colours (8),
  // the two letters.
  EXPECT_EQ(fresh.frame(screen, 3, 12).size(), 34u);
}

TEST_F(FrameWriterTest, RunsAndBlanksCostLessThanTheirCells) {
  screen.text(2, 0, std::u32string(40, U'='), kGrey);
  EXPECT_LT(next(0, 0).size(), 15u);  // a repeat
  screen.fill(2, 0, 1, 30, U' ', kGrey);
  EXPECT_LT(next(0, 0).size(), 15u);  // an erase of characters
  screen.fill(9, 20, 1, 60, U' ', attr(1, 7));
  EXPECT_LT(next(0, 0).size(), 25u);  // an erase to the end of the row
}

TEST_F(FrameWriterTest, ALoneLineCharacterSkipsTheLineSetAndARunUsesIt) {
  screen.put(3, 1, glyph::kVertical, kGrey);
  EXPECT_EQ(next(0, 0).find("\x1b(0"), std::string::npos);
  screen.text(5, 1, std::u32string(8, glyph::kHorizontal), kGrey);
  const std::string run = next(0, 0);
  EXPECT_NE(run.find("\x1b(0"), std::string::npos);
  EXPECT_LT(run.size(), 8 * utf8(glyph::kHorizontal).size());
}

std::size_t count(const std::string& s, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
  return n;
}

// Characters that the set shows as themselves go out without leaving it; a
// letter that the terminal's set draws as a line character of its own (an
// arrow on rxvt) leaves it.
TEST_F(FrameWriterTest, TextTheLineSetShowsAsItselfStaysInTheSet) {
  const char32_t h = glyph::kHorizontal;
  const std::u32string row{h, h, h, h, U' ', U'(', U')', U'A', U'=', h, h, h, glyph::kTopLeft};
  screen.text(3, 0, row, kGrey);
  const std::string once = next(0, 0);
  EXPECT_EQ(count(once, "\x1b(0"), 1u) << ::testing::PrintToString(once);
  EXPECT_EQ(count(once, "\x1b(B"), 1u) << ::testing::PrintToString(once);
  FrameCaps rxvt = xterm_caps();
  rxvt.line_set_keeps['A'] = false;
  FrameWriter arrows(rxvt, glyphs_for(rxvt));
  Emulator fresh;
  const std::string twice = arrows.frame(screen, 0, 0);
  fresh.feed(twice);
  EXPECT_EQ(fresh.differences(screen, 0, 0), "");
  EXPECT_EQ(count(twice, "\x1b(0"), 2u) << ::testing::PrintToString(twice);
  EXPECT_NE(twice.find("\x1b(BA"), std::string::npos) << ::testing::PrintToString(twice);
}

// A character written into the last column leaves the cursor waiting to
// wrap: the next one goes on at the start of the next row with no move,
// unless something else (new colours) must come first.
TEST_F(FrameWriterTest, ACharacterAfterTheLastColumnWrapsWithoutAMove) {
  screen.put(4, 79, U'a', kGrey);
  screen.put(5, 0, U'b', kGrey);
  EXPECT_EQ(next(5, 1), "\x1b[5;80Hab");
  screen.put(6, 79, U'c', kGrey);
  screen.put(7, 0, U'd', attr(1, 15));
  EXPECT_EQ(next(7, 1), "\x1b[7;80Hc\r\n\x1b[97;44md");
  // Blanks written as spaces wrap the same way.
  screen.fill(9, 0, 1, 2, U' ', attr(1, 7));
  screen.fill(9, 2, 1, 1, U'f', attr(1, 7));
  screen.fill(8, 78, 1, 1, U'g', attr(1, 7));
  screen.put(8, 79, U'h', attr(1, 7));
  EXPECT_EQ(next(9, 3), "\x1b[9;79H\x1b[37mgh  f");
  // A size the terminal did not tell may be short of its width: no wrap is
  // counted on.
  FrameWriter guessed(xterm_caps(), glyphs_for(xterm_caps()));
  guessed.set_terminal_size(kScreenRows, kScreenCols, false);
  Screen fresh;
  fresh.clear(kGrey);
  guessed.frame(fresh, 0, 0);
  fresh.put(4, 79, U'a', kGrey);
  fresh.put(5, 0, U'b', kGrey);
  EXPECT_EQ(guessed.frame(fresh, 5, 1), "\x1b[5;80Ha\r\nb");
}

// Without colours, what a clear leaves is a blank of every attribute shown
// neither bold nor reversed: only the rest is drawn.
TEST_F(FrameWriterTest, AVt100DrawsOnlyWhatAClearDoesNotLeave) {
  FrameWriter vt100(vt100_caps(), glyphs_for(vt100_caps()));
  Emulator mono(kScreenRows, kScreenCols, true);
  screen.text(3, 10, "Hi", kUtf8, attr(1, 15));
  screen.fill(4, 0, 1, kScreenCols, U' ', attr(7, 4));  // grey: not reversed either
  const std::string first = vt100.frame(screen, 3, 12);
  EXPECT_EQ(first, "\x1b[m\x0f\x1b[H\x1b[J\x1b(B\x1b)0\x1b[4;11H\x1b[1;7mHi")
      << ::testing::PrintToString(first);
  mono.feed(first);
  EXPECT_EQ(mono.differences(screen, 3, 12), "");
  screen.put(3, 10, U'h', kGrey);  // bold and reverse off: a reset
  const std::string back = vt100.frame(screen, 3, 11);
  mono.feed(back);
  EXPECT_EQ(mono.differences(screen, 3, 11), "");
  EXPECT_NE(back.find("\x1b[mh"), std::string::npos) << ::testing::PrintToString(back);
}

TEST_F(FrameWriterTest, RowsUnderTheScreenAreDrawnWhenTheyComeAndErasedWhenTheyGo) {
  FrameWriter tall(xterm_caps(), glyphs_for(xterm_caps()));
  tall.set_terminal_size(30, 100);
  tall.frame(screen, 0, 0);
  screen.set_rows(27);
  screen.fill(25, 0, 2, kScreenCols, U' ', kGrey);
  screen.text(25, 0, "Command line", kUtf8, kGrey);
  const std::string grown = tall.frame(screen, 0, 0);
  EXPECT_EQ(grown, "\x1b[26HCommand line\x1b[68X\r\n\x1b[80X\x1b[H") << grown;
  EXPECT_EQ(tall.frame(screen, 0, 0), "");
  // Gone again: the rows go back to the terminal's own blank.
  screen.set_rows(kScreenRows);
  EXPECT_EQ(tall.frame(screen, 0, 0), "\x1b[26H\x1b[m\x1b[J\x1b[H");
  EXPECT_EQ(tall.frame(screen, 0, 0), "");
  // A terminal exactly as tall as the screen is cleared in the screen's colours.
  FrameWriter exact(xterm_caps(), glyphs_for(xterm_caps()));
  exact.set_terminal_size(27, 80);
  EXPECT_EQ(exact.frame(screen, 0, 0).rfind("\x1b[m\x1b[H\x1b[2J", 0), 0u);
  screen.set_rows(27);
  exact.invalidate();
  EXPECT_EQ(exact.frame(screen, 0, 0).rfind("\x1b[0;30;47m\x1b[H\x1b[2J", 0), 0u);
}

}  // namespace
}  // namespace term
