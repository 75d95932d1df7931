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

namespace forms {

// Set once at start-up from the locale's character set; UTF-8 until then.
void set_utf8_text(bool on);
bool utf8_text();

// Outside UTF-8: the locale's character for each byte from 0x80, 0 where the
// byte is none that can be shown. A text's byte decodes as its character, so
// Latin-1's 0xE9 is drawn as e acute; every other byte past ASCII decodes as
// kInvalidChar. None until set.
void set_single_byte_chars(const std::array<char32_t, 128>& chars);
// The locale's byte for such a character, or -1.
int single_byte_of(char32_t ch);

// A character that is not a valid sequence decodes as this, one byte long.
inline constexpr char32_t kInvalidChar = 0xFFFD;

// The character at bytes[pos] (pos < size); *len receives its byte count.
char32_t decode_char(std::string_view bytes, std::size_t pos, std::size_t* len);
// The offset after the character at pos, and the offset of the character
// that ends at pos (pos > 0). Both take constant time.
std::size_t next_char(std::string_view bytes, std::size_t pos);
std::size_t prev_char(std::string_view bytes, std::size_t pos);
std::size_t char_count(std::string_view bytes);
// The offset of character n (the size when the text is shorter).
std::size_t char_offset(std::string_view bytes, std::size_t n);
// The UTF-8 bytes of a code point.
std::string utf8(char32_t ch);

}  // namespace forms
