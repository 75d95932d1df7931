#include "panel/settings.h"

#include "panel/adapters.h"
#include "panel/errors.h"

namespace panel {

namespace {

constexpr char kQuote = '"';
constexpr char kEndOfFile = 26;  // Ctrl-Z ends a text file wherever it stands

constexpr int kLastAdapter = static_cast<int>(kDisplayAdapters.size()) - 1;
// An option button takes any 16-bit value; only true selects it.
constexpr int kAny16Min = -32768, kAny16Max = 32767;

}  // namespace

// The file format in one place: the record is the first 25 rows, in file order.
// clang-format off
const std::array<FieldRow, kPanelFields> kFields = {{
  // field               control     kind                  min        max           refused
  {"include folder",     "Text1",    FieldKind::Text,      0,         0,            nullptr},
  {"samples folder",     "Text2",    FieldKind::Text,      0,         0,            nullptr},
  {"display adapter",    "List1",    FieldKind::ListIndex, -1,        kLastAdapter, forms::msg::kInvalidIndex},
  {"palette 0",          "Option1",  FieldKind::Option,    kAny16Min, kAny16Max,    nullptr},
  {"palette 3",          "Option2",  FieldKind::Option,    kAny16Min, kAny16Max,    nullptr},
  {"palette G",          "Option3",  FieldKind::Option,    kAny16Min, kAny16Max,    nullptr},
  {"palette H",          "Option4",  FieldKind::Option,    kAny16Min, kAny16Max,    nullptr},
  {"size 80 by 60",      "Option5",  FieldKind::Option,    kAny16Min, kAny16Max,    nullptr},
  {"size 160 by 120",    "Option6",  FieldKind::Option,    kAny16Min, kAny16Max,    nullptr},
  {"size 320 by 200",    "Option7",  FieldKind::Option,    kAny16Min, kAny16Max,    nullptr},
  {"size 640 by 480",    "Option8",  FieldKind::Option,    kAny16Min, kAny16Max,    nullptr},
  {"size 1024 by 768",   "Option9",  FieldKind::Option,    kAny16Min, kAny16Max,    nullptr},
  {"format TGA",         "Option10", FieldKind::Option,    kAny16Min, kAny16Max,    nullptr},
  {"format DKB/QRT",     "Option11", FieldKind::Option,    kAny16Min, kAny16Max,    nullptr},
  {"format RAW",         "Option12", FieldKind::Option,    kAny16Min, kAny16Max,    nullptr},
  {"display tracing",    "Check1",   FieldKind::Check,     0,         2,            forms::msg::kInvalidValue},
  {"verbose",            "Check2",   FieldKind::Check,     0,         2,            forms::msg::kInvalidValue},
  {"prompt prior exit",  "Check3",   FieldKind::Check,     0,         2,            forms::msg::kInvalidValue},
  {"early exit",         "Check4",   FieldKind::Check,     0,         2,            forms::msg::kInvalidValue},
  {"antialias",          "Check5",   FieldKind::Check,     0,         2,            forms::msg::kInvalidValue},
  {"continue trace",     "Check6",   FieldKind::Check,     0,         2,            forms::msg::kInvalidValue},
  {"save buffer",        "Check7",   FieldKind::Check,     0,         2,            forms::msg::kInvalidValue},
  {"quality",            "HScroll1", FieldKind::Quality,   0,         9,            forms::msg::kInvalidValue},
  {"start line",         "Text4",    FieldKind::Text,      0,         0,            nullptr},
  {"end line",           "Text5",    FieldKind::Text,      0,         0,            nullptr},
  // Read by GO, not stored.
  {"scene file",         "Text3",    FieldKind::Text,      0,         0,            nullptr},
  {"size 800 by 600",    "Option13", FieldKind::Option,    kAny16Min, kAny16Max,    nullptr},
  {"start/end lines",    "Check8",   FieldKind::Check,     0,         2,            forms::msg::kInvalidValue},
}};
// clang-format on

namespace {

void append_text(std::string& out, const std::string& text) {
  out += kQuote;
  out += text;
  out += kQuote;
}

// The reader met the end of bytes that are not the whole file.
struct NeedMore {};

// Reads the fields of a settings file one at a time. A line end is CR, CR LF
// or, for a file edited on this system, LF alone; it separates fields as a
// comma does. Reading bytes that are only the front of the file, the reader
// throws NeedMore wherever it would look past them.
class FieldReader {
 public:
  FieldReader(std::string_view bytes, bool whole_file)
      : in_(bytes.substr(0, bytes.find(kEndOfFile))),
        whole_(whole_file || in_.size() < bytes.size()) {}

  std::string text() {
    begin_field();
    if (in_[pos_] == kQuote) {
      std::string_view::size_type close = in_.find(kQuote, pos_ + 1);
      if (close == std::string_view::npos) {
        if (!whole_) throw NeedMore{};
        close = in_.size();
      }
      std::string value(in_.substr(pos_ + 1, close - pos_ - 1));
      pos_ = close < in_.size() ? close + 1 : close;
      end_after_blanks();
      return value;
    }
    std::string_view::size_type start = pos_;
    while (!at_end() && in_[pos_] != ',' && !at_line_end()) ++pos_;
    std::string_view value = in_.substr(start, pos_ - start);
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    use_separator();
    return std::string(value);
  }

