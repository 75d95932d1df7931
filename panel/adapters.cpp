/*
 * Keeps the fixed adapter table and turns a list position into the code that join_pieces writes
 * straight after "+d" or "-d".
 */
#include "panel/adapters.h"

namespace panel {

// There are no rows for "I" to "N"; "0-Autodetect disp" is cut short on purpose.
const std::array<DisplayAdapter, 21> kDisplayAdapters = {{
    {"0-Autodetect disp", '0'}, {"1-VGA 320x200", '1'},    {"2-MVGA 360x480", '2'},
    {"3-TSENG 3000", '3'},      {"4-TSENG 4000", '4'},     {"5-AT&T SVGA", '5'},
    {"6-OAK SVGA", '6'},        {"7-VIDEO 7 SVGA", '7'},   {"8-VIDEO 7 Vega VGA", '8'},
    {"9-PARADISE SVGA", '9'},   {"A-AHEAD A SVGA", 'A'},   {"B-AHEAD B SVGA", 'B'},
    {"C-C&T SVGA", 'C'},        {"D-ATI VGA Wonder", 'D'}, {"E-EVEREX SVGA", 'E'},
    {"F-TRIDENT SVGA", 'F'},    {"G-VESA Std.SVGA", 'G'},  {"H-Reserved", 'H'},
    {"O-TIGA/HERC.16", 'O'},    {"P-TIGA/HERC.24", 'P'},   {"Q-Reserved", 'Q'},
}};

std::string adapter_code(int list_index) {
  // Tested while still signed; past this line the cast and the unchecked indexing rely on 0 to 20.
  if (list_index < 0 || list_index >= static_cast<int>(kDisplayAdapters.size())) return "";
  // Position, not letter, picks the row: index 17 gives "H", 18 gives "O".
  return std::string(1, kDisplayAdapters[static_cast<std::size_t>(list_index)].code);
}

}  // namespace panel
