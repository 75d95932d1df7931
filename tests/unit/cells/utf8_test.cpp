// The text codec: characters counted and stepped over the way the screen shows them.
#include "cells/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/utf8_locale.h"

namespace {

using cells::char_count;
using cells::next_char;
using cells::prev_char;

// One byte string and the offsets where a step may stop. The bounds hold one entry more than there
// are characters, so "X\xC3\xA9y" with {0, 1, 3, 4} has three.
struct Utf8Case {
  const char* what;
  std::string bytes;
  std::vector<std::size_t> bounds;  // character boundaries, 0 and the size included
};

// Every boundary found stepping forward must be found stepping back too.
TEST(Utf8, ForwardAndBackwardStepsAgree) {
  // In malformed input each byte is a character by itself: the cut "\xE2\x82z" gives three
  // one-byte steps, not a two-byte one and a z.
  const Utf8Case cases[] = {
      {"ASCII", "abc", {0, 1, 2, 3}},
      {"two-byte", "X\xC3\xA9y", {0, 1, 3, 4}},
      {"three-byte euro", "\xE2\x82\xAC", {0, 3}},
      {"four-byte emoji", "\xF0\x9F\x98\x80!", {0, 4, 5}},
      {"stray continuation bytes", "\x80\x80\x80\x80", {0, 1, 2, 3, 4}},
      {"continuation after a sequence", "\xC3\xA9\xA9", {0, 2, 3}},
      {"cut sequence then ASCII", "\xE2\x82z", {0, 1, 2, 3}},
      {"overlong form", "\xC0\xAF", {0, 1, 2}},
      {"overlong three-byte", "\xE0\x80\x80", {0, 1, 2, 3}},
      {"surrogate", "\xED\xA0\x80", {0, 1, 2, 3}},
      {"past U+10FFFF", "\xF4\x90\x80\x80", {0, 1, 2, 3, 4}},
      {"lead byte at the end", "ab\xC3", {0, 1, 2, 3}},
      {"four-byte then continuation", "\xF0\x9F\x98\x80\x80", {0, 4, 5}},
  };
  for (const Utf8Case& c : cases) {
    std::vector<std::size_t> forward{0};
    for (std::size_t p = 0; p < c.bytes.size();)
      forward.push_back(p = next_char(kUtf8, c.bytes, p));
    EXPECT_EQ(forward, c.bounds) << c.what;
    // Offsets found stepping back go in at the front, so the list comes out ascending and compares
    // directly with the same bounds.
    std::vector<std::size_t> backward{c.bytes.size()};
    for (std::size_t p = c.bytes.size(); p > 0;)
      backward.insert(backward.begin(), p = prev_char(kUtf8, c.bytes, p));
    EXPECT_EQ(backward, c.bounds) << c.what;
    EXPECT_EQ(char_count(kUtf8, c.bytes), c.bounds.size() - 1) << c.what;
  }
}

TEST(Utf8, OutsideUtf8EveryByteIsACharacter) {
  const cells::TextLocale one_byte = cells::TextLocale::single_byte({});
  const std::string e_acute = "X\xC3\xA9y";
  EXPECT_EQ(char_count(one_byte, e_acute), 4u);
  // Offset 3 is the y. One byte back is 2, in the middle of what UTF-8 would take as one character
  // starting at 1.
  EXPECT_EQ(prev_char(one_byte, e_acute, 3), 2u);
  // Starts at 0 so that the check below proves decode_char set it.
  std::size_t len = 0;
  EXPECT_EQ(cells::decode_char(one_byte, e_acute, 1, &len), cells::kInvalidChar);
  EXPECT_EQ(len, 1u);
  EXPECT_EQ(char_count(kUtf8, e_acute), 3u);
}

TEST(Utf8, EncodesEachLength) {
  EXPECT_EQ(cells::utf8(U'A'), "A");
  EXPECT_EQ(cells::utf8(0xE9), "\xC3\xA9");
  EXPECT_EQ(cells::utf8(0x20AC), "\xE2\x82\xAC");
  EXPECT_EQ(cells::utf8(0x1F600), "\xF0\x9F\x98\x80");
  // The a takes one byte and the accented letter two, so the third character starts at 3.
  EXPECT_EQ(cells::char_offset(kUtf8, "a\xC3\xA9z", 2), 3u);
  // A count past the end gives the size of the text.
  EXPECT_EQ(cells::char_offset(kUtf8, "ab", 5), 2u);
}

// Counting and offsets step over runs of ASCII in bulk; they must land where
// stepping one character at a time lands, whatever the runs' lengths and
// whatever follows them.
TEST(Utf8, CountsAndOffsetsAgreeWithSteppingAcrossAsciiRuns) {
  // Three whole characters, then three malformed pieces: a stray continuation byte, a cut sequence
  // and a lone lead byte.
  const std::string others[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                "\x80",     "\xE2\x82",     "\xC3"};
  // A run of 0 puts the pieces side by side; the longer ones fall on both sides of 8 and 16 bytes.
  for (std::size_t run = 0; run <= 19; ++run) {
    for (const std::string& other : others) {
      std::string text;
      for (int i = 0; i < 3; ++i) text += std::string(run, 'a') + other;
      text += std::string(run, 'z');
      std::vector<std::size_t> bounds{0};
      // The expected offsets come from next_char, which ForwardAndBackwardStepsAgree holds to
      // bounds written by hand.
      for (std::size_t p = 0; p < text.size();) bounds.push_back(p = next_char(kUtf8, text, p));
      ASSERT_EQ(char_count(kUtf8, text), bounds.size() - 1) << run;
      // The last n equals the character count, and its offset is the end of the text.
      for (std::size_t n = 0; n < bounds.size(); ++n)
        ASSERT_EQ(cells::char_offset(kUtf8, text, n), bounds[n]) << run << " " << n;
      EXPECT_EQ(cells::char_offset(kUtf8, text, std::string::npos), text.size());
    }
  }
}

}  // namespace
