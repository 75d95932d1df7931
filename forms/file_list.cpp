#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "forms/controls.h"
#include "forms/error.h"

namespace forms {

namespace {

char fold(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool match_from(const char* p, const char* n) {
  // Iterative wildcard match with one back-track point for the last "*".
  const char *star = nullptr, *resume = nullptr;
  while (*n) {
    if (*p == '*') {
      star = p++;
      resume = n;
    } else if (*p == '?' || (*p && fold(*p) == fold(*n))) {
      ++p;
      ++n;
    } else if (star) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == '\0';
}

std::string trim_blanks(const std::string& s) {
  const std::size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string current_folder() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

}  // namespace

bool pattern_matches(const std::string& pattern, const std::string& name) {
  if (pattern == "*.*") return true;  // every name, with or without a dot
  return match_from(pattern.c_str(), name.c_str());
}

std::vector<std::string> list_files(const std::string& folder, const std::string& pattern) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) throw RuntimeError(msg::kPathNotFound);
  const int fd = dirfd(dir);
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const std::string name = e->d_name;
    if (!pattern_matches(pattern, name)) continue;
    bool regular = e->d_type == DT_REG;
    if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      struct stat st;
      regular = fstatat(fd, e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
    }
    if (regular) names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const int c = strcasecmp(a.c_str(), b.c_str());
    return c != 0 ? c < 0 : a < b;
  });
  return names;
}

FileListBox::FileListBox(std::string name, int top, int left, int width, int height, int tab_index)
    : ListBox(std::move(name), top, left, width, height, tab_index), path_(current_folder()) {
  try {
    reread();
  } catch (const RuntimeError&) {
    // An unreadable starting folder lists nothing; setting a path reports it.
  }
}

void FileListBox::set_path(const std::string& text) {
  const std::string t = trim_blanks(text);
  if (t.empty()) throw RuntimeError(msg::kPathNotFound);
  // A relative text is taken from the program's current folder (where the list
  // starts), so the same text names the same folder every time it is set.
  const std::string joined = t[0] == '/' ? t : current_folder() + "/" + t;
  char resolved[PATH_MAX];
  struct stat st;
  if (!realpath(joined.c_str(), resolved) || stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode))
    throw RuntimeError(msg::kPathNotFound);
  std::vector<std::string> names = list_files(resolved, pattern_);
  path_ = resolved;
  replace_items(std::move(names));
}

void FileListBox::set_pattern(const std::string& pattern) {
  pattern_ = pattern;
  try {
    reread();
  } catch (const RuntimeError&) {
    replace_items({});  // the folder has gone: nothing to list
  }
}

void FileListBox::reread() {
  replace_items(list_files(path_, pattern_));
}

}  // namespace forms
