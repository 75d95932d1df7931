#pragma once
#include "forms/app.h"

namespace panel {

// Adds the form Testmenu, whose controls are made from the control table each
// time it is loaded. Handlers are attached by the caller.
forms::Form& add_testmenu_form(forms::Application& app);

}  // namespace panel
