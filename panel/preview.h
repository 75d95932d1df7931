#pragma once
// The command as GO would run it now, quoted as the interpreter gets it,
// shown under the panel when the terminal has rows to spare: a title row,
// then the command wrapped, or GO's
// refusal in the words of its notice. It takes no focus, keys or clicks and
// runs nothing.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "forms/form.h"
#include "panel/cmdline.h"

namespace panel {

inline constexpr const char* kPreviewTitle = "Command line";
// The title and up to three rows of text: the longest refusal, and the
// command of any usual line, wrapped at the screen's width (a line with many
// quotes or one-letter words can quote to more; the last cell then says so).
inline constexpr int kPreviewRows = 4;

// The rows of at most `width` cells that a text (read in `locale`) wraps
// into. Joined, the rows give the text back exactly, blanks included. With
// `at_blanks`, a row that would cut a word ends after the last blank before
// it instead, and a word longer than a row is cut; without, every row is
// filled.
std::vector<std::string> wrap_cells(const cells::TextLocale& locale, std::string_view text,
                                    int width, bool at_blanks = true);

// The text rows for a verdict: the command GO would run, or the notice's
// message and then what is wrong. Wrapped at blanks where that fits in
// `max_rows`, else filling every row.
std::vector<std::string> preview_rows(const cells::TextLocale& locale, const GoVerdict& verdict,
                                      int width, int max_rows);

// How many of the spare rows under the panel the preview takes: none when
// there is room for less than the title and one row of text.
int preview_height(int spare);

// What GO would read of the panel's controls now.
using PanelReader = std::function<PanelSnapshot()>;

// After a save: its file's path, for the preview's title row until the next
// change of a control.
using WrittenNote = std::function<void(const std::string& path)>;

// The title row: "Command line", and at its right the file last written
// ("Wrote" and the path, or the name alone where the path does not fit).
std::string preview_title(const cells::TextLocale& locale, const std::string& written_path);

// Gives the form the preview under it. It reads the controls through `read`
// on each drawing and builds the rows again only when a value has changed.
// The note it returns puts a written file on the title row.
WrittenNote attach_preview(forms::Form& testmenu, PanelReader read);

}  // namespace panel
