#include "forms/screen.h"

#include <cwchar>

namespace forms {

namespace {

// Decodes one character starting at bytes[pos]; *len receives the number of
// bytes it takes. Invalid or overlong sequences take one byte.
char32_t decode_one(std::string_view bytes, std::size_t pos, std::size_t* len) {
  const auto b0 = static_cast<unsigned char>(bytes[pos]);
  *len = 1;
  if (b0 < 0x80) return b0;
  int need;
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
    return 0xFFFD;
  }
  if (pos + need >= bytes.size()) return 0xFFFD;
  for (int i = 1; i <= need; ++i) {
    const auto b = static_cast<unsigned char>(bytes[pos + i]);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (b & 0x3F);
  }
  const char32_t min[] = {0, 0x80, 0x800, 0x10000};
  if (cp < min[need] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  *len = need + 1;
  return cp;
}

bool printable(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xFFFD) return false;
  if (c < 0x7F) return true;
  // Only characters one cell wide keep the columns of the screen honest.
  return wcwidth(static_cast<wchar_t>(c)) == 1;
}

}  // namespace

std::size_t next_char(std::string_view bytes, std::size_t pos) {
  std::size_t len;
  decode_one(bytes, pos, &len);
  return pos + len;
}

std::u32string display_chars(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    std::size_t len;
    const char32_t c = decode_one(bytes, pos, &len);
    out.push_back(printable(c) ? c : glyph::kStandIn);
    pos += len;
  }
  return out;
}

void Screen::clear(uint8_t a) {
  cells_.fill(Cell{U' ', a});
}

void Screen::put(int row, int col, char32_t ch, uint8_t a) {
  if (row < 0 || row >= kScreenRows || col < 0 || col >= kScreenCols) return;
  cells_[row * kScreenCols + col] = Cell{ch, a};
}

void Screen::text(int row, int col, std::u32string_view chars, uint8_t a, int col_end) {
  for (char32_t c : chars) {
    if (col >= col_end) break;
    put(row, col++, c, a);
  }
}

void Screen::text(int row, int col, std::string_view bytes, uint8_t a, int col_end) {
  text(row, col, std::u32string_view(display_chars(bytes)), a, col_end);
}

void Screen::fill(int row, int col, int height, int width, char32_t ch, uint8_t a) {
  for (int r = row; r < row + height; ++r)
    for (int c = col; c < col + width; ++c) put(r, c, ch, a);
}

void Screen::box(int row, int col, int height, int width, uint8_t a) {
  if (height < 2 || width < 2) return;
  const int bottom = row + height - 1, right = col + width - 1;
  for (int c = col + 1; c < right; ++c) {
    put(row, c, glyph::kHorizontal, a);
    put(bottom, c, glyph::kHorizontal, a);
  }
  for (int r = row + 1; r < bottom; ++r) {
    put(r, col, glyph::kVertical, a);
    put(r, right, glyph::kVertical, a);
  }
  put(row, col, glyph::kTopLeft, a);
  put(row, right, glyph::kTopRight, a);
  put(bottom, col, glyph::kBottomLeft, a);
  put(bottom, right, glyph::kBottomRight, a);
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

std::string Screen::row_text(int row) const {
  std::string out;
  for (int c = 0; c < kScreenCols; ++c) out += utf8(at(row, c).ch);
  return out;
}

}  // namespace forms
