#pragma once
// Which characters are wide or marks is the locale's: tests that draw such
// characters run in a UTF-8 one for their life, as on the terminals they are
// for, and put the caller's back afterwards.
#include <clocale>
#include <string>

#include "cells/utf8.h"

class Utf8Locale {
 public:
  Utf8Locale() {
    const char* old = std::setlocale(LC_ALL, nullptr);
    old_ = old ? old : "C";
    std::setlocale(LC_ALL, "C.UTF-8");
    cells::set_text_locale(cells::TextLocale());
  }
  ~Utf8Locale() { std::setlocale(LC_ALL, old_.c_str()); }
  Utf8Locale(const Utf8Locale&) = delete;
  Utf8Locale& operator=(const Utf8Locale&) = delete;

 private:
  std::string old_;
};

// The texts read in `locale` for the life of the object, in UTF-8 again afterwards.
class TextLocaleFor {
 public:
  explicit TextLocaleFor(const cells::TextLocale& locale) { cells::set_text_locale(locale); }
  ~TextLocaleFor() { cells::set_text_locale(cells::TextLocale()); }
  TextLocaleFor(const TextLocaleFor&) = delete;
  TextLocaleFor& operator=(const TextLocaleFor&) = delete;
};

// The C locale's tables: one byte a character, none past ASCII to show.
inline cells::TextLocale c_locale() {
  return cells::TextLocale::single_byte({});
}
