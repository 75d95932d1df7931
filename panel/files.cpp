// The existence test, the restore's read and the whole-file write of the
// panel's two files.
#include "panel/files.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <optional>
#include <utility>

#include "panel/errors.h"
#include "term/pending_file.h"

namespace panel {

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
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&& o) noexcept {
    std::swap(fd_, o.fd_);
    return *this;
  }
  int get() const { return fd_; }
  int close_now() {
    const int r = close(fd_);
    fd_ = -1;
    return r;
  }

 private:
  int fd_;
};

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

// Where the file a name stands for is, or would be created: a folder held
// open and a name in it.
struct Place {
  Fd folder;
  std::string name;
};

// Root may write any file, so for root a file without any write bit is the
// read-only file.
bool read_only(const Place& place, const struct stat& st) {
  if (geteuid() == 0) return (st.st_mode & 0222) == 0;
  return faccessat(place.folder.get(), place.name.c_str(), W_OK, AT_EACCESS) != 0 &&
         errno == EACCES;
}

// The place of a name, found one part of the path at a time, each part
// looked up in the folder held open before it, so that no part that was
// passed can be swapped for another on the way. Every symbolic link met,
// a folder's as well as the file's, is read from the link itself and, with
// owner_rule, followed only where may_follow() lets it; ".." goes up from
// the folder reached, as the system's own lookup does. When the last part
// does not exist, the place is where a save creates it. None for a loop of
// links, a part that is no folder, a path that ends in a folder's slash or
// a refused link.
std::optional<Place> find_place(const char* name, bool owner_rule) {
  constexpr int kMaxLinks = 40;  // as the system counts them
  int links = 0;
  std::string rest = name;
  Fd folder(open(!rest.empty() && rest[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  while (folder.get() >= 0) {
    const std::size_t start = rest.find_first_not_of('/');
    if (start == std::string::npos) break;  // no name after the slash
    const std::size_t end = rest.find('/', start);
    const std::string part = rest.substr(start, end - start);
    rest.erase(0, end == std::string::npos ? rest.size() : end);
    const bool last = rest.empty();
    if (part == "." || part == "..") {  // a folder: at the end, nothing is left to name the file
      if (part == "..") folder = Fd(openat(folder.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
      continue;
    }
    Fd at(openat(folder.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (at.get() < 0) {
      if (last && errno == ENOENT) return Place{std::move(folder), part};
      break;
    }
    struct stat st;
    if (fstat(at.get(), &st) != 0) break;
    if (S_ISLNK(st.st_mode)) {
      struct stat in;
      if (++links > kMaxLinks || fstat(folder.get(), &in) != 0) break;
      if (owner_rule && !may_follow(st, in)) break;
      char to[PATH_MAX];
      const ssize_t n = readlinkat(at.get(), "", to, sizeof to);
      if (n <= 0 || n == static_cast<ssize_t>(sizeof to)) break;
      if (to[0] == '/') folder = Fd(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
      rest.insert(0, to, static_cast<std::size_t>(n));
      continue;
    }
    if (last) return Place{std::move(folder), part};
    folder = std::move(at);  // the next lookup in it fails unless it is a folder
  }
  return std::nullopt;
}

// The place a read or a save may use; an access error where there is none.
Place resolve(const char* name) {
  std::optional<Place> place = find_place(name, true);
  if (!place) fail(msg::kAccessError);
  return std::move(*place);
}

// The temporary file beside the target in its folder, noted as pending while
// it exists so that a signal that ends the program removes it too; removed
// again unless it has been renamed into place. fd() is -1, with errno set,
// when it could not be created.
class TempFile {
 public:
  TempFile(int folder, const std::string& target) : folder_(folder) {
    int err = 0;
    {
      // Made and noted in one step: no signal comes in between.
      term::SignalsHeld held;
      fd_ = Fd(create(target));
      err = errno;
      created_ = fd_.get() >= 0;
      if (created_) term::set_pending_file(name_.c_str(), folder_);
    }
    errno = err;
  }
  ~TempFile() {
    if (!created_) return;
    if (!renamed_) unlinkat(folder_, name_.c_str(), 0);
    term::set_pending_file(nullptr);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int fd() const { return fd_.get(); }
  const std::string& name() const { return name_; }
  int close_now() { return fd_.close_now(); }
  void mark_renamed() { renamed_ = true; }

 private:
  // The target's name and six letters or digits no file of the folder has.
  int create(const std::string& target) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int tries = 0; tries < 100; ++tries) {
      unsigned char pick[6];
      if (getrandom(pick, sizeof pick, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof pick)) {
        // Without the kernel's random bytes, the clock's: another on each try.
        struct timespec t;
        clock_gettime(CLOCK_REALTIME, &t);
        std::uint64_t v = static_cast<std::uint64_t>(t.tv_nsec) ^
                          static_cast<std::uint64_t>(getpid()) << 32 ^
                          static_cast<std::uint64_t>(tries);
        for (unsigned char& c : pick) {
          v = v * 6364136223846793005ULL + 1442695040888963407ULL;
          c = static_cast<unsigned char>(v >> 56);
        }
      }
      name_ = target + ".";
      for (unsigned char c : pick) name_ += kLetters[c % (sizeof kLetters - 1)];
      const int fd = openat(folder_, name_.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
      if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;  // errno is EEXIST
  }

  int folder_;
  std::string name_;
  Fd fd_{-1};
  bool created_ = false;
  bool renamed_ = false;
};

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
void write_in_place(const Place& place, const struct stat& seen, const std::string& bytes) {
  const int in = place.folder.get();
  const char* name = place.name.c_str();
  int fd_raw = openat(in, name, O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  // A file this user may write but not read: there are no old bytes to keep.
  const bool readable = fd_raw >= 0;
  if (!readable && errno == EACCES)
    fd_raw = openat(in, name, O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  Fd fd(fd_raw);
  if (fd.get() < 0) open_failed(errno);
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != seen.st_dev ||
      st.st_ino != seen.st_ino)
    fail(msg::kAccessError);  // not the file that was looked at
  // A file with a second name, in a folder of another user's: that user may
  // have made the name there for a file of this user's elsewhere, for this
  // user to write over (the system stops that only where it is set to).
  // Written through a temporary file, the name would only have been parted
  // from the other file; here the other file itself would be written.
  struct stat folder;
  if (st.st_nlink > 1 && (fstat(in, &folder) != 0 || folder.st_uid != geteuid()))
    fail(msg::kAccessError);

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

bool file_exists(const char* name) {
  // Every link is followed, whoever made it: what the read or the save may
  // follow is theirs to say, with their notice, whatever the system is set to.
  const std::optional<Place> place = find_place(name, false);
  struct stat st;
  return place &&
         fstatat(place->folder.get(), place->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(st.st_mode);
}

SettingsRecord read_settings_file(const char* name) {
  // Not blocking on a pipe put there in the meantime; only a regular file is
  // read, and only through links that a save would follow.
  const Place place = resolve(name);
  Fd fd(openat(place.folder.get(), place.name.c_str(),
               O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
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
  const Place place = resolve(name);
  const int in = place.folder.get();
  struct stat st;
  const bool exists = fstatat(in, place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists) {
    // A folder, device or pipe of that name is not the file; leave it alone,
    // as a link that has taken the name since it was followed.
    if (!S_ISREG(st.st_mode)) fail(msg::kAccessError);
    if (read_only(place, st)) fail(msg::kAccessError);
  }

  TempFile temp(in, place.name);
  if (temp.fd() < 0) {
    const int err = errno;
    if (exists && folder_refused(err)) return write_in_place(place, st, bytes);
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

  if (renameat(in, temp.name().c_str(), in, place.name.c_str()) != 0) {
    const int err = errno;
    if (err == EBUSY || err == ETXTBSY) fail(msg::kPermissionDenied);
    write_failed(err);
  }
  temp.mark_renamed();
  // The rename is done; syncing the folder only makes it last.
  Fd folder(openat(in, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) fsync(folder.get());
}

}  // namespace panel
