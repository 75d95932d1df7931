#pragma once
// The modal message box's button sets, chosen by a type number.
#include <string>
#include <vector>

namespace forms {

namespace button {
constexpr int kOk = 1, kCancel = 2, kAbort = 3, kRetry = 4, kIgnore = 5, kYes = 6, kNo = 7;
}

struct ButtonSet {
  std::vector<int> buttons;  // left to right
  int escape;                // the answer Escape gives, 0 for none
  int closed;                // the answer of a box closed without a button
};

// Bits 0-2 choose the set (6 and 7 are taken as 0).
const ButtonSet& button_set(int type);
// Bits 8-9 choose the default button; a value past the set's last is 0.
int default_button(int type);
// The caption of a button number, "&" before its access key.
const char* button_caption(int number);

}  // namespace forms
