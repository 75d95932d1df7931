#pragma once
// The panel's module: its start-up, its handlers and the two message procedures.
#include <optional>
#include <string>

#include "forms/app.h"
#include "panel/cmdline.h"
#include "panel/settings.h"

namespace panel {

// Adds the forms Testmenu and Info with their handlers.
void add_forms(forms::Application& app);
// The program's start: load Testmenu (its load handler runs), put `scene`
// into File: as a pick in the file list would, show it.
void start(forms::Application& app, const std::optional<std::string>& scene = std::nullopt);
// The start without showing the panel, and what GO would do then: for
// --print, on an application without a screen.
GoVerdict verdict_at_start(forms::Application& app, const std::optional<std::string>& scene);

void ShowNotice(forms::Application& app, const std::string& message, int type,
                const std::string& title);
float AskChoice(forms::Application& app, const std::string& message, int type,
                const std::string& title);

// A number as one sign position (blank or "-") and its digits: 5 gives " 5".
std::string number_text(int n);

// What the handlers read of a loaded Testmenu's controls, by the field table
// through the form's typed handles (panel/testmenu_form.h).
PanelSnapshot snapshot(const forms::Form& testmenu);
SettingsRecord settings_from(const forms::Form& testmenu);
// Sets the controls in record order (raising their events as usual).
void apply_settings(forms::Form& testmenu, const SettingsRecord& r);

}  // namespace panel
