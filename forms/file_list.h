#pragma once
// The file list: a list box of the files in a folder that match a pattern.
#include <sys/stat.h>

#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "cells/name_list.h"
#include "forms/controls.h"

namespace forms {

// What a read of a folder saw of it: which folder, its times, when the read
// began, and the names whose type came from a look past the folder (its
// symbolic links), with whether each was a regular file.
// The folder's list changes only with its times, except through those.
struct FolderStamp {
  bool valid = false;
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{}, ctime{}, read_at{};
  std::vector<std::pair<std::string, bool>> looked_up;
};

// What a read of a folder with times `st` (its fstat), begun at `read_at`
// (CLOCK_REALTIME), saw of it; the links are the reader's.
FolderStamp folder_stamp(const struct stat& st, const timespec& read_at);

// Whether a read of the folder stamped `last` could show other names now that
// it has times `now` (its fstat), at `clock` (CLOCK_REALTIME): another
// folder, another time, or a read made within the file system's timestamp
// granularity of the folder's last change, when a file added in the same tick
// leaves the times as they were.
bool folder_may_differ(const FolderStamp& last, const struct stat& now, const timespec& clock);

// Lists the regular files of a folder whose names match a pattern. Setting the
// path checks the folder and opens it; the folder is read when the list is next
// needed, so setting the path and then the pattern reads it once. Setting the
// same folder again reads it again only when it may have changed.
class FileListBox : public ListBox {
 public:
  FileListBox(std::string name, int top, int left, int width, int height, int tab_index);
  ~FileListBox() override;
  // Leading and trailing blanks are ignored; a relative text is taken from the
  // current folder. Throws "Path not found" and keeps the folder otherwise.
  void set_path(const std::string& text);
  const std::string& path() const { return path_; }
  void set_pattern(const std::string& pattern);
  const std::string& pattern() const { return pattern_; }
  std::string file_name() const { return text(); }

 private:
  void fetch_items() const override;
  std::string path_;
  // The list as the folder open at fd shows it now, without a read where
  // the folder cannot have changed since the last one.
  bool still_current(int fd) const;
  std::string pattern_ = "*.*";
  mutable bool stale_ = true;  // the list waits for a read of the folder
  mutable int opened_ = -1;    // the folder opened when the path was set, not yet read
  mutable FolderStamp stamp_;  // what the last read saw
};

// The names of the regular files (symbolic links followed) in folder that match
// pattern and do not begin with ".", sorted without regard to case. Throws
// "Path not found" when the folder cannot be opened.
cells::NameList list_files(const std::string& folder, const std::string& pattern);
bool pattern_matches(const std::string& pattern, const std::string& name);

}  // namespace forms
