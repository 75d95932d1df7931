#pragma once
// The render command line: seventeen pieces joined with nothing between them.
#include <string>

namespace panel {

// What the GO handler reads of the controls.
struct PanelSnapshot {
  std::string text3, text4, text5;
  std::string list1_text;  // text of the selected item, empty for none
  int option[14] = {};     // option[n] is the value of OptionN (-1 selected, 0 not)
  int check[9] = {};       // check[n] is the value of CheckN (0, 1 or 2)
  int quality = 0;         // HScroll1
};

constexpr std::size_t kMaxCommandLine = 124;

// Takes away blanks (code 32) from the front of a text only: tabs and trailing
// blanks stay. The command line and the defaults file both use it.
std::string without_leading_blanks(const std::string& t);

// Throws forms::RuntimeError("Illegal function call") for a Text3 of one to
// three characters (the output option cannot be formed) and for a line that
// holds a NUL byte. The caller checks the empty Text3 and the length limit.
std::string render_command_line(const PanelSnapshot& s);

}  // namespace panel
