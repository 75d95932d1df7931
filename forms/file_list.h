#pragma once
// The file list: a list box of the files in a folder that match a pattern.
#include <string>

#include "forms/controls.h"
#include "forms/name_list.h"

namespace forms {

// Lists the regular files of a folder whose names match a pattern. Setting the
// path checks the folder and opens it; the folder is read when the list is next
// needed, so setting the path and then the pattern reads it once.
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
  std::string pattern_ = "*.*";
  mutable bool stale_ = true;  // the list waits for a read of the folder
  mutable int opened_ = -1;    // the folder opened when the path was set, not yet read
};

// The names of the regular files (symbolic links followed) in folder that match
// pattern and do not begin with ".", sorted without regard to case. Throws
// "Path not found" when the folder cannot be opened.
NameList list_files(const std::string& folder, const std::string& pattern);
bool pattern_matches(const std::string& pattern, const std::string& name);

}  // namespace forms
