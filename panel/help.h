#pragma once
// Help for each control of the panel: what it does, the renderer option it
// sets and when, and the keys that work on it. F1 shows a control's entry in
// a box; the manual page's table of the controls is made from the same
// entries when the program is built (panel/manual.h).
#include <string>
#include <string_view>
#include <vector>

#include "forms/msgbox.h"

namespace panel {

// The keys that work on a kind of control.
enum class HelpKeys { Text, FileList, List, Options, Check, Quality, Button };

struct ControlHelp {
  const char* control;  // the control's name on the form
  const char* title;    // what the panel shows of it: its caption, or the label that names it
  const char* does;     // what it is for
  const char* option;   // the renderer option it sets, and when; empty where it sets none
  HelpKeys keys;
};

// One entry for each control that can take the focus, in the order the
// manual page lists them.
const std::vector<ControlHelp>& control_help();
// The entry of a control, or nullptr.
const ControlHelp* find_control_help(std::string_view control);

const char* keys_text(HelpKeys keys);

// What F1's box shows: what the control does, its option, its keys, and how
// the box closes, each a paragraph of its own (separated by newlines).
std::string help_box_text(const ControlHelp& help);
// The box's title: "Help:" and the entry's title.
std::string help_box_title(const ControlHelp& help);
// How the box shows it: at the left, and closed by F1 as by Escape. Every
// entry's box fits inside 80 by 24.
forms::BoxStyle help_box_style();

}  // namespace panel
