/*
 * Checks the start conditions, takes up the locale and environment, and picks the output stream.
 * take_locale comes before locale_char_status and yields the flag for probe_env, whose result
 * feeds probe_terminal. The locale stays process-wide state, and the problem checks return an
 * empty string when nothing stands in the way.
 */
#include "forms/term/startup.h"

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

#include "forms/utf8.h"

namespace forms {

namespace {

bool non_empty(const char* s) {
  return s != nullptr && *s != '\0';
}

}  // namespace

std::string start_problem(bool input_is_terminal, const char* term) {
  if (!input_is_terminal) return "meridock: standard input is not a terminal";
  if (!non_empty(term)) return "meridock: the TERM environment variable is not set";
  return {};
}

std::string refusal(const std::string& term, const std::string& missing) {
  if (missing.empty()) return "meridock: cannot use the terminal type \"" + term + "\"";
  return "meridock: the terminal type \"" + term + "\" cannot be used: it has no " + missing;
}

// Opens a file just to learn whether a descriptor is free. Only a full process or system table
// counts, so a missing /dev/null passes.
std::string descriptor_problem() {
  const int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int err = errno;
  if (probe >= 0) {
    close(probe);
    return {};
  }
  if (err != EMFILE && err != ENFILE) return {};
  return std::string("meridock: cannot read the terminal type's entry: ") + std::strerror(err);
}

// Byte 0x80 is entry 0: in Latin-1, 0xE9 fills entry 0x69 with U+00E9. Bytes that are no character
// alone stay 0.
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

// Gives 1 for exactly one character, 0 for an unfinished one, otherwise -1. In UTF-8, C3 gives 0,
// C3 A9 gives 1, and C3 A9 41 gives -1, since only two of three bytes are used.
int locale_char_status(std::string_view bytes) {
  wchar_t wc;
  std::mbstate_t st{};
  const std::size_t n = std::mbrtowc(&wc, bytes.data(), bytes.size(), &st);
  if (n == static_cast<std::size_t>(-2)) return 0;
  return n == bytes.size() ? 1 : -1;
}

bool take_locale() {
  const char* locale = std::setlocale(LC_ALL, nullptr);
  // A locale already chosen by the process is kept; only the default gives way to the
  // environment's.
  if (locale == nullptr || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0)
    std::setlocale(LC_ALL, "");
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  set_utf8_text(utf8);
  if (!utf8) {
    // What a single-byte character set (none for C) shows for its bytes past
    // ASCII; C1 controls among them keep their stand-ins.
    std::array<char32_t, 128> shown = locale_high_bytes();
    for (char32_t& wc : shown) {
      const bool control = wc < 0x20 || (wc >= 0x7F && wc < 0xA0);
      if (control || !std::iswprint(static_cast<wint_t>(wc))) wc = 0;
    }
    set_single_byte_chars(shown);
  }
  return utf8;
}

ProbeEnv probe_env(bool utf8) {
  ProbeEnv env;
  env.utf8 = utf8;
  env.no_color = non_empty(std::getenv("NO_COLOR"));
  // Unset or empty leaves the field's default, "0" gives 0 and other text 1.
  if (const char* acs = std::getenv("NCURSES_NO_UTF8_ACS"); non_empty(acs))
    env.no_utf8_acs = std::strcmp(acs, "0") == 0 ? 0 : 1;
  if (const char* term = std::getenv("TERM")) env.term = term;
  return env;
}

// When own comes back true, the stream was opened here and is the caller's to close.
FILE* terminal_output(bool* own) {
  *own = false;
  if (isatty(STDOUT_FILENO)) return stdout;
  if (FILE* tty = std::fopen("/dev/tty", "we")) {
    *own = true;
    return tty;
  }
  return stdout;
}

}  // namespace forms
