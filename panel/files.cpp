// The existence test and the whole-file write of the panel's two files.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "forms/error.h"
#include "panel/settings.h"

namespace panel {

bool file_exists(const char* name) {
  struct stat st;
  return stat(name, &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

[[noreturn]] void fail(const char* message) {
  throw forms::RuntimeError(message);
}

// A folder that will not take a new file reads as "Permission denied": the
// message of a file that is not ours to write, rather than of a bad name.
[[noreturn]] void create_failed(int err) {
  if (err == EACCES || err == EPERM || err == EROFS) fail(forms::msg::kPermissionDenied);
  if (err == ENOSPC || err == EDQUOT) fail(forms::msg::kDiskFull);
  fail(forms::msg::kAccessError);
}

// A file size limit stands for a full disk as well.
[[noreturn]] void write_failed(int err) {
  if (err == ENOSPC || err == EDQUOT || err == EFBIG) fail(forms::msg::kDiskFull);
  fail(forms::msg::kAccessError);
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

// The temporary file; removed again unless it has been renamed into place.
class TempFile {
 public:
  explicit TempFile(const std::string& target) : path_(target + ".XXXXXX") {
    fd_ = mkostemp(path_.data(), O_CLOEXEC);
    if (fd_ < 0) create_failed(errno);
  }
  ~TempFile() {
    if (fd_ >= 0) close(fd_);
    if (!renamed_) unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  int close_now() {
    int r = close(fd_);
    fd_ = -1;
    return r;
  }
  void mark_renamed() { renamed_ = true; }

 private:
  std::string path_;
  int fd_ = -1;
  bool renamed_ = false;
};

void sync_folder_of(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);  // the rename is done; syncing the folder only makes it last
  close(fd);
}

}  // namespace

void write_file_whole(const char* name, const std::string& bytes) {
  // A symbolic link stays a link: the file it points to is the one replaced.
  std::string target = name;
  struct stat st;
  bool exists = stat(name, &st) == 0;
  if (exists) {
    if (char* real = realpath(name, nullptr)) {
      target = real;
      free(real);
    }
    // A folder, device or pipe of that name is not the file; leave it alone.
    if (!S_ISREG(st.st_mode)) fail(forms::msg::kAccessError);
    if (read_only(target, st)) fail(forms::msg::kAccessError);
  }

  TempFile temp(target);
  if (exists) {
    if (geteuid() == 0 && fchown(temp.fd(), st.st_uid, st.st_gid) != 0) {
      // Keeping the owner is a courtesy; the contents are what matter.
    }
    fchmod(temp.fd(), st.st_mode & 0777);
  } else {
    fchmod(temp.fd(), creation_mode());
  }

  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = write(temp.fd(), p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      write_failed(errno);
    }
    if (n == 0) write_failed(ENOSPC);
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (fsync(temp.fd()) != 0 && errno != EINVAL) write_failed(errno);
  if (temp.close_now() != 0 && errno != EINTR) write_failed(errno);

  if (rename(temp.path().c_str(), target.c_str()) != 0) {
    int err = errno;
    if (err == EBUSY || err == ETXTBSY) fail(forms::msg::kPermissionDenied);
    write_failed(err);
  }
  temp.mark_renamed();
  sync_folder_of(target);
}

}  // namespace panel
