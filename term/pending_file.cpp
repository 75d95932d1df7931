#include "term/pending_file.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "term/guard.h"

namespace term {

namespace {

char g_path[PATH_MAX];
volatile sig_atomic_t g_noted = 0;

}  // namespace

void set_pending_file(const char* path) {
  // The guard removes it when a signal ends the program.
  static const bool registered = guard::on_fatal_signal(remove_pending_file);
  static_cast<void>(registered);
  g_noted = 0;  // a signal while the path is copied finds nothing to remove
  if (path == nullptr || std::strlen(path) >= sizeof g_path) return;
  std::memcpy(g_path, path, std::strlen(path) + 1);
  g_noted = 1;
}

void remove_pending_file() {
  if (!g_noted) return;
  g_noted = 0;
  unlink(g_path);
}

SignalsHeld::SignalsHeld() : before_(guard::hold_ending_signals()) {}

SignalsHeld::~SignalsHeld() {
  guard::release_signals(before_);
}

}  // namespace term
