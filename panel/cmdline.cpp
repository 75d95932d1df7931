#include "panel/cmdline.h"

#include <vector>

#include "cells/utf8.h"
#include "panel/adapters.h"
#include "panel/errors.h"

namespace panel {

using cells::TextLocale;

namespace {

void quote_word(std::string& out, const std::string& line, std::size_t begin, std::size_t end) {
  out += '\'';
  for (std::size_t i = begin; i < end; ++i) {
    if (line[i] == '\'')
      out += "'\\''";
    else
      out += line[i];
  }
  out += '\'';
}

}  // namespace

std::string launch_string(const std::string& command_line, const std::vector<WholeWord>& whole) {
  std::string out;
  out.reserve(command_line.size() + 32);
  auto next_whole = whole.begin();
  std::size_t i = 0;
  while (i < command_line.size()) {
    if (next_whole != whole.end() && next_whole->begin == i) {
      quote_word(out, command_line, i, next_whole->end);
      i = next_whole->end;
      ++next_whole;
    } else if (command_line[i] == ' ') {
      out += command_line[i++];
    } else {
      std::size_t end = command_line.find(' ', i);
      if (end == std::string::npos) end = command_line.size();
      quote_word(out, command_line, i, end);
      i = end;
    }
  }
  return out;
}

namespace {

// An option button is selected when its value is true; a check box counts
// only at 1, so the greyed value 2 reads as clear.
bool selected(const PanelSnapshot& s, Field f) {
  return s.number[f] != 0;
}
bool checked(const PanelSnapshot& s, Field f) {
  return s.number[f] == 1;
}

struct Choice {
  Field option;
  const char* text;
};

template <std::size_t N>
const char* first_selected(const PanelSnapshot& s, const Choice (&choices)[N]) {
  for (const Choice& c : choices)
    if (selected(s, c.option)) return c.text;
  return "";
}

struct SizeChoice {
  Field option;
  const char* size;
  const char* height;
};

// Option13 (800 by 600) sits between Option8 and Option9 in the size group.
const SizeChoice kSizes[] = {
    {kOption5, "+w80 +h60 ", "60"},     {kOption6, "+w160 +h120 ", "120"},
    {kOption7, "+w320 +h200 ", "200"},  {kOption8, "+w640 +h480 ", "480"},
    {kOption13, "+w800 +h600 ", "600"}, {kOption9, "+w1024 +h768 ", "768"},
};

const Choice kPalettes[] = {{kOption1, "0 "}, {kOption2, "3 "}, {kOption3, "G "}, {kOption4, "H "}};
const Choice kFormats[] = {{kOption10, "+ft "}, {kOption11, "+fd "}, {kOption12, "+fr "}};

// The output name drops the last four characters (the extension), so a Text3
// of one to three characters cannot give one.
constexpr std::size_t kExtension = 4;

bool holds_nul(const std::string& t) {
  return t.find('\0') != std::string::npos;
}

// Why the line cannot be formed, in words, or an empty string.
std::string unformable(const TextLocale& locale, const PanelSnapshot& s) {
  const std::size_t n = cells::char_count(locale, s.text[kText3]);
  if (n > 0 && n < kExtension)
    return "The file name has " + std::to_string(n) + (n == 1 ? " character" : " characters") +
           "; taking away the last four for the output name needs at least four.";
  // A NUL byte (a text restored from the settings file can hold one) cannot
  // travel in the interpreter's arguments: it would cut the command short.
  std::vector<Field> texts = {kText3};
  if (checked(s, kCheck8)) texts.insert(texts.end(), {kText4, kText5});
  for (Field f : texts)
    if (holds_nul(s.text[f]))
      return std::string(kFields[f].control) +
             " holds a NUL byte, which no command line can carry.";
  return "";
}

// The line, and where in it the input and output options lie without the
// blank that ends each: the two arguments built from Text3.
struct Joined {
  std::string line;
  std::vector<WholeWord> text3_words;
};

Joined join_pieces(const TextLocale& locale, const PanelSnapshot& s) {
  const std::string& text3 = s.text[kText3];
  const std::size_t chars = cells::char_count(locale, text3);
  const std::size_t stem =
      chars >= kExtension ? cells::char_offset(locale, text3, chars - kExtension) : 0;

  const SizeChoice* size = nullptr;
  for (const SizeChoice& c : kSizes)
    if (!size && selected(s, c.option)) size = &c;

  // Built in place: a long file name is copied twice, not once per piece.
  std::string line;
  line.reserve(128 + text3.size() + stem + s.text[kText4].size() + s.text[kText5].size());
  line += "kormax ";
  const std::size_t input = line.size();
  line.append("-i").append(text3);
  const WholeWord input_word{input, line.size()};
  line += " ";
  const std::size_t output = line.size();
  line.append("-o").append(text3, 0, stem).append(selected(s, kOption10) ? ".tga" : "");
  const WholeWord output_word{output, line.size()};
  line += " ";
  line += checked(s, kCheck1) ? "+d" : "-d";
  line += adapter_code(s.number[kList1]);
  line += first_selected(s, kPalettes);
  line += first_selected(s, kFormats);
  line += size ? size->size : "";
  if (checked(s, kCheck2) && !checked(s, kCheck1)) line += "+v ";
  line += "+q" + std::to_string(s.number[kHScroll1]) + " ";
  if (checked(s, kCheck3)) line += " +p ";
  if (checked(s, kCheck4)) line += " +x ";
  if (checked(s, kCheck5)) line += " +a ";
  if (checked(s, kCheck6)) line += " +c ";
  if (checked(s, kCheck7)) line += " +b30 ";
  if (checked(s, kCheck8)) {
    line += " +s" + without_leading_blanks(s.text[kText4]) + " ";
    line += " +e" + without_leading_blanks(s.text[kText5]) + " ";
  } else {
    line += " +s0 ";
    line += size ? std::string(" +e") + size->height + "  " : std::string(" +e ");
  }
  return {std::move(line), {input_word, output_word}};
}

// The pieces joined, for a snapshot that can form a command line at all.
Joined formed_pieces(const TextLocale& locale, const PanelSnapshot& s) {
  if (!unformable(locale, s).empty()) throw forms::RuntimeError(msg::kIllegalCall);
  return join_pieces(locale, s);
}

}  // namespace

std::string without_leading_blanks(const std::string& t) {
  const std::string::size_type i = t.find_first_not_of(' ');
  return i == std::string::npos ? std::string() : t.substr(i);
}

std::string render_command_line(const TextLocale& locale, const PanelSnapshot& s) {
  return formed_pieces(locale, s).line;
}

std::string render_launch(const TextLocale& locale, const PanelSnapshot& s) {
  const Joined joined = formed_pieces(locale, s);
  return launch_string(joined.line, joined.text3_words);
}

GoVerdict go_verdict(const TextLocale& locale, const PanelSnapshot& s) {
  GoVerdict v;
  if (s.text[kText3].empty()) {
    v.message = "Input File not selected!";
    v.title = kWarningTitle;
    v.detail = "The File: box is empty: pick a scene in the file list or type its name.";
    return v;
  }
  v.detail = unformable(locale, s);
  if (v.detail.empty()) {
    Joined joined = join_pieces(locale, s);
    v.line = std::move(joined.line);
    const std::size_t chars = cells::char_count(locale, v.line);
    if (chars <= kMaxCommandLine) {
      v.launch = launch_string(v.line, joined.text3_words);
      return v;
    }
    v.detail = "The command line has " + std::to_string(chars) + " characters, " +
               std::to_string(chars - kMaxCommandLine) + " over the limit of " +
               std::to_string(kMaxCommandLine) + ".";
  }
  v.message = msg::kIllegalCall;
  v.title = kErrorTitle;
  return v;
}

std::string format_defaults(const std::string& text1, const std::string& text2) {
  auto option = [](const std::string& t) { return "+l" + without_leading_blanks(t) + " "; };
  return option(text1) + option(text2) + "\r\n";
}

}  // namespace panel
