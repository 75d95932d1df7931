#include "forms/term/startup.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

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

bool take_locale() {
  const char* locale = std::setlocale(LC_ALL, nullptr);
  if (locale == nullptr || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0)
    std::setlocale(LC_ALL, "");
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  set_utf8_text(utf8);
  return utf8;
}

ProbeEnv probe_env(bool utf8) {
  ProbeEnv env;
  env.utf8 = utf8;
  env.no_color = non_empty(std::getenv("NO_COLOR"));
  env.no_utf8_acs = non_empty(std::getenv("NCURSES_NO_UTF8_ACS"));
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

}  // namespace forms
