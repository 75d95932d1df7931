#pragma once
// The modal message box and its button sets, chosen by a type number.
#include <string>
#include <vector>

#include "forms/form.h"

namespace forms {

namespace button {
constexpr int kOk = 1, kCancel = 2, kAbort = 3, kRetry = 4, kIgnore = 5, kYes = 6, kNo = 7;
}

// A type number from its parts: a button set (bits 0-2), an icon (bits 4-6,
// which the box ignores: it shows none) and the default button (bits 8-9).
namespace box {
constexpr int kOkOnly = 0, kOkCancel = 1, kAbortRetryIgnore = 2, kYesNoCancel = 3, kYesNo = 4,
              kRetryCancel = 5;
constexpr int kNoIcon = 0;
constexpr int kFirstButton = 0 << 8, kSecondButton = 1 << 8, kThirdButton = 2 << 8;
constexpr int type(int buttons, int icon, int default_button) {
  return buttons | icon | default_button;
}
}  // namespace box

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

// How a box shows its message beyond its type: where its rows stand, how
// many cells they take at most, and a key that closes the box as Escape
// does (a help text's box closes with the key that asked for it).
struct BoxStyle {
  Align align = Align::Center;
  int width = 56;
  term::Key closes = term::Key::None;
};

// The box of Application::message_box: the message wrapped (a newline in it
// starts a new row), the type's buttons under it, the default one with the
// focus; Escape, the arrows and the access keys act as in the set.
class MessageBox : public Form {
 public:
  MessageBox(Application& app, const cells::Scheme& colours, const cells::TextLocale& locale,
             const std::string& message, int type, const std::string& title,
             const BoxStyle& style = {});
  // The number of the button chosen, 0 while none is.
  int answer() const { return answer_; }
  // Closed without a button: the set's answer for that.
  void close() { answer_ = set_.closed; }
  void handle(const term::Event& e) override;

 private:
  static int button_width(int b);
  ButtonSet set_;
  term::Key closes_;
  int answer_ = 0;
};

}  // namespace forms
