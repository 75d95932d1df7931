#include "bench/workloads.h"

namespace bench {

// ============================================================== the programs

Key K(Key::Kind kind, int times) {
  return Key{kind, {}, times};
}
Key T(std::string text) {
  return Key{Key::Text, std::move(text)};
}

void repeat(std::vector<Step>& steps, Key k, int n) {
  for (int i = 0; i < n; ++i) steps.push_back(Step{"", {k}});
}

namespace {

// The buttons' row that the peers draw under their lists.
const std::vector<std::string> kPeerReady = {"Cancel"};

}  // namespace

Program panel_keys(const std::string& exe) {
  Program p{"meridock", {exe}, {}, kPanelReady};
  auto& s = p.steps;
  s.push_back(Step{"Tab", {K(Key::Tab)}, "focus from Text1 to Text2"});
  s.back().undo = {K(Key::BackTab)};
  repeat(s, K(Key::BackTab), 5);           // -> GO
  s.push_back(Step{"", {K(Key::Enter)}});  // the notice: no input file
  s.push_back(
      Step{"Escape", {K(Key::Escape)}, "closes the notice that GO with an empty Text3 shows"});
  repeat(s, K(Key::BackTab), 3);  // -> HScroll1
  s.push_back(Step{"End", {K(Key::End)}, "HScroll1's thumb to the end"});
  repeat(s, K(Key::Tab), 9);  // -> Text3
  s.push_back(Step{"letter", {T("x")}, "\"x\" typed into the empty Text3"});
  s.back().undo = {K(Key::Backspace)};
  s.push_back(Step{"", {K(Key::Backspace)}});
  s.push_back(Step{"burst", {T("sample_file_0001.kmx")}, "20 characters in one write"});
  s.push_back(Step{"", {K(Key::Tab)}});  // File1: the folder is not there
  s.push_back(Step{"", {K(Key::Escape)}});
  s.push_back(Step{"", {K(Key::Tab)}});   // -> List1, its top item in the focus colours
  s.push_back(Step{"", {K(Key::Down)}});  // selects that item: nothing changes
  s.push_back(Step{"Down", {K(Key::Down)}, "next item in List1"});
  s.back().undo = {K(Key::Up)};
  s.push_back(Step{"PageDown", {K(Key::PageDown)}, "a page down in List1"});
  s.back().undo = {K(Key::PageUp)};
  return p;
}

Program panel_exit(const std::string& exe) {
  Program p{"meridock (EXIT)", {exe}, {}, kPanelReady};
  repeat(p.steps, K(Key::BackTab), 3);
  Step exit{"leave", {K(Key::Enter)}, "Enter on EXIT"};
  exit.until_exit = true;
  p.steps.push_back(exit);
  return p;
}

// With thousands separated: 300,000.
std::string count(long v) {
  std::string s = std::to_string(v);
  for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3)
    s.insert(static_cast<std::size_t>(i), ",");
  return s;
}

Program panel_folder(const std::string& exe, const std::string& cwd, const std::string& first,
                     int files, char letter, char other) {
  Program p{"meridock, " + std::to_string(files) + " files", {exe}, {}, kPanelReady, cwd};
  p.ready.push_back(first);
  auto& s = p.steps;
  repeat(s, K(Key::Tab), 2);
  s.push_back(Step{"Tab into list",
                   {K(Key::Tab)},
                   "Text3 to File1: the folder found unchanged and drawn",
                   20000});
  s.back().undo = {K(Key::BackTab)};
  for (int i = 0; i < 3; ++i) s.push_back(Step{"Down in list", {K(Key::Down)}, "next name"});
  s.push_back(Step{"End in list", {K(Key::End)}, "last name"});
  const std::string typed(1, letter);
  s.push_back(Step{"", {T(typed)}});  // round from the end to the first name with the letter
  for (int i = 0; i < 3; ++i)
    s.push_back(Step{"letter in list", {T(typed)}, "the next name with that first letter"});
  // Each key of a burst selects the next name, a new one each time (there
  // are more names with the letter than keys in a big folder), as the
  // letter does; the burst ends in one drawing.
  // The jumps: the two letters by turns, each a prefix of its own (Left,
  // which does nothing in a list, ends it), so every one is a search of
  // the whole list that lands far from where the last one did.
  std::vector<Key> arrows, letters, jumps;
  for (int i = 0; i < kBurstKeys; ++i) {
    arrows.push_back(K(Key::Down));
    letters.push_back(T(typed));
    jumps.push_back(T(std::string(1, i % 2 ? other : letter)));
    jumps.push_back(K(Key::Left));
  }
  s.push_back(Step{"Down burst", arrows, count(kBurstKeys) + " times Down, in one write"});
  s.push_back(Step{"jump burst", jumps,
                   count(kBurstKeys) + " times one of two letters and Left, in one write"});
  s.push_back(Step{"letter burst", letters,
                   count(kBurstKeys) + " times the letter, in one write: type-ahead"});
  return p;
}

