// The existence test, the restore's read and the whole-file write of the
// panel's two files.
#include "panel/files.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "panel/errors.h"
#include "term/pending_file.h"

namespace panel {

bool file_exists(const char* name) {
  struct stat st;
  return stat(name, &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

[[noreturn]] void fail(const char* message) {
  throw forms::RuntimeError(message);
}

// "Permission denied" is kept for a file that another program holds; a folder
// or file that the system will not let us write is an access error.
[[noreturn]] void open_failed(int err) {
  if (err == ETXTBSY || err == EBUSY) fail(msg::kPermissionDenied);
  if (err == ENOSPC || err == EDQUOT) fail(msg::kDiskFull);
  fail(msg::kAccessError);
}

// A file size limit stands for a full disk as well.
[[noreturn]] void write_failed(int err) {
  if (err == ENOSPC || err == EDQUOT || err == EFBIG) fail(msg::kDiskFull);
  fail(msg::kAccessError);
}

// The folder will not take a new file.
bool folder_refused(int err) {
  return err == EACCES || err == EPERM || err == EROFS;
}

// Root may write any file, so for root a file without any write bit is the
// read-only file.
bool read_only(const std::string& path, const struct stat& st) {
  if (geteuid() == 0) return (st.st_mode & 0222) == 0;
  return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

mode_t creation_mode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Closes a descriptor at the end of the scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int close_now() {
    const int r = close(fd_);
    fd_ = -1;
    return r;
  }

 private:
  int fd_;
};

// The temporary file beside the target, noted as pending while it exists so
// that a signal that ends the program removes it too; removed again unless it
// has been renamed into place. fd() is -1, with errno set, when it could not
// be created.
class TempFile {
 public:
  explicit TempFile(const std::string& target)
      : path_(target + ".XXXXXX"),
        fd_(mkostemp(path_.data(), O_CLOEXEC)),
        created_(fd_.get() >= 0) {
    if (created_) term::set_pending_file(path_.c_str());
  }
  ~TempFile() {
    if (!created_) return;
    if (!renamed_) unlink(path_.c_str());
    term::set_pending_file(nullptr);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int fd() const { return fd_.get(); }
  const std::string& path() const { return path_; }
  int close_now() { return fd_.close_now(); }
  void mark_renamed() { renamed_ = true; }

 private:
  std::string path_;
  Fd fd_;
  bool created_;
  bool renamed_ = false;
};

std::string folder_of(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void sync_folder_of(const std::string& path) {
  const std::string folder = folder_of(path);
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);  // the rename is done; syncing the folder only makes it last
  close(fd);
}

// The system's rule for following a link in a shared folder, kept whatever
// the system is set to: in a sticky folder that everyone may write, such as
// /tmp, a link that belongs neither to this user nor to the folder's owner
// may have been put there by anyone, to make this user write where it
// points; it is not followed.
bool may_follow(const struct stat& link, const struct stat& folder) {
  const mode_t shared = S_ISVTX | S_IWOTH;
  return (folder.st_mode & shared) != shared || link.st_uid == geteuid() ||
         link.st_uid == folder.st_uid;
}

// The file that a name stands for: symbolic links followed to their end, also
// when the last one names a file that does not exist yet, which the save then
// creates. A loop of links, or a link the rule above refuses, is an access
// error. Each link's owner is read from the link opened itself and its text
// from that same link, so that what was checked is what is followed.
std::string link_target(const char* name) {
  constexpr int kMaxLinks = 40;  // as the system counts them
  std::string path = name;
  for (int hops = 0; hops < kMaxLinks; ++hops) {
    Fd link(open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (link.get() < 0 || fstat(link.get(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    const std::string folder = folder_of(path);
    struct stat in;
    if (stat(folder.empty() ? "." : folder.c_str(), &in) != 0 || !may_follow(st, in))
      fail(msg::kAccessError);
    char to[PATH_MAX];
    const ssize_t n = readlinkat(link.get(), "", to, sizeof to);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof to)) fail(msg::kAccessError);
    const std::string next(to, static_cast<std::size_t>(n));
    path = next[0] == '/' ? next : folder + next;
  }
  fail(msg::kAccessError);
}

// Writes all of bytes at offset; false, with errno set, when a write fails.
bool pwrite_all(int fd, const char* p, std::size_t n, off_t at) {
  while (n > 0) {
    const ssize_t w = pwrite(fd, p, n, at);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = ENOSPC;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
    at += w;
  }
  return true;
}

void write_all(int fd, const std::string& bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      write_failed(errno);
    }
    if (n == 0) write_failed(ENOSPC);
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (fsync(fd) != 0 && errno != EINVAL) write_failed(errno);
}

// Reads until n bytes are in or the file ends; the count read.
std::size_t read_up_to(int fd, char* p, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = read(fd, p + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) fail(msg::kAccessError);
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return got;
}

// For a writable file in a folder that takes no new file, so that there is no
// temporary file to rename: the file itself is written, and must still hold
// its old bytes or its new ones, whole. The old bytes that the new ones cover
// are kept; the room for the new length is taken before anything is written;
// the part past the old end goes first, then the part over the old bytes, and
// only then is the file cut to the new length and synced. A failure on the
// way puts the old bytes and length back, and no signal that would end the
// program acts in between; once the file is cut, though, the old tail is
// gone, and a failing sync leaves the new bytes whole. (Only a kill that
// cannot be caught, or the power going, can still leave a mix of the two.)
void write_in_place(const std::string& path, const struct stat& seen, const std::string& bytes) {
  int fd_raw = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  // A file this user may write but not read: there are no old bytes to keep.
  const bool readable = fd_raw >= 0;
  if (!readable && errno == EACCES)
    fd_raw = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  Fd fd(fd_raw);
  if (fd.get() < 0) open_failed(errno);
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != seen.st_dev ||
      st.st_ino != seen.st_ino)
    fail(msg::kAccessError);  // not the file that was looked at

  const off_t old_size = st.st_size;
  const off_t new_size = static_cast<off_t>(bytes.size());
  const std::size_t over = static_cast<std::size_t>(std::min(old_size, new_size));
  std::string old(over, '\0');
  if (readable && read_up_to(fd.get(), &old[0], over) != over) fail(msg::kAccessError);

  term::SignalsHeld held;
  // A step that fails: the old bytes over what may have been written, the old
  // length, then the error.
  auto give_back = [&](int err, bool head_touched) {
    if (head_touched && readable) pwrite_all(fd.get(), old.data(), over, 0);
    [[maybe_unused]] const int cut = ftruncate(fd.get(), old_size);
    write_failed(err);
  };
  if (new_size > old_size) {
    // A file system that cannot reserve is left to the first write to find
    // the disk full, before the old bytes are touched.
    const int r = fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, old_size, new_size - old_size);
    if (r != 0 && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) write_failed(errno);
    if (!pwrite_all(fd.get(), bytes.data() + over, bytes.size() - over, old_size))
      give_back(errno, false);
  }
  if (!pwrite_all(fd.get(), bytes.data(), over, 0)) give_back(errno, true);
  const bool cut = new_size < old_size;
  if (cut && ftruncate(fd.get(), new_size) != 0) give_back(errno, true);
  if (fsync(fd.get()) != 0 && errno != EINVAL) {
    if (cut) write_failed(errno);
    give_back(errno, true);
  }
  if (fd.close_now() != 0 && errno != EINTR) write_failed(errno);
}

}  // namespace

SettingsRecord read_settings_file(const char* name) {
  // Not blocking on a pipe put there in the meantime; only a regular file is
  // read, and only through links that a save would follow.
  const std::string path = link_target(name);
  Fd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat st;
  if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) fail(msg::kAccessError);
  auto checked = [](const SettingsRecord& r) {
    check_settings(r);
    return r;
  };
  // A little first, then twice as much each time the record goes on.
  std::string bytes;
  for (std::size_t want = 64 << 10;; want = std::min(want * 2, kSettingsReadCap)) {
    const std::size_t had = bytes.size();
    bytes.resize(want);
    bytes.resize(had + read_up_to(fd.get(), &bytes[had], want - had));
    if (bytes.size() < want) return checked(parse_settings(bytes));
    if (std::optional<SettingsRecord> r = parse_settings_prefix(bytes)) return checked(*r);
    if (bytes.size() == kSettingsReadCap) {
      // Only the file's end right here can still finish the record.
      char more;
      if (read_up_to(fd.get(), &more, 1) == 0) return checked(parse_settings(bytes));
      fail(msg::kOutOfMemory);
    }
  }
}

void write_file_whole(const char* name, const std::string& bytes) {
  const std::string target = link_target(name);
  struct stat st;
  const bool exists = lstat(target.c_str(), &st) == 0;
  if (exists) {
    // A folder, device or pipe of that name is not the file; leave it alone,
    // as a link that has taken the name since it was followed.
    if (!S_ISREG(st.st_mode)) fail(msg::kAccessError);
    if (read_only(target, st)) fail(msg::kAccessError);
  }

  TempFile temp(target);
  if (temp.fd() < 0) {
    const int err = errno;
    if (exists && folder_refused(err)) return write_in_place(target, st, bytes);
    open_failed(err);
  }
  if (exists) {
    if (geteuid() == 0 && fchown(temp.fd(), st.st_uid, st.st_gid) != 0) {
      // Keeping the owner is a courtesy; the contents are what matter.
    }
    fchmod(temp.fd(), st.st_mode & 0777);
  } else {
    fchmod(temp.fd(), creation_mode());
  }

  write_all(temp.fd(), bytes);
  if (temp.close_now() != 0 && errno != EINTR) write_failed(errno);

  if (rename(temp.path().c_str(), target.c_str()) != 0) {
    const int err = errno;
    if (err == EBUSY || err == ETXTBSY) fail(msg::kPermissionDenied);
    write_failed(err);
  }
  temp.mark_renamed();
  sync_folder_of(target);
}

}  // namespace panel
