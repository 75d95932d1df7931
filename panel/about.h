#pragma once
// The About box: the form Info, shown in place of the panel.
#include "forms/app.h"

namespace panel {

// Adds the form Info (not loaded) with its handlers.
forms::Form& add_info_form(forms::Application& app);
// The panel's About button: hide the panel, show Info modeless, return at once.
void about_handler(forms::Application& app);
// Half-way values go to the even neighbour, as the centring asks.
int centred(int screen_size, int form_size);
// The About module as a starting module: load and show Info, run until no form
// is loaded, then end.
void info_start(forms::Application& app);

}  // namespace panel
