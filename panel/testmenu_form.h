#pragma once
#include <array>
#include <memory>
#include <variant>

#include "forms/app.h"
#include "forms/file_list.h"
#include "panel/settings.h"

namespace panel {

// The control a field of the settings table is read from and set back into,
// of the kind its row names.
using FieldControl =
    std::variant<forms::TextBox*, forms::ListBox*, forms::MarkedControl*, forms::HScrollBar*>;

// The controls of Testmenu that the program reads and sets, found once when
// the form is built: a name missing from the control table, or a control of
// another kind, stops the build (std::logic_error) instead of a handler or a
// drawing when it runs.
struct TestmenuHandles {
  explicit TestmenuHandles(const forms::Form& testmenu);
  forms::TextBox &Text1, &Text2, &Text3;
  forms::FileListBox& File1;
  forms::ListBox& List1;
  forms::HScrollBar& HScroll1;
  forms::Label& Label13;
  forms::CommandButton &Command1, &Command2, &Command3, &Command4, &Command5;
  std::array<FieldControl, kPanelFields> field;  // in the field table's order
};

// The form Testmenu: its controls made from the control table each time it
// is loaded, then `attach` run to give them their handlers.
class Testmenu : public forms::Form {
 public:
  Testmenu(forms::Application& app, std::function<void(Testmenu&)> attach);
  // Valid while the form is loaded.
  const TestmenuHandles& handles() const { return *handles_; }

 private:
  std::unique_ptr<const TestmenuHandles> handles_;
};

Testmenu& add_testmenu_form(forms::Application& app, std::function<void(Testmenu&)> attach);

}  // namespace panel
