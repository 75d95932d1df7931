#include "term/pending_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "term/guard.h"

namespace term {

namespace {

char g_name[PATH_MAX];
int g_folder = AT_FDCWD;
volatile sig_atomic_t g_noted = 0;

}  // namespace

void set_pending_file(const char* name, int folder) {
  // The guard removes it when a signal ends the program.
  static const bool registered = guard::on_fatal_signal(remove_pending_file);
  static_cast<void>(registered);
  g_noted = 0;  // a signal while the name is copied finds nothing to remove
  if (name == nullptr || std::strlen(name) >= sizeof g_name) return;
  std::memcpy(g_name, name, std::strlen(name) + 1);
  g_folder = folder;
  g_noted = 1;
}

void remove_pending_file() {
  if (!g_noted) return;
  g_noted = 0;
  unlinkat(g_folder, g_name, 0);
}

SignalsHeld::SignalsHeld() : before_(guard::hold_ending_signals()) {}

SignalsHeld::~SignalsHeld() {
  guard::release_signals(before_);
}

}  // namespace term
