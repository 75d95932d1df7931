#pragma once
// The panel on the headless terminal, started in a fresh folder of its own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "forms/app.h"
#include "forms/term/headless.h"
#include "panel/testmenu.h"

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

class PanelTest : public ::testing::Test {
 protected:
  PanelTest() : in_(folder_.path()), app_(term_) { panel::add_forms(app_); }
  void start() { panel::start(app_); }
  forms::Form& menu() { return app_.form("Testmenu"); }
  template <class T = forms::Control>
  T& control(const std::string& name) {
    return menu().get<T>(name);
  }
  std::string focus_name() {
    forms::Form* f = app_.active_form();
    return f && f->focus() ? f->focus()->name() : std::string();
  }
  // Runs the queued events through the loop as the program would.
  void run() { app_.run(); }

  TempFolder folder_;
  InFolder in_;
  forms::HeadlessTerminal term_;
  forms::Application app_;
};
