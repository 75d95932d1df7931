#pragma once
// The manual page from its template (meridock.1.in) and the program's own
// tables: the synopsis and the options from the option table, the controls
// from the help table, so the page cannot tell of a control or an option
// otherwise than the program does. Made when the program is built.
#include <string>
#include <string_view>

namespace panel {

// Plain text as roff text lines: each sentence on a line of its own,
// backslashes, minus signs and quotes escaped, no line beginning with a
// control character.
std::string roff_text(std::string_view text);

// The template with @PROJECT_VERSION@ replaced by `version` and the lines
// @SYNOPSIS@, @OPTIONS@ and @CONTROLS@ by the tables.
std::string manual_page(std::string_view page_template, std::string_view version);

}  // namespace panel
