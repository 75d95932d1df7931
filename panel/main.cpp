// MERIDOCK starts here, in the panel's module.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>

#include "forms/app.h"
#include "panel/errors.h"
#include "panel/launch.h"
#include "panel/options.h"
#include "panel/terminal_texts.h"
#include "panel/testmenu.h"
#include "term/headless.h"
#include "term/startup.h"

namespace {

// Writes the text to standard output; a text that did not get there whole is
// a failure of the program, said on standard error.
int print(const std::string& text) {
  // Cleared first so that an old error is not reported as this one; a failure that sets no errno
  // is then printed as "write error".
  errno = 0;
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Output is buffered, so a full disk may show only at the flush; ferror also catches a write
  // that failed before it.
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  const int err = errno;
  std::fprintf(stderr, "meridock: cannot write to standard output: %s\n",
               err ? std::strerror(err) : "write error");
  return 1;
}

void say(const std::string& text) {
  std::fprintf(stderr, "meridock: %s\n", text.c_str());
}

// --print: the start without the panel or a terminal, and what GO would run
// then, or its refusal.
int print_launch(const std::optional<std::string>& scene) {
  std::setlocale(LC_ALL, "");
  term::HeadlessTerminal no_screen;
  no_screen.text_locale = term::take_locale();
  forms::Application app(no_screen);
  app.set_unattended(say);  // the start's notices
  try {
    panel::add_forms(app);
    const panel::GoVerdict verdict = panel::verdict_at_start(app, scene);
    if (verdict.launches()) return print(verdict.launch + "\n");
    say(verdict.message);
    if (verdict.title == panel::kErrorTitle) say(verdict.detail);
  } catch (const forms::RuntimeError& e) {
    say(e.what());
  } catch (const std::bad_alloc&) {
    say(panel::msg::kOutOfMemory);
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Decided before there is any terminal: help and version work without one.
  const panel::ProgramOptions options = panel::parse_options(argc, argv);
  switch (options.action) {
    case panel::ProgramOptions::Action::Help:
      return print(panel::help_text());
    case panel::ProgramOptions::Action::Version:
      return print(panel::version_text());
    case panel::ProgramOptions::Action::Usage:
      std::fputs(panel::usage_error_text(options).c_str(), stderr);
      return 2;
    case panel::ProgramOptions::Action::Print:
      return print_launch(options.scene);
    case panel::ProgramOptions::Action::Run:
      break;
  }
  panel::dry_run().on = options.dry_run;
  panel::stay().on = options.stay;

  std::setlocale(LC_ALL, "");
  std::unique_ptr<term::Terminal> terminal;
  try {
    terminal = term::make_curses_terminal(panel::terminal_texts());
  } catch (const term::TerminalUnavailable& why) {
    std::fprintf(stderr, "%s\n", panel::start_failure_text(why).c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  forms::Application app(*terminal);
  int status = 0;
  std::string failure;
  try {
    try {
      panel::add_forms(app);
      panel::start(app, options.scene);
      app.run();
      // The input ended: as EXIT.
      status = panel::stay().last_status;
    } catch (const forms::RuntimeError& e) {
      app.fail(e);
    } catch (const std::bad_alloc&) {
      app.fail(forms::RuntimeError(panel::msg::kOutOfMemory));
    }
  } catch (const forms::EndProgram& end) {
    status = end.status;
  } catch (const std::exception& e) {
    failure = e.what();
    status = 1;
  }
  terminal->restore();
  if (!app.fatal_message().empty()) failure = app.fatal_message();
  if (!failure.empty()) std::fprintf(stderr, "meridock: %s\n", failure.c_str());
  if (status == 0 && panel::dry_run().launch) status = print(*panel::dry_run().launch + "\n");
  return status;
}