Program dialog_fselect(const std::string& folder, const std::string& first, int files) {
  Program p{"dialog --fselect, " + std::to_string(files) + " files",
            {"dialog", "--fselect", folder + "/", "20", "76"},
            {},
            kPeerReady};
  p.ready.push_back(first);
  // The focus starts in the text under the lists: to the folders' list, then
  // into the files'.
  p.steps.push_back(Step{"", {K(Key::Tab)}});
  p.steps.push_back(Step{"Tab into list",
                         {K(Key::Tab)},
                         "the folders' list to the files': the list drawn with the focus",
                         20000});
  p.steps.back().undo = {K(Key::BackTab)};
  return p;
}

Program panel_text(const std::string& exe, int chars) {
  Program p{"meridock, text of " + std::to_string(chars), {exe}, {}, kPanelReady};
  // Letters, digits, blanks and a two-byte letter now and then.
  std::string text;
  for (int i = 0; i < chars; ++i)
    text += i % 10 == 9 ? "\xc3\xa9" : std::string(1, "abcXYZ 123"[i % 10]);
  auto& s = p.steps;
  repeat(s, K(Key::Tab), 2);  // -> Text3
  Step type{"", {T(text)}};
  type.first_wait_ms = 5000;
  type.quiet_ms = 100;
  s.push_back(type);
  // One key, then 2,001 in one write: pairs that leave the text and caret as
  // they were, so the cost is the keys' own and not the round trip's, and one
  // more key whose change on the screen ends the answer.
  std::vector<Key> typed, moved;
  for (int i = 0; i < 1000; ++i) {
    typed.push_back(T("x"));
    typed.push_back(K(Key::Backspace));
    moved.push_back(K(Key::Left));
    moved.push_back(K(Key::Right));
  }
  typed.push_back(K(Key::Backspace));
  moved.push_back(K(Key::Left));
  s.push_back(Step{"Backspace", {K(Key::Backspace)}, "one character off the end"});
  s.push_back(Step{"x, Backspace x1000", typed,
                   "a letter typed and taken off 1,000 times, then Backspace, in one write"});
  s.push_back(Step{"Left", {K(Key::Left)}, "caret one character back"});
  s.push_back(
      Step{"Left, Right x1000", moved, "caret back and on 1,000 times, then Left, in one write"});
  return p;
}

namespace {}  // namespace

Program panel_term(const std::string& exe, const std::string& term) {
  Program p{"meridock, TERM=" + term, {exe}, {}, kPanelReady};
  p.term = term;
  p.memory = false;
  p.steps.push_back(Step{"Tab", {K(Key::Tab)}, "focus from Text1 to Text2"});
  repeat(p.steps, K(Key::Tab), 1);
  p.steps.push_back(Step{"letter", {T("x")}, "\"x\" typed into the empty Text3"});
  return p;
}

