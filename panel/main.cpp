// MERIDOCK starts here, in the panel's module.
#include <clocale>
#include <cstdio>
#include <exception>

#include "forms/app.h"
#include "panel/testmenu.h"

int main() {
  std::setlocale(LC_ALL, "");
  std::unique_ptr<forms::Terminal> terminal;
  try {
    terminal = forms::make_curses_terminal();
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
      panel::start(app);
      app.run();
    } catch (const forms::RuntimeError& e) {
      app.fail(e);
    } catch (const std::bad_alloc&) {
      app.fail(forms::RuntimeError(forms::msg::kOutOfMemory));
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
  return status;
}
