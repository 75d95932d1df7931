#pragma once
// The panel on the headless terminal, started in a fresh folder of its own.
#include <gtest/gtest.h>

#include <string>

#include "forms/app.h"
#include "panel/testmenu.h"
#include "term/headless.h"
#include "tests/support/temp_dir.h"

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

  support::TempDir folder_;
  support::InFolder in_;
  term::HeadlessTerminal term_;
  forms::Application app_;
};
