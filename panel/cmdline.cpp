#include "panel/cmdline.h"

#include "forms/error.h"
#include "panel/adapters.h"

namespace panel {

namespace {

// An option button is selected when its value is true; a check box counts
// only at 1, so the greyed value 2 reads as clear.
bool selected(const PanelSnapshot& s, int n) {
  return s.option[n] != 0;
}
bool checked(const PanelSnapshot& s, int n) {
  return s.check[n] == 1;
}

struct Choice {
  int option;
  const char* text;
};

template <std::size_t N>
const char* first_selected(const PanelSnapshot& s, const Choice (&choices)[N]) {
  for (const Choice& c : choices)
    if (selected(s, c.option)) return c.text;
  return "";
}

struct SizeChoice {
  int option;
  const char* size;
  const char* height;
};

// Option13 (800 by 600) sits between Option8 and Option9 in the size group.
const SizeChoice kSizes[] = {
    {5, "+w80 +h60 ", "60"},    {6, "+w160 +h120 ", "120"},  {7, "+w320 +h200 ", "200"},
    {8, "+w640 +h480 ", "480"}, {13, "+w800 +h600 ", "600"}, {9, "+w1024 +h768 ", "768"},
};

const Choice kPalettes[] = {{1, "0 "}, {2, "3 "}, {3, "G "}, {4, "H "}};
const Choice kFormats[] = {{10, "+ft "}, {11, "+fd "}, {12, "+fr "}};

}  // namespace

std::string without_leading_blanks(const std::string& t) {
  const std::string::size_type i = t.find_first_not_of(' ');
  return i == std::string::npos ? std::string() : t.substr(i);
}

std::string render_command_line(const PanelSnapshot& s) {
  // The output name drops the last four characters (the extension).
  if (!s.text3.empty() && s.text3.size() < 4) throw forms::RuntimeError(forms::msg::kIllegalCall);
  std::string stem = s.text3.size() >= 4 ? s.text3.substr(0, s.text3.size() - 4) : std::string();

  const SizeChoice* size = nullptr;
  for (const SizeChoice& c : kSizes)
    if (!size && selected(s, c.option)) size = &c;

  std::string adapter;
  for (const DisplayAdapter& row : kDisplayAdapters)
    if (s.list1_text == row.item) adapter = row.code;

  std::string line = "kormax ";
  line += "-i" + s.text3 + " ";
  line += "-o" + stem + (selected(s, 10) ? ".tga" : "") + " ";
  line += checked(s, 1) ? "+d" : "-d";
  line += adapter;
  line += first_selected(s, kPalettes);
  line += first_selected(s, kFormats);
  line += size ? size->size : "";
  if (checked(s, 2) && !checked(s, 1)) line += "+v ";
  line += "+q" + std::to_string(s.quality) + " ";
  if (checked(s, 3)) line += " +p ";
  if (checked(s, 4)) line += " +x ";
  if (checked(s, 5)) line += " +a ";
  if (checked(s, 6)) line += " +c ";
  if (checked(s, 7)) line += " +b30 ";
  if (checked(s, 8)) {
    line += " +s" + without_leading_blanks(s.text4) + " ";
    line += " +e" + without_leading_blanks(s.text5) + " ";
  } else {
    line += " +s0 ";
    line += size ? std::string(" +e") + size->height + "  " : std::string(" +e ");
  }
  // A NUL byte (a text restored from the settings file can hold one) cannot
  // travel in the interpreter's arguments: it would cut the command short.
  if (line.find('\0') != std::string::npos) throw forms::RuntimeError(forms::msg::kIllegalCall);
  return line;
}

}  // namespace panel