Program dialog_form() {
  Program p{
      "dialog --form", {"dialog", "--form", "Fill in the form", "20", "70", "10"}, {}, kPeerReady};
  for (int i = 1; i <= 10; ++i) {
    const std::string row = std::to_string(i);
    for (const std::string& a :
         std::vector<std::string>{"Field " + row + ":", row, "1", "", row, "12", "40", "0"})
      p.argv.push_back(a);
  }
  p.steps = {Step{"letter", {T("x")}, "\"x\" into field 1"},
             Step{"Down", {K(Key::Down)}, "to field 2"},
             Step{"End", {K(Key::End)}, "in field 2 (nothing moves)"},
             Step{"Tab", {K(Key::Tab)}, "to the buttons"},
             Step{"Escape", {K(Key::Escape)}, "leaves dialog", 3000}};
  p.steps[0].undo = {K(Key::Backspace)};
  p.steps[1].undo = {K(Key::Up)};
  p.steps[3].undo = {K(Key::BackTab)};
  return p;
}

std::vector<std::string> checklist_items() {
  static const char* const kTags[] = {"alpha", "bravo",   "charlie", "delta",
                                      "echo",  "foxtrot", "golf",    "hotel"};
  std::vector<std::string> v;
  for (const char* t : kTags) {
    v.push_back(t);
    v.push_back(std::string("item ") + t);
    v.push_back("off");
  }
  return v;
}

Program checklist(const std::string& tool) {
  Program p{tool + " --checklist",
            {tool, "--checklist", "Choose items", "20", "60", "8"},
            {},
            kPeerReady};
  for (const std::string& a : checklist_items()) p.argv.push_back(a);
  const bool newt = tool == "whiptail";
  p.steps = {Step{"letter", {T("c")}, newt ? "\"c\" (no answer)" : "\"c\": to charlie"},
             Step{"Down", {K(Key::Down)}, "next item"},
             Step{"PageDown", {K(Key::PageDown)}, "a page down"},
             Step{"", {K(Key::Up)}},
             Step{"End", {K(Key::End)}, newt ? "(no answer)" : "last item"},
             Step{"Tab", {K(Key::Tab)}, "to the buttons"},
             Step{"Escape", {K(Key::Escape)}, "leaves " + tool, 3000}};
  if (!newt) p.steps[0].undo = {T("a")};  // back to alpha
  p.steps[1].undo = {K(Key::Up)};
  p.steps[2].undo = {K(Key::PageUp)};
  p.steps[5].undo = {K(Key::BackTab)};
  return p;
}

Program checklist_exit(const std::string& tool) {
  Program p = checklist(tool);
  p.name += " (OK)";
  Step exit{"leave", {K(Key::Enter)}, "Enter on OK"};
  exit.until_exit = true;
  p.steps = {exit};
  return p;
}

namespace {

Program at_huge_size(Program p, const HugeSize& size) {
  p.name += " at " + std::string(size.name);
  p.rows = size.rows;
  p.cols = size.cols;
  if (size.env) p.env = {"LINES=32767", "COLUMNS=32767"};
  p.limit_mb = kHugeLimitMb;
  Step stop{"Ctrl-C", {T("\x03")}, "ends the program"};
  stop.until_exit = true;
  p.steps = {stop};
  return p;
}

}  // namespace

Program panel_huge(const std::string& exe, const HugeSize& size) {
  return at_huge_size(Program{"meridock", {exe}, {}, kPanelReady}, size);
}

Program dialog_huge(const HugeSize& size) {
  Program p{"dialog --checklist",
            {"dialog", "--begin", "0", "0", "--checklist", "Choose items", "20", "60", "8"},
            {},
            kPeerReady};
  for (const std::string& a : checklist_items()) p.argv.push_back(a);
  return at_huge_size(p, size);
}

Program echo_floor(const std::string& self) {
  Program p{"floor (echo)", {self, "--echo"}, {}, {}};
  p.memory = false;
  for (int i = 0; i < 20; ++i) p.steps.push_back(Step{"round trip", {T("x")}, "one byte back"});
  return p;
}

}  // namespace bench
