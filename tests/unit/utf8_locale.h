#pragma once
// Which characters are wide or marks is the C library's locale: tests that
// draw such characters run in a UTF-8 one for their life, as on the
// terminals they are for, and put the caller's back afterwards. The tables a
// text is read in are handed to whatever reads it: those the start-up makes
// in a UTF-8 locale and in the C locale are here.
#include <clocale>
#include <string>

#include "cells/utf8.h"

class Utf8Locale {
 public:
  Utf8Locale() {
    const char* old = std::setlocale(LC_ALL, nullptr);
    old_ = old ? old : "C";
    std::setlocale(LC_ALL, "C.UTF-8");
  }
  ~Utf8Locale() { std::setlocale(LC_ALL, old_.c_str()); }
  Utf8Locale(const Utf8Locale&) = delete;
  Utf8Locale& operator=(const Utf8Locale&) = delete;

 private:
  std::string old_;
};

// UTF-8's tables.
inline const cells::TextLocale kUtf8;

// The C locale's tables: one byte a character, none past ASCII to show.
inline cells::TextLocale c_locale() {
  return cells::TextLocale::single_byte({});
}
