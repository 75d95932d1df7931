/*
 * Keeps one constant table of help entries and turns an entry into the text, title and style of
 * the box that shows it. A control's name leads to its entry, and the entry then goes to the
 * functions that build the box's text and title. The wording about keys is not stored in the
 * entries: each carries only a kind, which is turned into a sentence shared by every control of
 * that kind. The table is the only shared state and never changes once built. It is built during
 * static initialization, so an initializer in another source file must not count on it being
 * filled.
 */
#include "panel/help.h"

namespace panel {

namespace {

using K = HelpKeys;

// The options are the command line's own words (panel/cmdline.cpp); the
// tests hold each to what the command line does when the control changes.
const std::vector<ControlHelp> kHelp = {
    {"Text1",
     "Incl:", "The renderer's include folder. .DEF writes it into KORMAX.DEF; .CFG saves it.",
     "Not on the command line: KORMAX.DEF holds it as +l and the folder, leading blanks "
     "dropped.",
     K::Text},
    {"Text2", "Samp:",
     "The folder of the scene files, which the file list shows each time it gets the focus. "
     ".DEF writes it into KORMAX.DEF; .CFG saves it.",
     "Not on the command line: KORMAX.DEF holds it as the second +l and the folder, leading "
     "blanks dropped.",
     K::Text},
    {"Text3", "File:",
     "The scene file to render; a pick in the file list puts its name here. It is not saved.",
     "-i and the name, then -o and the name without its last four characters, with .tga added "
     "while TGA is chosen. GO refuses an empty name (\"Input File not selected!\") and one of "
     "one to three characters.",
     K::Text},
    {"File1", "File list",
     "The files of the Samp: folder: all of them until a settings file has been read at the "
     "start, then those ending in .kmx. A selection copies the name into File:.",
     "None of its own: the name it puts into File: gives -i and -o.", K::FileList},
    {"List1", "Display Card",
     "The display adapter the renderer shows the picture on while it traces.",
     "Its code, the first character of the entry, follows +d or -d in one word with the "
     "palette's code: +d03 for 0-Autodetect disp with palette 3. With nothing selected, no "
     "code.",
     K::List},
    {"Option5", "w80+h60   x1",
     "The image size, 80 by 60 pixels. The x number of each size is about how many times as "
     "many pixels it has as this one, and so how much longer it takes.",
     "+w80 +h60, and while Set start/end is clear the end line +e60.", K::Options},
    {"Option6", "w160+h120 x4", "The image size, 160 by 120 pixels, about 4 times 80 by 60.",
     "+w160 +h120, and while Set start/end is clear the end line +e120.", K::Options},
    {"Option7", "w320+h200 x15", "The image size, 320 by 200 pixels, about 15 times 80 by 60.",
     "+w320 +h200, and while Set start/end is clear the end line +e200.", K::Options},
    {"Option8", "w640+h480 x64", "The image size, 640 by 480 pixels, 64 times 80 by 60.",
     "+w640 +h480, and while Set start/end is clear the end line +e480.", K::Options},
    {"Option13", "w800+h600 x100",
     "The image size, 800 by 600 pixels, 100 times 80 by 60. .CFG does not save it: the next "
     "start has w80+h60.",
     "+w800 +h600, and while Set start/end is clear the end line +e600.", K::Options},
    {"Option9", "w1024+h768x164", "The image size, 1024 by 768 pixels, about 164 times 80 by 60.",
     "+w1024 +h768, and while Set start/end is clear the end line +e768.", K::Options},
    {"Option10", "TGA", "The output file's format: TGA, its name ending in .tga.",
     "+ft, and .tga at the end of the -o name.", K::Options},
    {"Option11", "DKB/QRT", "The output file's format: DKB/QRT.",
     "+fd; the -o name has no extension.", K::Options},
    {"Option12", "RAW", "The output file's format: RAW.", "+fr; the -o name has no extension.",
     K::Options},
    {"Option1", "0-HSV->RGB", "The palette of the display while it traces: HSV turned into RGB.",
     "Its code 0 ends the display word, after +d or -d and the adapter's code: +d0 with no "
     "adapter selected.",
     K::Options},
    {"Option2", "3-3/3/2 RGB",
     "The palette of the display while it traces: 3 bits of red, 3 of green, 2 of blue.",
     "Its code 3 ends the display word, after +d or -d and the adapter's code: +d3 with no "
     "adapter selected.",
     K::Options},
    {"Option3", "G-Grey Scale", "The palette of the display while it traces: shades of grey.",
     "Its code G ends the display word, after +d or -d and the adapter's code: +dG with no "
     "adapter selected.",
     K::Options},
    {"Option4", "H-Sierra HC", "The palette of the display while it traces: Sierra HC.",
     "Its code H ends the display word, after +d or -d and the adapter's code: +dH with no "
     "adapter selected.",
     K::Options},
    {"Check1", "Display tracing", "Shows the picture on the display while it is traced.",
     "+d when checked, -d when clear, in one word with the adapter's and the palette's codes. "
     "While it is checked, Verbose On adds nothing.",
     K::Check},
    {"Check2", "Verbose On", "The renderer reports in words how the render goes.",
     "+v, but only while Display tracing is clear: while that is checked, +v is dropped.",
     K::Check},
    {"Check3", "Prompt prior exit", "The renderer waits for a key before it ends.",
     "+p when checked.", K::Check},
    {"Check4", "Enable early exit", "A key can stop the render before it is done.",
     "+x when checked.", K::Check},
    {"Check5", "Antialias On", "Smooths the edges in the picture, at the cost of time.",
     "+a when checked.", K::Check},
    {"Check6", "Continue trace",
     "Goes on with a render that was stopped, from where its output file ends.", "+c when checked.",
     K::Check},
    {"Check7", "Save buffer on", "Writes the output file through a buffer of 30 KB.",
     "+b30 when checked.", K::Check},
    {"Check8", "Set start/end",
     "Renders only the lines from Start Line: to End Line:. It is not saved.",
     "Checked: +s and Start Line:, +e and End Line:, leading blanks dropped. Clear: +s0, and "
     "+e with the image's height (+e60 at 80 by 60).",
     K::Check},
    {"Text4",
     "Start Line:", "The first line to render, while Set start/end is checked. .CFG saves it.",
     "+s and the text, leading blanks dropped, while Set start/end is checked; +s0 otherwise.",
     K::Text},
    {"Text5",
     "End Line:", "The last line to render, while Set start/end is checked. .CFG saves it.",
     "+e and the text, leading blanks dropped, while Set start/end is checked; otherwise +e and "
     "the image's height.",
     K::Text},
    {"HScroll1", "Quality",
     "The render's quality, 0 to 9, shown under the bar: the higher, the better and the slower.",
     "+q and the value, +q0 to +q9.", K::Quality},
    {"Command3", ".DEF",
     "Writes the renderer's options file KORMAX.DEF in the current folder: +l and Incl:, +l and "
     "Samp:. It asks before it replaces the file.",
     "", K::Button},
    {"Command4", ".CFG",
     "Saves the settings in MERIDOCK.CFG in the current folder, read at every start: all but "
     "File:, Set start/end and w800+h600. It asks before it replaces the file.",
     "", K::Button},
    {"Command1", "GO",
     "Runs the render command line, shown under the panel on 27 rows or more, through "
     "$COMSPEC -c (or /bin/sh -c), then ends the panel with its status (with --stay, the panel "
     "comes back after a key). It refuses, with a notice, an empty File:, a name of one to three "
     "characters and a line of more than 124.",
     "", K::Button},
    {"Command2", "EXIT",
     "Ends the panel with status 0 (with --stay, the last renderer's status); nothing is saved.",
     "", K::Button},
    {"Command5", "About", "Shows the About box: the program, its authors and its version.", "",
     K::Button},
};

}  // namespace

// Hands out the table itself, not a copy, so a reference to it or to an entry stays good until the
// program's statics are destroyed. Callers see the rows in the order they are written above, so
// moving a row changes the order for every reader that walks the table.
const std::vector<ControlHelp>& control_help() {
  return kHelp;
}

// A linear search that compares whole names, case included: "Option1" passes over the earlier row
// "Option13" and stops at its own, and "text1" finds nothing. The first match wins, so a second
// row with the same name would never be reached. The result points into the table; the caller must
// not free it.
const ControlHelp* find_control_help(std::string_view control) {
  // The loop variable has to be a reference: the address returned must be that of the table's
  // element, not of a copy that dies with the loop.
  for (const ControlHelp& h : kHelp)
    if (control == h.control) return &h;
  // An unknown or empty name ends here. The box functions take a reference, so a caller must test
  // for null before it dereferences the result for them.
  return nullptr;
}

// Chooses the sentence by kind and returns a string literal, which nobody has to free. The switch
// has no default, so a compiler that checks switches over enums can point out a new kind left
// without a text.
const char* keys_text(HelpKeys keys) {
  switch (keys) {
    case HelpKeys::Text:
      // Adjacent literals are joined with nothing between them, so the blank at the end of each
      // piece is what keeps two words apart.
      return "Keys: typing edits; Left, Right, Home, End, Backspace, Delete; Ctrl-A and Ctrl-E "
             "go to the start and the end, Ctrl-U and Ctrl-K delete to them, Ctrl-W deletes the "
             "word before the caret. Tab into the box selects its text.";
    case HelpKeys::FileList:
      return "Keys: Up, Down, PgUp, PgDn, Home, End select a file; typing the start of a name "
             "selects the next file that begins with it. The wheel scrolls.";
    case HelpKeys::List:
      return "Keys: Up, Down, PgUp, PgDn, Home, End select; typing the start of an entry "
             "selects the next one that begins with it. The wheel scrolls.";
    case HelpKeys::Options:
      return "Keys: the arrows move the choice within the group; Space or a click selects.";
    case HelpKeys::Check:
      return "Keys: Space or a click checks and clears it.";
    // The bounds named here, 0 and 9, belong with the +q0 to +q9 of the HScroll1 entry; a change
    // of range has to touch both.
    case HelpKeys::Quality:
      return "Keys: Left, Up, PgUp one step down; Right, Down, PgDn one step up; Home 0, End 9.";
    case HelpKeys::Button:
      return "Keys: Enter or Space presses it, as a click does.";
  }
  // Reached only by a value outside the enumerators, such as a cast integer. It is an empty text,
  // not null, so help_box_text() can still append it.
  return "";
}

// For Check3 the result is its description, a blank line, "Option: +p when checked.", a blank
// line, the sentence for check boxes, and the closing line directly under that, after a single
// newline.
std::string help_box_text(const ControlHelp& help) {
  std::string text = help.does;
  // Looks at the first character only, so an entry without an option must hold "" and not a null
  // pointer. The five buttons do, and their boxes go straight from the description to the keys.
  if (*help.option) text += std::string("\n\nOption: ") + help.option;
  text += std::string("\n\n") + keys_text(help.keys);
  // F1 is promised as a closing key here but made one by help_box_style(); change the two
  // together.
  return text +
         "\nTab, Shift-Tab: the next, the previous control. Escape, Enter or F1 closes "
         "this box.";
}

// The title is used exactly as the table has it, punctuation and inner blanks included: Text3
// gives "Help: File:".
std::string help_box_title(const ControlHelp& help) {
  return std::string("Help: ") + help.title;
}

// Starts from a default BoxStyle and sets three fields, so the rest keep the forms layer's
// defaults. The style is the same for every entry, so the width has to suit the longest text.
forms::BoxStyle help_box_style() {
  forms::BoxStyle style;
  style.align = forms::Align::Left;
  style.width = 64;
  style.closes = term::Key::F1;
  return style;
}

}  // namespace panel
