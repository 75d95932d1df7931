#pragma once
// A fresh folder of a test's own, and a scope that works inside a folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <string>

class TempFolder {
 public:
  TempFolder() {
    char buf[] = "/tmp/meridock-test-XXXXXX";
    path_ = mkdtemp(buf);
  }
  ~TempFolder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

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

 private:
  std::string old_;
};
