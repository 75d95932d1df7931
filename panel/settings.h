#pragma once
// The settings file MERIDOCK.CFG: one line of 25 comma-separated fields.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace panel {

inline constexpr const char* kSettingsFile = "MERIDOCK.CFG";
inline constexpr const char* kDefaultsFile = "KORMAX.DEF";

// The values the handlers read of the controls, one field each. The first 25
// are the settings record in file order; the last three are read by GO and
// never stored.
enum Field : std::size_t {
  kText1,
  kText2,
  kList1,
  kOption1,
  kOption2,
  kOption3,
  kOption4,
  kOption5,
  kOption6,
  kOption7,
  kOption8,
  kOption9,
  kOption10,
  kOption11,
  kOption12,
  kCheck1,
  kCheck2,
  kCheck3,
  kCheck4,
  kCheck5,
  kCheck6,
  kCheck7,
  kHScroll1,
  kText4,
  kText5,
  kRecordFields,  // 25: the record ends here
  kText3 = kRecordFields,
  kOption13,
  kCheck8,
  kPanelFields,
};

// How a field is read from its control and set back, and how it stands in the
// file: a text field quoted, every other kind a number field.
enum class FieldKind { Text, ListIndex, Option, Check, Quality };

struct FieldRow {
  const char* field;    // what the field holds
  const char* control;  // the control it is read from and restored into
  FieldKind kind;
  int min, max;         // the numbers the control accepts
  const char* refused;  // the error of a number outside min..max; none for texts and options
};

extern const std::array<FieldRow, kPanelFields> kFields;

// One value per field: a text field's text, or any other field's number.
template <std::size_t N>
struct FieldValues {
  std::array<std::string, N> text{};
  std::array<int, N> number{};
  bool operator==(const FieldValues& o) const { return text == o.text && number == o.number; }
};

using SettingsRecord = FieldValues<kRecordFields>;

// The file's bytes for a record: texts quoted byte for byte, numbers in decimal, CR LF.
std::string format_settings(const SettingsRecord& r);

// Reads the 25 fields from the file's bytes. Throws forms::RuntimeError with
// "Input past end of file" or "Overflow".
SettingsRecord parse_settings(std::string_view bytes);
// The same for the front of a file that may go on past `bytes`: nothing when
// the record does not end within them, so that more must be read.
std::optional<SettingsRecord> parse_settings_prefix(std::string_view bytes);

// Checks the values the controls would refuse, in record order, without setting
// anything: the first field outside its range gives its error.
void check_settings(const SettingsRecord& r);

// The restore reads at most this much of the file: far more than any record a
// save writes, and a bound on the memory and time of a start-up.
inline constexpr std::size_t kSettingsReadCap = 16 << 20;

// Why a save must be refused, or an empty string when the record can be saved:
// a text holding a double quote (the format has no escape) or a Ctrl-Z (which
// ends the file when read) would not come back as it was, nor would a record
// longer than the restore reads.
std::string settings_save_refusal(const SettingsRecord& r);

// The renderer defaults file: "+l", Text1 without leading blanks, a blank,
// "+l", Text2 without leading blanks, a blank, CR LF.
std::string format_defaults(const std::string& text1, const std::string& text2);

// The existence test: a regular file of exactly that name in the current
// folder, symbolic links followed.
bool file_exists(const char* name);

// Reads the settings record from the file, only as far as the record goes and
// at most kSettingsReadCap bytes, through the links a save would follow.
// Throws forms::RuntimeError: "Path/File access error" when the file cannot be
// opened or read, "Out of memory" past the cap, or the reader's and the record
// check's errors.
SettingsRecord read_settings_file(const char* name);

// Writes the whole file or nothing: a temporary file in the same folder, synced
// and renamed over the old one. Where the folder takes no new file but the
// existing file is writable, the file is rewritten in place instead, so that
// it still holds its old bytes or its new ones whatever fails or whatever
// signal comes. A symbolic link stays a link and the file it names is
// written, created when missing; a link in a sticky folder that everyone may
// write is followed only when it belongs to this user or to the folder's
// owner. Throws forms::RuntimeError with "Path/File access error",
// "Permission denied" or "Disk full"; after a refusal the old file is exactly
// as it was.
void write_file_whole(const char* name, const std::string& bytes);

}  // namespace panel
