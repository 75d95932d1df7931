/*
 * Builds the manual page by putting generated roff in place of the markers in a template.
 * manual_page takes the text for the synopsis, options and controls from helpers that walk the
 * option table or the control table, and the prose in those tables goes through roff_text, which
 * escapes and wraps it. Nothing is kept between calls.
 */
#include "panel/manual.h"

#include <algorithm>

#include "panel/help.h"
#include "panel/options.h"

namespace panel {

namespace {

// Characters that mean something to roff, escaped.
std::string escaped(std::string_view text) {
  std::string e;
  for (const char c : text)
    e += c == '\\' ? "\\e" : c == '-' ? "\\-" : c == '"' ? "\\(dq" : std::string(1, c);
  return e;
}

// A title in bold, the blanks inside it kept and those at its ends dropped.
std::string bold(std::string_view name) {
  const std::size_t first = name.find_first_not_of(' ');
  const std::size_t last = name.find_last_not_of(' ');
  return "\\fB" + escaped(name.substr(first, last - first + 1)) + "\\fR";
}

// An option with an argument takes two requests: .RB alternates roman and bold, and the argument
// needs .IR for its italics.
std::string synopsis() {
  std::string out;
  for (const ProgramOption& o : program_options()) {
    out += ".RB [ " + escaped(o.name);
    out += o.argument ? std::string("\n.IR ") + o.argument + " ]\n" : std::string(" ]\n");
  }
  return out;
}

std::string options() {
  std::string out;
  for (const ProgramOption& o : program_options()) {
    out += ".TP\n";
    if (o.short_name) out += bold(std::string("-") + o.short_name) + ", ";
    out += bold(o.name);
    if (o.argument) out += std::string(" \\fI") + o.argument + "\\fR";
    out += "\n" + roff_text(o.manual);
  }
  return out;
}

std::string controls() {
  std::string out;
  for (const ControlHelp& h : control_help()) {
    out += ".TP\n" + bold(h.title) + "\n" + roff_text(h.does);
    if (*h.option) out += roff_text(std::string("Option: ") + h.option);
  }
  return out;
}

void replace_all(std::string& s, std::string_view what, const std::string& with) {
  // The search goes on after the inserted text, so a replacement that holds the marker is not
  // expanded again and cannot loop for ever.
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
    s.replace(at, what.size(), with);
}

}  // namespace

std::string roff_text(std::string_view text) {
  constexpr std::size_t kLine = 78;  // bytes of a source line, at most, where words allow
  std::string out, line;
  auto end_line = [&] {
    if (line.empty()) return;
    out += line + '\n';
    line.clear();
  };
  for (std::size_t pos = 0; pos < text.size();) {
    if (text[pos] == ' ') {
      ++pos;
      continue;
    }
    const std::size_t end = std::min(text.find(' ', pos), text.size());
    const std::string_view word = text.substr(pos, end - pos);
    pos = end;
    const std::string e = escaped(word);
    // The 1 is the blank before the word. A word longer than kLine still goes out, on a line of
    // its own.
    if (!line.empty() && line.size() + 1 + e.size() > kLine) end_line();
    // \& prints nothing but keeps the dot or quote from coming first, where roff would take the
    // line as a request.
    if (line.empty() && (word[0] == '.' || word[0] == '\''))
      line = "\\&";
    else if (!line.empty())
      line += ' ';
    line += e;
    // A sentence ends its line.
    const char last = word.back();
    if ((last == '.' || last == '!' || last == '?') && end < text.size()) end_line();
  }
  end_line();
  return out;
}

std::string manual_page(std::string_view page_template, std::string_view version) {
  std::string page(page_template);
  replace_all(page, "@PROJECT_VERSION@", std::string(version));
  // The marker includes its newline because the generated text ends with its own; otherwise a
  // blank line would be left behind.
  replace_all(page, "@SYNOPSIS@\n", synopsis());
  replace_all(page, "@OPTIONS@\n", options());
  replace_all(page, "@CONTROLS@\n", controls());
  return page;
}

}  // namespace panel
