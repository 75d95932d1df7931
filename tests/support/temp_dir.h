#pragma once
// A fresh folder of a test's own, removed with everything in it, and a scope
// that works inside a folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <optional>
#include <string>
#include <string_view>

namespace support {

class TempDir {
 public:
  // A new folder in `base`, or where TMPDIR says (else /tmp) when empty.
  // When it goes, everything in it goes too, folders a test locked included.
  explicit TempDir(const std::string& base = {});
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }
  void write(std::string_view name, std::string_view bytes, bool executable = false) const;
  std::optional<std::string> read(std::string_view name) const;
  bool exists(std::string_view name) const;

 private:
  std::string path_;
};

// Changes into a folder for the life of the object.
class InFolder {
 public:
  explicit InFolder(const std::string& path) {
    char buf[PATH_MAX];
    old_ = getcwd(buf, sizeof buf) ? buf : "/";
    if (chdir(path.c_str()) != 0) ADD_FAILURE() << "cannot enter " << path;
  }
  ~InFolder() {
    if (chdir(old_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << old_;
  }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::string old_;
};

}  // namespace support
