#pragma once
// The program's one text codec. Texts are bytes; in a UTF-8 locale a valid
// UTF-8 sequence is one character and every byte that is not part of one is a
// character of its own; in any other locale every byte is one character. Every
// count, cut and caret move over a text goes through these functions, so they
// agree with what the screen shows.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace cells {

// A C0 or C1 control character, or DEL.
bool is_control_char(char32_t c);
// A character a text may hold: no control, surrogate or code point past U+10FFFF.
bool is_text_char(char32_t c);

// The locale's character tables: UTF-8, or one byte a character with the
// character the locale gives each byte from 0x80. Made once at start-up from
// the locale by the terminal backend, and handed to whatever reads a text:
// every function of the codec below, the drawing, the input decoder, the
// controls.
class TextLocale {
 public:
  TextLocale() = default;  // UTF-8
  // One byte a character: `chars` as the locale gives them (0: none), and
  // `shown` the same less those that cannot be shown.
  TextLocale(const std::array<char32_t, 128>& chars, const std::array<char32_t, 128>& shown)
      : utf8_(false), chars_(chars), shown_(shown) {}
  // One byte a character where every character given can be shown but the controls.
  static TextLocale single_byte(const std::array<char32_t, 128>& chars);

  bool is_utf8() const { return utf8_; }
  // Outside UTF-8, for a byte from 0x80: its character, and the character it
  // is drawn as (0 where none).
  char32_t char_of(unsigned char b) const { return chars_[static_cast<std::size_t>(b - 0x80)]; }
  char32_t shown_of(unsigned char b) const { return shown_[static_cast<std::size_t>(b - 0x80)]; }
  // The byte drawn as such a character, or -1.
  int byte_of(char32_t ch) const;

 private:
  bool utf8_ = true;
  std::array<char32_t, 128> chars_{}, shown_{};
};

// A character that is not a valid sequence decodes as this, one byte long.
inline constexpr char32_t kInvalidChar = 0xFFFD;

// Texts read in `locale`. Outside UTF-8 a text's byte decodes as the
// character it is shown as, so Latin-1's 0xE9 is drawn as e acute; every
// other byte past ASCII decodes as kInvalidChar.
// The character at bytes[pos] (pos < size); *len receives its byte count.
char32_t decode_char(const TextLocale& locale, std::string_view bytes, std::size_t pos,
                     std::size_t* len);
// The offset after the character at pos, and the offset of the character
// that ends at pos (pos > 0). Both take constant time.
std::size_t next_char(const TextLocale& locale, std::string_view bytes, std::size_t pos);
std::size_t prev_char(const TextLocale& locale, std::string_view bytes, std::size_t pos);
std::size_t char_count(const TextLocale& locale, std::string_view bytes);
// The offset of character n (the size when the text is shorter).
std::size_t char_offset(const TextLocale& locale, std::string_view bytes, std::size_t n);
// The UTF-8 bytes of a code point.
std::string utf8(char32_t ch);

}  // namespace cells
