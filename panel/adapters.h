#pragma once
// The display adapter table: the items of List1 and their adapter codes.
#include <array>
#include <string>

namespace panel {

struct DisplayAdapter {
  const char* item;  // the List1 item text, exactly as listed
  char code;         // the one-character adapter code of the render command line
};

// Row n is item n of List1, so a row's position is List1's list index.
extern const std::array<DisplayAdapter, 21> kDisplayAdapters;

// The adapter code of the selected row; empty when no row is selected (-1).
std::string adapter_code(int list_index);

}  // namespace panel
