// Preloaded into the panel by the fault tests: stands in the way of the calls
// that read and write the panel's files. open() and openat() are one to it,
// and so are rename() and renameat(); a path relative to a folder held open
// is that folder's path and the name.
//   FAULT_WRITE_MATCH         write() to a file whose path holds it is held:
//     FAULT_WRITE_MODE=pause    writes half of the first such write, creates
//                               FAULT_WRITE_MARKER, then waits for a signal;
//     FAULT_WRITE_MODE=trickle  creates the marker, then lets at most a few
//                               bytes through per call, slowly (short writes).
//   FAULT_READ_MATCH          read() from a file whose path holds it fails with EIO.
//   FAULT_FSYNC_MATCH         fsync() of a file whose path holds it fails with EIO.
//   FAULT_TRACE               a file that gets one line for each call on a
//                             path holding FAULT_TRACE_MATCH, once the call is
//                             made: "open PATH" (a file opened to read or write,
//                             or created), "write PATH", "pwrite PATH",
//                             "fallocate PATH", "ftruncate PATH", "fsync PATH",
//                             and for each rename "rename FROM TO";
//   FAULT_TRACE_NAP_MS        then each such call (renames: whose target
//                             holds FAULT_TRACE_MATCH) takes that much longer
//                             to return, so that a signal can be sent between
//                             any two of them.
//   FAULT_SWAP_MATCH          the first open to read or write, not to create,
//                             of a path that holds it first renames
//                             FAULT_SWAP_LINK over FAULT_SWAP_PATH (unset: that
//                             path), moving a folder there aside to the same
//                             name with ".gone" after it: the name changes
//                             between the program's look at it and its open,
//                             as another user racing it could make it.
//   FAULT_HOLD_MATCH          the first open to write, not to create, of a path
//                             that holds it first creates FAULT_HOLD_MARKER,
//                             then waits until the marker is gone: the test
//                             changes the folder meanwhile, as someone else.
// Without them every call goes straight through.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

template <class Fn>
Fn next_fn(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

using WriteFn = ssize_t (*)(int, const void*, size_t);
using ReadFn = ssize_t (*)(int, void*, size_t);
using FsyncFn = int (*)(int);
using RenameFn = int (*)(const char*, const char*);
using RenameatFn = int (*)(int, const char*, int, const char*);
using OpenFn = int (*)(const char*, int, ...);
using OpenatFn = int (*)(int, const char*, int, ...);
using PwriteFn = ssize_t (*)(int, const void*, size_t, off_t);
using FtruncateFn = int (*)(int, off_t);
using FallocateFn = int (*)(int, int, off_t, off_t);

WriteFn real_write() {
  static WriteFn fn = next_fn<WriteFn>("write");
  return fn;
}

// The path of an open descriptor, or "" when it has none.
void fd_path(int fd, char* path, size_t size) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, size - 1);
  path[n > 0 ? n : 0] = '\0';
}

// The path a call names: the folder's path and the name, for a name relative
// to a folder held open.
void call_path(int folder, const char* name, char* path, size_t size) {
  path[0] = '\0';
  if (name[0] != '/' && folder != AT_FDCWD) {
    fd_path(folder, path, size);
    strncat(path, "/", size - strlen(path) - 1);
  }
  strncat(path, name, size - strlen(path) - 1);
}

bool aimed_at(int fd, const char* variable) {
  const char* match = getenv(variable);
  if (!match || !*match) return false;
  char path[PATH_MAX];
  fd_path(fd, path, sizeof path);
  return strstr(path, match) != nullptr;
}

OpenFn real_open() {
  static OpenFn fn = next_fn<OpenFn>("open");
  return fn;
}