  int number() {
    begin_field();
    std::string_view::size_type start = pos_;
    while (!at_end() && in_[pos_] != ',' && in_[pos_] != ' ' && !at_line_end()) ++pos_;
    int value = parse_number(in_.substr(start, pos_ - start));
    if (!at_end() && in_[pos_] == ' ')
      end_after_blanks();
    else
      use_separator();
    return value;
  }

 private:
  bool at_end() const {
    if (pos_ < in_.size()) return false;
    if (!whole_) throw NeedMore{};
    return true;
  }
  bool at_line_end() const { return in_[pos_] == '\r' || in_[pos_] == '\n'; }

  void skip_blanks() {
    while (!at_end() && in_[pos_] == ' ') ++pos_;
  }

  void begin_field() {
    skip_blanks();
    if (at_end()) throw forms::RuntimeError(msg::kInputPastEnd);
  }

  // Uses up one comma or one line end at the reading position, if there is one.
  void use_separator() {
    if (at_end()) return;
    if (in_[pos_] == ',') {
      ++pos_;
    } else if (in_[pos_] == '\r') {
      ++pos_;
      if (!at_end() && in_[pos_] == '\n') ++pos_;
    } else if (in_[pos_] == '\n') {
      ++pos_;
    }
  }

  // After a closing quote or a number ended by a blank: any other character
  // is left to begin the next field.
  void end_after_blanks() {
    skip_blanks();
    use_separator();
  }

  static int parse_number(std::string_view f);

  std::string_view in_;
  bool whole_;
  std::string_view::size_type pos_ = 0;
};

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// Values are kept just past the 16-bit range while digits are read, so that a
// long run of digits cannot overflow the reader itself.
constexpr long kPastRange = 70000;

long accumulate(long value, long base, int digit) {
  value = value * base + digit;
  return value > kPastRange ? kPastRange : value;
}

// A number field: an optional sign, then decimal digits with an optional
// fraction, or "&H" hexadecimal or "&O" octal digits. Whatever follows the
// number is ignored; a field that does not begin with one reads as 0. A
// fraction rounds to the nearest integer, an exact half to the even one.
int FieldReader::parse_number(std::string_view f) {
  std::string_view::size_type i = 0;
  bool negative = false;
  if (i < f.size() && (f[i] == '-' || f[i] == '+')) negative = f[i++] == '-';

  long value = 0;
  if (i + 1 < f.size() && f[i] == '&' &&
      (f[i + 1] == 'H' || f[i + 1] == 'h' || f[i + 1] == 'O' || f[i + 1] == 'o')) {
    int base = (f[i + 1] == 'H' || f[i + 1] == 'h') ? 16 : 8;
    for (i += 2; i < f.size() && digit_value(f[i]) < base; ++i)
      value = accumulate(value, base, digit_value(f[i]));
  } else {
    for (; i < f.size() && f[i] >= '0' && f[i] <= '9'; ++i)
      value = accumulate(value, 10, f[i] - '0');
    if (i < f.size() && f[i] == '.') {
      ++i;
      int first = -1;
      bool rest_nonzero = false;
      for (; i < f.size() && f[i] >= '0' && f[i] <= '9'; ++i) {
        if (first < 0)
          first = f[i] - '0';
        else if (f[i] != '0')
          rest_nonzero = true;
      }
      bool up = first > 5 || (first == 5 && (rest_nonzero || value % 2 == 1));
      if (up) value = accumulate(value, 1, 1);
    }
  }
  if (negative) value = -value;
  if (value < -32768 || value > 32767) throw forms::RuntimeError(msg::kOverflow);
  return static_cast<int>(value);
}

}  // namespace

std::string format_settings(const SettingsRecord& r) {
  std::string out;
  for (std::size_t f = 0; f < kRecordFields; ++f) {
    if (f > 0) out += ',';
    if (kFields[f].kind == FieldKind::Text)
      append_text(out, r.text[f]);
    else
      out += std::to_string(r.number[f]);
  }
  out += "\r\n";
  return out;
}

namespace {

SettingsRecord read_fields(FieldReader& reader) {
  SettingsRecord r;
  for (std::size_t f = 0; f < kRecordFields; ++f) {
    if (kFields[f].kind == FieldKind::Text)
      r.text[f] = reader.text();
    else
      r.number[f] = reader.number();
  }
  return r;
}

}  // namespace

SettingsRecord parse_settings(std::string_view bytes) {
  FieldReader reader(bytes, true);
  return read_fields(reader);
}

std::optional<SettingsRecord> parse_settings_prefix(std::string_view bytes) {
  FieldReader reader(bytes, false);
  try {
    return read_fields(reader);
  } catch (const NeedMore&) {
    return std::nullopt;
  }
}

void check_settings(const SettingsRecord& r) {
  for (std::size_t f = 0; f < kRecordFields; ++f) {
    const FieldRow& row = kFields[f];
    if (row.refused && (r.number[f] < row.min || r.number[f] > row.max))
      throw forms::RuntimeError(row.refused);
  }
}

std::string settings_save_refusal(const SettingsRecord& r) {
  for (const std::string& t : r.text) {
    if (t.find(kQuote) != std::string::npos)
      return "A text holds a double quote (\"), which the settings file cannot store; nothing was "
             "saved.";
    if (t.find(kEndOfFile) != std::string::npos)
      return "A text holds a Ctrl-Z character, which the settings file cannot store; nothing was "
             "saved.";
  }
  if (format_settings(r).size() > kSettingsReadCap)
    return "The texts are too long for the settings file to read back; nothing was saved.";
  return std::string();
}

}  // namespace panel
