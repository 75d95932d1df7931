#pragma once
// The render command line, seventeen pieces joined with nothing between them,
// and the renderer defaults file.
#include <cstddef>
#include <string>
#include <vector>

#include "cells/utf8.h"
#include "panel/settings.h"

namespace panel {

// The titles of the panel's notices: its own checks, and the run-time errors.
inline constexpr const char* kWarningTitle = "WARNING";
inline constexpr const char* kErrorTitle = "ERROR";

// What the GO handler reads of the controls, numbered as the settings record
// and followed by Text3, Option13 and Check8.
using PanelSnapshot = FieldValues<kPanelFields>;

// The command tail holds 127 characters, three of them "/C ".
constexpr std::size_t kMaxCommandLine = 124;

// Takes away blanks (code 32) from the front of a text only: tabs and trailing
// blanks stay. The command line and the defaults file both use it.
std::string without_leading_blanks(const std::string& t);

// Throws forms::RuntimeError("Illegal function call") for a Text3 of one to
// three characters (the output option cannot be formed) and for a line that
// holds a NUL byte. Characters are counted as the screen shows them: the
// texts read in `locale` (cells/utf8.h).
std::string render_command_line(const cells::TextLocale& locale, const PanelSnapshot& s);

// A byte range of the command line that reaches the renderer as one word,
// blanks and all.
struct WholeWord {
  std::size_t begin, end;
};

// Every maximal run of non-blank characters wrapped in single quotes (a quote
// inside written as '\''), runs of blanks kept as they are, so the interpreter
// sees the command line's words and nothing else; each range of `whole` (in
// order, apart, each beginning and ending at a blank or an end of the line)
// is quoted as one word instead.
std::string launch_string(const std::string& command_line,
                          const std::vector<WholeWord>& whole = {});

// The same line as the interpreter gets it (launch_string): every word
// single-quoted, and the input and output options built from Text3 one word
// each, whatever blanks the file name holds. Throws as render_command_line.
std::string render_launch(const cells::TextLocale& locale, const PanelSnapshot& s);

// GO's checks in the order GO makes them: an empty Text3, a line that cannot
// be formed, a line over kMaxCommandLine characters.
struct GoVerdict {
  std::string line;     // the render command line, whenever it can be formed
  std::string launch;   // the line as the interpreter gets it, when it launches
  std::string message;  // the notice GO shows instead; empty when it launches
  std::string title;    // the notice's title
  std::string detail;   // what is wrong, in words, for a preview of the line
  bool launches() const { return message.empty(); }
};
GoVerdict go_verdict(const cells::TextLocale& locale, const PanelSnapshot& s);

// The renderer defaults file: "+l", Text1 without leading blanks, a blank,
// "+l", Text2 without leading blanks, a blank, CR LF.
std::string format_defaults(const std::string& text1, const std::string& text2);

}  // namespace panel
