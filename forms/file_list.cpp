#include "forms/file_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "forms/error.h"

namespace forms {

using cells::NameList;

namespace {

char fold(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_char(char p, char n) {
  return p == '?' || fold(p) == fold(n);
}

// Iterative wildcard match with one back-track point for the last "*".
bool match_from(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && same_char(pattern[p], name[n])) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool fixed_match(std::string_view pattern, std::string_view name) {
  for (std::size_t i = 0; i < pattern.size(); ++i)
    if (!same_char(pattern[i], name[i])) return false;
  return true;
}

// What comes before the first "*" and after the last has a fixed length, so a
// name must begin and end with it; that alone decides a pattern like "*.kmx"
// and spares the back-tracking walk for every name of a big folder.
bool matches(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;  // every name, with or without a dot
  const std::size_t first = pattern.find('*');
  if (first == std::string_view::npos)
    return name.size() == pattern.size() && fixed_match(pattern, name);
  const std::size_t last = pattern.rfind('*');
  const std::string_view head = pattern.substr(0, first), tail = pattern.substr(last + 1);
  if (name.size() < head.size() + tail.size() || !fixed_match(head, name) ||
      !fixed_match(tail, name.substr(name.size() - tail.size())))
    return false;
  return first == last ||
         match_from(pattern.substr(first, last - first + 1),
                    name.substr(head.size(), name.size() - head.size() - tail.size()));
}

std::string trim_blanks(const std::string& s) {
  const std::size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// O_DIRECTORY and O_CLOEXEC as opendir() opens, so the same folders fail; -1 then.
int open_folder(const std::string& folder) {
  return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// A regular file, symbolic links followed.
bool regular_at(int fd, const char* name) {
  struct stat st;
  return fstatat(fd, name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

// Reads the folder open at fd and closes it. Where `looked_up` is given, the
// names whose type a symbolic link decides go there with what it decided.
NameList read_folder(int fd, const std::string& pattern,
                     std::vector<std::pair<std::string, bool>>* looked_up = nullptr) {
  NameList names;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return names;
  }
  try {
    while (const dirent* e = readdir(dir)) {
      const std::string_view name(e->d_name);
      if (name[0] == '.' || !matches(pattern, name)) continue;
      bool regular = e->d_type == DT_REG;
      bool link = e->d_type == DT_LNK;
      if (e->d_type == DT_UNKNOWN) {
        struct stat st;
        const bool seen = fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
        link = seen && S_ISLNK(st.st_mode);
        regular = seen && S_ISREG(st.st_mode);
      }
      if (link) {
        regular = regular_at(fd, e->d_name);
        if (looked_up) looked_up->emplace_back(std::string(name), regular);
      }
      if (regular) names.push_back(name);
    }
  } catch (...) {
    closedir(dir);
    throw;
  }
  closedir(dir);
  names.sort_folded();
  return names;
}

std::string current_folder() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

bool operator==(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// a - b in nanoseconds.
long long nanoseconds_between(const timespec& a, const timespec& b) {
  return (static_cast<long long>(a.tv_sec) - b.tv_sec) * 1000000000LL + (a.tv_nsec - b.tv_nsec);
}

}  // namespace

// A file system that keeps only seconds (or two, as FAT) is taken to tick
// every two seconds. One that keeps nanoseconds still stamps from the
// kernel's coarse clock, a timer tick (1 to 10 ms) behind; 20 ms covers it.
FolderStamp folder_stamp(const struct stat& st, const timespec& read_at) {
  FolderStamp s;
  s.valid = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.mtime = st.st_mtim;
  s.ctime = st.st_ctim;
  s.read_at = read_at;
  return s;
}

bool folder_may_differ(const FolderStamp& last, const struct stat& now, const timespec& clock) {
  if (!last.valid || last.dev != now.st_dev || last.ino != now.st_ino ||
      !(last.mtime == now.st_mtim) || !(last.ctime == now.st_ctim))
    return true;
  const bool nanoseconds = now.st_mtim.tv_nsec != 0 || now.st_ctim.tv_nsec != 0;
  const long long tick = nanoseconds ? 20000000LL : 2000000000LL;
  const timespec& changed =
      nanoseconds_between(now.st_ctim, now.st_mtim) > 0 ? now.st_ctim : now.st_mtim;
  // The clock may also have gone back since: that too is no proof.
  const long long since = nanoseconds_between(last.read_at, changed);
  return since < tick || nanoseconds_between(clock, last.read_at) < 0;
}

bool pattern_matches(const std::string& pattern, const std::string& name) {
  return matches(pattern, name);
}

// The open folder's full name without links, as realpath() gives it: the
// kernel's own name for it where /proc has one, one call where realpath()
// makes one for each part of the path (a focus entry sets the path again).
namespace {

bool folder_name(int fd, const std::string& path, std::string* name) {
  char link[PATH_MAX];
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(self.c_str(), link, sizeof link);
  const std::string_view gone = " (deleted)";
  if (n > 0 && n < static_cast<ssize_t>(sizeof link) && link[0] == '/') {
    const std::string_view seen(link, static_cast<std::size_t>(n));
    if (seen.size() < gone.size() || seen.substr(seen.size() - gone.size()) != gone) {
      *name = std::string(seen);
      return true;
    }
  }
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved)) return false;
  *name = resolved;
  return true;
}

}  // namespace

NameList list_files(const std::string& folder, const std::string& pattern) {
  const int fd = open_folder(folder);
  if (fd < 0) throw RuntimeError(msg::kPathNotFound);
  return read_folder(fd, pattern);
}

FileListBox::FileListBox(std::string name, int at_top, int at_left, int cols, int rows, int tab)
    : ListBox(std::move(name), at_top, at_left, cols, rows, tab), path_(current_folder()) {}

FileListBox::~FileListBox() {
  if (opened_ >= 0) close(opened_);
}

void FileListBox::set_path(const std::string& text) {
  const std::string t = trim_blanks(text);
  if (t.empty()) throw RuntimeError(msg::kPathNotFound);
  // A relative text is taken from the program's current folder (where the list
  // starts), so the same text names the same folder every time it is set.
  const std::string joined = t[0] == '/' ? t : current_folder() + "/" + t;
  // A folder that cannot be opened fails here, when its path is set; reading it waits.
  const int fd = open_folder(joined);
  if (fd < 0) throw RuntimeError(msg::kPathNotFound);
  std::string resolved;
  if (!folder_name(fd, joined, &resolved)) {
    close(fd);
    throw RuntimeError(msg::kPathNotFound);
  }
  if (opened_ >= 0) close(opened_);
  opened_ = -1;
  path_ = resolved;
  clear_selection();
  if (!stale_ && still_current(fd)) {
    close(fd);
    return;
  }
  opened_ = fd;
  stale_ = true;
}

void FileListBox::set_pattern(const std::string& pattern) {
  pattern_ = pattern;
  stale_ = true;
  clear_selection();
}

bool FileListBox::still_current(int fd) const {
  struct stat st;
  timespec now{};
  if (fstat(fd, &st) != 0 || clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  // A new pattern makes the list stale, so the stamp is always of this one.
  if (folder_may_differ(stamp_, st, now)) return false;
  for (const auto& [name, regular] : stamp_.looked_up)
    if (regular_at(fd, name.c_str()) != regular) return false;
  return true;
}

void FileListBox::fetch_items() const {
  if (!stale_) return;
  stale_ = false;
  NameList& names = stored_items();
  names.clear();  // before the new names are read: one list's memory at a time
  stamp_ = FolderStamp{};
  int fd = opened_;
  opened_ = -1;
  if (fd < 0) fd = open_folder(path_);
  if (fd < 0) return;  // the folder has gone: nothing to list
  // The folder's times before the read: a change during it shows next time.
  struct stat st;
  timespec read_at;
  FolderStamp seen;
  if (fstat(fd, &st) == 0 && clock_gettime(CLOCK_REALTIME, &read_at) == 0)
    seen = folder_stamp(st, read_at);
  names = read_folder(fd, pattern_, &seen.looked_up);
  stamp_ = std::move(seen);
}

}  // namespace forms
