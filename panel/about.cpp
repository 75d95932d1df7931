/*
 * Defines the Info form and the switching between it and Testmenu. add_info_form only registers
 * the form with build as its callback; build adds the controls and an on_load handler that centres
 * the form by the screen size at that moment. The button unloads Info, while about_handler merely
 * hides Testmenu.
 */
#include "panel/about.h"

namespace panel {

using forms::Align;
using forms::Form;

namespace {

struct LabelRow {
  const char* name;
  int top, left, width, tab;
  const char* caption;
  int bg, fg;
};

// clang-format off
const LabelRow kLabels[] = {
  {"Label1", 1,  0, 61, 1, "MERIDOCK control panel - C++17 on ncurses",  7, 0},
  {"Label2", 3,  8, 43, 2, "the MERIDOCK developers",                    2, 0},
  {"Label3", 5, 10, 39, 3, "Contact: the project's issue tracker",      14, 0},
  {"Label4", 7, 17, 23, 4, "Version 1.0 - 31/12/92",                     3, 1},
};
// clang-format on

void build(Form& f) {
  auto ok = std::make_unique<forms::CommandButton>("Command1", 10, 24, 12, 3, 0);
  ok->set_caption("OK");
  ok->bg = 3;
  ok->cancel = true;  // Escape closes the box as OK does
  ok->on_click = [&f] {
    // Fetched before the unload, so that showing Testmenu does not go through the unloaded form.
    forms::Application& app = f.app();
    app.unload(f);
    app.show(app.form("Testmenu"));
  };
  f.add(std::move(ok));
  for (const LabelRow& row : kLabels) {
    auto label = std::make_unique<forms::Label>(row.name, row.top, row.left, row.width, 1, row.tab);
    label->set_caption(row.caption);
    label->align = Align::Center;
    label->bg = static_cast<uint8_t>(row.bg);
    label->fg = static_cast<uint8_t>(row.fg);
    f.add(std::move(label));
  }
  f.on_load = [&f] {
    forms::Application& app = f.app();
    app.set_scheme_entry(cells::scheme::kAccessKey, 4);
    f.left = centred(app.screen_width(), f.width);
    f.top = centred(app.screen_height(), f.height);
  };
}

}  // namespace

// Half the difference, a half to the even neighbour (as the floating-point
// rounding does), in integers: nothing here needs the maths library loaded.
int centred(int screen_size, int form_size) {
  const int d = screen_size - form_size;
  // Plain division would round -3 / 2 up to -1; this gives -2, which the parity test below relies
  // on.
  const int down = d >= 0 ? d / 2 : -((1 - d) / 2);  // d / 2 rounded down
  // An even difference halves exactly. Otherwise the even one of down and down + 1 wins: 17 gives
  // 8, 19 gives 10, -1 gives 0.
  return d % 2 == 0 || down % 2 == 0 ? down : down + 1;
}

Form& add_info_form(forms::Application& app) {
  auto form = std::make_unique<Form>(app, "Info", "About the Panel", 3, 15, 15, 63, 3, 0);
  form->build = build;
  // Moving the pointer leaves the Form at its address, so references to it stay valid.
  return app.add_form(std::move(form));
}

void about_handler(forms::Application& app) {
  app.hide(app.form("Testmenu"));
  app.show(app.form("Info"));
}

void info_start(forms::Application& app) {
  Form& info = app.form("Info");
  app.show(info);
  app.run();
  app.end_program(0);
}

}  // namespace panel
