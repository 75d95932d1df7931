#pragma once
// The settings file MERIDOCK.CFG: one line of 25 comma-separated fields.
#include <array>
#include <string>
#include <string_view>

namespace panel {

inline constexpr const char* kSettingsFile = "MERIDOCK.CFG";
inline constexpr const char* kDefaultsFile = "KORMAX.DEF";

// The settings record in file order: Text1, Text2, then the 21 numbers
// (List1 index, Option1-4, Option5-9, Option10-12, Check1-7, HScroll1), then Text4, Text5.
struct SettingsRecord {
  std::string text1, text2;
  std::array<int, 21> number{};
  std::string text4, text5;
  bool operator==(const SettingsRecord& o) const {
    return text1 == o.text1 && text2 == o.text2 && number == o.number && text4 == o.text4 &&
           text5 == o.text5;
  }
};

// The file's bytes for a record: texts quoted byte for byte, numbers in decimal, CR LF.
std::string format_settings(const SettingsRecord& r);

// Reads the 25 fields from the file's bytes. Throws forms::RuntimeError with
// "Input past end of file" or "Overflow".
SettingsRecord parse_settings(std::string_view bytes);

// Checks the values the controls would refuse, in record order, without setting
// anything: "Invalid property array index" for a list index outside -1..20,
// "Invalid property value" for a check box outside 0..2 or a quality outside 0..9.
void check_settings(const SettingsRecord& r);

// Why a save must be refused, or an empty string when the record can be saved:
// a text holding a double quote (the format has no escape) or a Ctrl-Z (which
// ends the file when read) would not come back as it was.
std::string settings_save_refusal(const SettingsRecord& r);

// The renderer defaults file: "+l", Text1 without leading blanks, a blank,
// "+l", Text2 without leading blanks, a blank, CR LF.
std::string format_defaults(const std::string& text1, const std::string& text2);

// The existence test: a regular file of exactly that name in the current
// folder, symbolic links followed.
bool file_exists(const char* name);

// Writes the whole file or nothing: a temporary file in the same folder, synced
// and renamed over the old one. A read-only existing file is refused.
// Throws forms::RuntimeError with "Path/File access error", "Permission denied"
// or "Disk full"; the old file is then exactly as it was.
void write_file_whole(const char* name, const std::string& bytes);

}  // namespace panel
