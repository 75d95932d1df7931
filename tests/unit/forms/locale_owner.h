#pragma once
// Holds a control that no form holds, its texts read in a locale the test
// gives, as a form hands a control its application's.
#include <memory>
#include <vector>

#include "cells/utf8.h"
#include "forms/controls.h"

class LocaleOwner final : public forms::ControlOwner {
 public:
  explicit LocaleOwner(const cells::TextLocale& locale) : locale_(locale) {}
  const std::vector<std::unique_ptr<forms::Control>>& controls() const override { return none_; }
  void set_focus(forms::Control*) override {}
  const cells::TextLocale& locale() const override { return locale_; }

 private:
  cells::TextLocale locale_;
  std::vector<std::unique_ptr<forms::Control>> none_;
};
