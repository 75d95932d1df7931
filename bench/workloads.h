#pragma once
// The programs measured and the steps sent to each: the panel, dialog,
// whiptail and the floor's echo program.
#include <string>
#include <vector>

#include "bench/session.h"

namespace bench {

// Texts on the last rows of the panel's first screen, drawn last.
inline const std::vector<std::string> kPanelReady = {"End Line:"};

// The terminal types the panel is also measured under, past xterm-256color.
inline const std::vector<std::string> kOtherTerms = {
    "tmux-256color", "screen-256color", "xterm", "linux", "vt100", "rxvt-unicode-256color"};

Key K(Key::Kind kind, int times = 1);
Key T(std::string text);
// Adds n unmeasured steps of one key each.
void repeat(std::vector<Step>& steps, Key k, int n);

// The panel: Tab order Text1, Text2, Text3, File1, List1, the option groups,
// the check boxes, Text4, Text5, HScroll1, the buttons, About.
Program panel_keys(const std::string& exe);

// EXIT from the keyboard: Shift-Tab from Text1 to About, Check8, EXIT.
Program panel_exit(const std::string& exe);

// With thousands separated: 300,000.
std::string count(long v);

// Keys in one write for the CPU a key costs: so many that the one drawing at
// the end is lost in them.
constexpr int kBurstKeys = 1001;

// A restored samples folder: the settings file names it, so the first frame
// lists it; Tab from Text1 to Text2, Text3 and into File1, which finds it
// unchanged since start-up and keeps its list.
// Then type-ahead against the arrow keys: `letter` begins two names or more,
// and typed again it goes to the next of them, a row down as Down goes;
// `other` begins other names, far from them in a big folder.
Program panel_folder(const std::string& exe, const std::string& cwd, const std::string& first,
                     int files, char letter, char other);

Program dialog_fselect(const std::string& folder, const std::string& first, int files);

// A long text in Text3: typed in one write, then keys at its end.
Program panel_text(const std::string& exe, int chars);

// The panel under another terminal type: its first frame, Tab from Text1 to
// Text2, then a letter typed into the empty Text3, each against the greedy
// encoding and the bound for what that type offers.
Program panel_term(const std::string& exe, const std::string& term);

Program dialog_form();

std::vector<std::string> checklist_items();

Program checklist(const std::string& tool);

Program checklist_exit(const std::string& tool);

Program echo_floor(const std::string& self);

// Huge terminals: the size the kernel tells the program, or none with LINES
// and COLUMNS at their largest. The first frame, then Ctrl-C to the process
// gone. dialog's box is put at the top left, where the emulator shows it.
struct HugeSize {
  const char* name;
  int rows, cols;
  bool env;  // LINES=COLUMNS=32767
};
inline const HugeSize kHugeSizes[] = {{"80x25", kRows, kCols, false},
                                      {"1000x1000", 1000, 1000, false},
                                      {"3000x3000", 3000, 3000, false},
                                      {"10000x10000", 10000, 10000, false},
                                      {"0x0, LINES=COLUMNS=32767", 0, 0, true}};
constexpr long kHugeLimitMb = 2048;

// The panel and dialog's checklist at a huge size.
Program panel_huge(const std::string& exe, const HugeSize& size);
Program dialog_huge(const HugeSize& size);

}  // namespace bench
