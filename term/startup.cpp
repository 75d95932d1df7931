#include "term/startup.h"

#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>

#include "cells/utf8.h"

namespace term {

using cells::is_control_char;
using cells::TextLocale;

namespace {

bool non_empty(const char* s) {
  return s != nullptr && *s != '\0';
}

// One character's bytes so far, as the converter alone judges them.
int mb_status(std::string_view bytes) {
  wchar_t wc;
  std::mbstate_t st{};
  const std::size_t n = std::mbrtowc(&wc, bytes.data(), bytes.size(), &st);
  if (n == static_cast<std::size_t>(-2)) return 0;
  return n == bytes.size() ? 1 : -1;
}

}  // namespace

std::optional<TerminalUnavailable::Reason> start_problem(bool input_is_terminal, const char* term) {
  if (!input_is_terminal) return TerminalUnavailable::Reason::NotATerminal;
  if (!non_empty(term)) return TerminalUnavailable::Reason::NoType;
  return std::nullopt;
}

int descriptor_problem() {
  const int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int err = errno;
  if (probe >= 0) {
    close(probe);
    return 0;
  }
  return err == EMFILE || err == ENFILE ? err : 0;
}

std::array<char32_t, 128> locale_high_bytes() {
  std::array<char32_t, 128> chars{};
  for (int b = 0x80; b < 0x100; ++b) {
    const char c = static_cast<char>(b);
    wchar_t wc;
    std::mbstate_t st{};
    if (std::mbrtowc(&wc, &c, 1, &st) == 1)
      chars[static_cast<std::size_t>(b - 0x80)] = static_cast<char32_t>(wc);
  }
  return chars;
}

int locale_char_status(std::string_view bytes) {
  const int status = mb_status(bytes);
  if (status != 0) return status;
  // The converter may judge a long character only once it has all of its
  // bytes (GB18030 takes 81 30 62 as the start of one of four), and then a
  // key typed after a broken start would wait with it and be lost: a start
  // counts only while one byte more can still continue it.
  if (bytes.size() >= static_cast<std::size_t>(MB_CUR_MAX)) return -1;
  std::string longer(bytes);
  longer.push_back('\0');
  for (int b = 0; b < 256; ++b) {
    longer.back() = static_cast<char>(b);
    if (mb_status(longer) >= 0) return 0;
  }
  return -1;
}

TextLocale take_locale() {
  const char* locale = std::setlocale(LC_ALL, nullptr);
  if (locale == nullptr || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0)
    std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return TextLocale();
  // What a single-byte character set (none for C) gives its bytes past ASCII,
  // and what it shows of them: C1 controls among them keep their stand-ins.
  const std::array<char32_t, 128> chars = locale_high_bytes();
  std::array<char32_t, 128> shown = chars;
  for (char32_t& wc : shown)
    if (is_control_char(wc) || !std::iswprint(static_cast<wint_t>(wc))) wc = 0;
  return TextLocale(chars, shown);
}

ProbeEnv probe_env(const TextLocale& locale) {
  ProbeEnv env;
  env.locale = locale;
  env.no_color = non_empty(std::getenv("NO_COLOR"));
  if (const char* acs = std::getenv("NCURSES_NO_UTF8_ACS"); non_empty(acs))
    env.no_utf8_acs = std::strcmp(acs, "0") == 0 ? 0 : 1;
  if (const char* term = std::getenv("TERM")) env.term = term;
  return env;
}

FILE* terminal_output(bool* own) {
  *own = false;
  if (isatty(STDOUT_FILENO)) return stdout;
  if (FILE* tty = std::fopen("/dev/tty", "we")) {
    *own = true;
    return tty;
  }
  return stdout;
}

}  // namespace term
