// Preloaded into the panel by the fault tests: stands in the way of write()
// to a file whose path holds FAULT_WRITE_MATCH.
//   FAULT_WRITE_MODE=pause    writes half of the first such write, creates
//                             FAULT_WRITE_MARKER, then waits to be killed;
//   FAULT_WRITE_MODE=trickle  creates the marker, then lets at most a few
//                             bytes through per call, slowly (short writes).
// Without FAULT_WRITE_MATCH every write goes straight through.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

namespace {

using WriteFn = ssize_t (*)(int, const void*, size_t);

WriteFn real_write() {
  static WriteFn fn = reinterpret_cast<WriteFn>(dlsym(RTLD_NEXT, "write"));
  return fn;
}

bool aimed_at(int fd) {
  const char* match = getenv("FAULT_WRITE_MATCH");
  if (!match || !*match) return false;
  char link[64], path[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  return strstr(path, match) != nullptr;
}

void mark() {
  const char* marker = getenv("FAULT_WRITE_MARKER");
  if (!marker) return;
  const int fd = open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) close(fd);
}

void nap_ms(long ms) {
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0) {
  }
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buf, size_t count) {
  WriteFn next = real_write();
  if (count == 0 || !aimed_at(fd)) return next(fd, buf, count);
  const char* mode = getenv("FAULT_WRITE_MODE");
  if (mode && strcmp(mode, "pause") == 0) {
    const size_t half = count / 2;
    if (half > 0 && next(fd, buf, half) != static_cast<ssize_t>(half)) return -1;
    mark();
    for (;;) pause();
  }
  mark();
  nap_ms(15);
  return next(fd, buf, count < 5 ? count : 5);
}
