#include "cells/utf8.h"

#include <cstdint>
#include <cstring>

namespace cells {

namespace {

// The length of the valid UTF-8 sequence that starts at bytes[pos], or 0.
// Overlong forms, surrogates and code points past U+10FFFF are not valid.
std::size_t sequence_length(std::string_view bytes, std::size_t pos, char32_t* out) {
  const auto b0 = static_cast<unsigned char>(bytes[pos]);
  std::size_t need;
  char32_t cp;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (pos + need >= bytes.size()) return 0;
  for (std::size_t i = 1; i <= need; ++i) {
    const auto b = static_cast<unsigned char>(bytes[pos + i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[need] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  *out = cp;
  return need + 1;
}

bool continuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// How many bytes from pos on, at most limit, are ASCII, read eight at a time: one character a
// byte, stepped over without decoding, so a long text counts about as fast
// as it reads.
std::size_t ascii_run(std::string_view bytes, std::size_t pos, std::size_t limit) {
  const std::size_t start = pos;
  const std::size_t end = limit < bytes.size() - pos ? pos + limit : bytes.size();
  while (pos + 8 <= end) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + pos, 8);
    if (word & 0x8080808080808080ULL) break;
    pos += 8;
  }
  while (pos < end && static_cast<unsigned char>(bytes[pos]) < 0x80) ++pos;
  return pos - start;
}

}  // namespace

bool is_control_char(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

bool is_text_char(char32_t c) {
  return !is_control_char(c) && c <= 0x10FFFF && !(c >= 0xD800 && c < 0xE000);
}

TextLocale TextLocale::single_byte(const std::array<char32_t, 128>& chars) {
  std::array<char32_t, 128> shown = chars;
  for (char32_t& c : shown)
    if (is_control_char(c)) c = 0;
  return TextLocale(chars, shown);
}

int TextLocale::byte_of(char32_t ch) const {
  if (utf8_ || ch == 0) return -1;
  for (std::size_t i = 0; i < shown_.size(); ++i)
    if (shown_[i] == ch) return static_cast<int>(0x80 + i);
  return -1;
}

char32_t decode_char(const TextLocale& locale, std::string_view bytes, std::size_t pos,
                     std::size_t* len) {
  const auto b0 = static_cast<unsigned char>(bytes[pos]);
  *len = 1;
  if (b0 < 0x80) return b0;
  if (!locale.is_utf8()) {
    const char32_t shown = locale.shown_of(b0);
    return shown != 0 ? shown : kInvalidChar;
  }
  char32_t cp = 0;
  const std::size_t n = sequence_length(bytes, pos, &cp);
  if (n == 0) return kInvalidChar;
  *len = n;
  return cp;
}

std::size_t next_char(const TextLocale& locale, std::string_view bytes, std::size_t pos) {
  std::size_t len;
  decode_char(locale, bytes, pos, &len);
  return pos + len;
}

// A lead byte can never sit inside a valid sequence, so the character that
// ends at pos is the valid sequence from the nearest lead byte at most three
// bytes back that ends exactly there, or else the single byte before pos.
std::size_t prev_char(const TextLocale& locale, std::string_view bytes, std::size_t pos) {
  if (!locale.is_utf8() || !continuation(static_cast<unsigned char>(bytes[pos - 1])))
    return pos - 1;
  for (std::size_t back = 2; back <= 4 && back <= pos; ++back) {
    const std::size_t at = pos - back;
    if (continuation(static_cast<unsigned char>(bytes[at]))) continue;
    char32_t cp;
    return sequence_length(bytes, at, &cp) == back ? at : pos - 1;
  }
  return pos - 1;
}

std::size_t char_count(const TextLocale& locale, std::string_view bytes) {
  std::size_t n = 0;
  for (std::size_t p = 0; p < bytes.size(); ++n) {
    const std::size_t run = ascii_run(bytes, p, bytes.size());
    if (run > 0) {
      p += run;
      n += run - 1;
    } else {
      p = next_char(locale, bytes, p);
    }
  }
  return n;
}

std::size_t char_offset(const TextLocale& locale, std::string_view bytes, std::size_t n) {
  std::size_t p = 0;
  while (n > 0 && p < bytes.size()) {
    const std::size_t run = ascii_run(bytes, p, n);
    if (run > 0) {
      p += run;
      n -= run;
    } else {
      p = next_char(locale, bytes, p);
      --n;
    }
  }
  return p;
}

std::string utf8(char32_t ch) {
  std::string out;
  if (ch < 0x80) {
    out.push_back(static_cast<char>(ch));
  } else if (ch < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else if (ch < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  }
  return out;
}

}  // namespace cells