void trace(const char* what, const char* a, const char* b = nullptr) {
  const char* file = getenv("FAULT_TRACE");
  if (!file || !*file) return;
  char line[2 * PATH_MAX + 32];
  const int n = snprintf(line, sizeof line, "%s %s%s%s\n", what, a, b ? " " : "", b ? b : "");
  const int fd = real_open()(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (real_write()(fd, line, static_cast<size_t>(n)) != n) {
    // A lost line shows as a wrong order in the test.
  }
  close(fd);
}

void nap_ms(long ms);

void nap_after_trace() {
  const char* ms = getenv("FAULT_TRACE_NAP_MS");
  if (ms && *ms) nap_ms(atol(ms));
}

void trace_fd(const char* what, int fd) {
  if (!getenv("FAULT_TRACE") || !aimed_at(fd, "FAULT_TRACE_MATCH")) return;
  char path[PATH_MAX];
  fd_path(fd, path, sizeof path);
  trace(what, path);
  nap_after_trace();
}

// A call made, then traced: errno as the call left it.
template <class R>
R traced(const char* what, int fd, R result) {
  const int saved = errno;
  trace_fd(what, fd);
  errno = saved;
  return result;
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
  if (count == 0) return next(fd, buf, count);
  if (!aimed_at(fd, "FAULT_WRITE_MATCH")) return traced("write", fd, next(fd, buf, count));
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

extern "C" ssize_t read(int fd, void* buf, size_t count) {
  static ReadFn next = next_fn<ReadFn>("read");
  if (aimed_at(fd, "FAULT_READ_MATCH")) {
    errno = EIO;
    return -1;
  }
  return next(fd, buf, count);
}

extern "C" int fsync(int fd) {
  static FsyncFn next = next_fn<FsyncFn>("fsync");
  if (aimed_at(fd, "FAULT_FSYNC_MATCH")) {
    errno = EIO;
    return traced("fsync", fd, -1);
  }
  return traced("fsync", fd, next(fd));
}

namespace {

int traced_rename(int r, const char* from, const char* to) {
  const int saved = errno;
  trace("rename", from, to);
  const char* match = getenv("FAULT_TRACE_MATCH");
  if (match && *match && strstr(to, match)) nap_after_trace();
  errno = saved;
  return r;
}

bool exists(const char* path) {
  return access(path, F_OK) == 0;
}

// The swap and the hold, before an open of `path` with `flags`.
void before_open(const char* path, int flags) {
  if (flags & (O_PATH | O_CREAT | O_TMPFILE)) return;
  static bool swapped = false;
  const char* swap = getenv("FAULT_SWAP_MATCH");
  if (swap && *swap && !swapped && strstr(path, swap)) {
    swapped = true;
    const char* link = getenv("FAULT_SWAP_LINK");
    const char* over = getenv("FAULT_SWAP_PATH");
    if (!over || !*over) over = path;
    struct stat st;
    if (stat(over, &st) == 0 && S_ISDIR(st.st_mode)) {
      char aside[PATH_MAX];
      snprintf(aside, sizeof aside, "%s.gone", over);
      rename(over, aside);
    }
    if (link) rename(link, over);
  }
  static bool held = false;
  const char* hold = getenv("FAULT_HOLD_MATCH");
  const char* marker = getenv("FAULT_HOLD_MARKER");
  if (hold && *hold && marker && !held && (flags & O_ACCMODE) != O_RDONLY && strstr(path, hold)) {
    held = true;
    const int fd = real_open()(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
    while (exists(marker)) nap_ms(5);
  }
}

mode_t mode_arg(int flags, va_list ap) {
  return flags & (O_CREAT | O_TMPFILE) ? static_cast<mode_t>(va_arg(ap, int)) : 0;
}

int traced_open(int fd, int flags) {
  if (fd < 0 || (flags & (O_DIRECTORY | O_PATH))) return fd;
  return traced("open", fd, fd);
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
  static RenameFn next = next_fn<RenameFn>("rename");
  return traced_rename(next(from, to), from, to);
}

extern "C" int renameat(int from_folder, const char* from, int to_folder, const char* to) {
  static RenameatFn next = next_fn<RenameatFn>("renameat");
  const int r = next(from_folder, from, to_folder, to);
  const int saved = errno;
  char from_path[PATH_MAX], to_path[PATH_MAX];
  call_path(from_folder, from, from_path, sizeof from_path);
  call_path(to_folder, to, to_path, sizeof to_path);
  errno = saved;
  return traced_rename(r, from_path, to_path);
}

extern "C" int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  before_open(path, flags);
  return traced_open(real_open()(path, flags, mode), flags);
}

extern "C" int openat(int folder, const char* name, int flags, ...) {
  static OpenatFn next = next_fn<OpenatFn>("openat");
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  char path[PATH_MAX];
  call_path(folder, name, path, sizeof path);
  before_open(path, flags);
  return traced_open(next(folder, name, flags, mode), flags);
}

extern "C" ssize_t pwrite(int fd, const void* buf, size_t count, off_t at) {
  static PwriteFn next = next_fn<PwriteFn>("pwrite");
  return traced("pwrite", fd, next(fd, buf, count, at));
}

extern "C" int ftruncate(int fd, off_t length) {
  static FtruncateFn next = next_fn<FtruncateFn>("ftruncate");
  return traced("ftruncate", fd, next(fd, length));
}

extern "C" int fallocate(int fd, int mode, off_t at, off_t length) {
  static FallocateFn next = next_fn<FallocateFn>("fallocate");
  return traced("fallocate", fd, next(fd, mode, at, length));
}
