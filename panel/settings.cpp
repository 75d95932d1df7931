#include "panel/settings.h"

#include "forms/error.h"
#include "panel/cmdline.h"

namespace panel {

namespace {

constexpr char kQuote = '"';
constexpr char kEndOfFile = 26;  // Ctrl-Z ends a text file wherever it stands

void append_text(std::string& out, const std::string& text) {
  out += kQuote;
  out += text;
  out += kQuote;
}

// Reads the fields of a settings file one at a time. A line end is CR, CR LF
// or, for a file edited on this system, LF alone; it separates fields as a
// comma does.
class FieldReader {
 public:
  explicit FieldReader(std::string_view bytes) : in_(bytes.substr(0, bytes.find(kEndOfFile))) {}

  std::string text() {
    begin_field();
    if (in_[pos_] == kQuote) {
      std::string_view::size_type close = in_.find(kQuote, pos_ + 1);
      if (close == std::string_view::npos) close = in_.size();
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
  bool at_end() const { return pos_ >= in_.size(); }
  bool at_line_end() const { return in_[pos_] == '\r' || in_[pos_] == '\n'; }

  void skip_blanks() {
    while (!at_end() && in_[pos_] == ' ') ++pos_;
  }

  void begin_field() {
    skip_blanks();
    if (at_end()) throw forms::RuntimeError(forms::msg::kInputPastEnd);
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
  if (value < -32768 || value > 32767) throw forms::RuntimeError(forms::msg::kOverflow);
  return static_cast<int>(value);
}

}  // namespace

std::string format_settings(const SettingsRecord& r) {
  std::string out;
  append_text(out, r.text1);
  out += ',';
  append_text(out, r.text2);
  for (int n : r.number) out += ',' + std::to_string(n);
  out += ',';
  append_text(out, r.text4);
  out += ',';
  append_text(out, r.text5);
  out += "\r\n";
  return out;
}

SettingsRecord parse_settings(std::string_view bytes) {
  FieldReader reader(bytes);
  SettingsRecord r;
  r.text1 = reader.text();
  r.text2 = reader.text();
  for (int& n : r.number) n = reader.number();
  r.text4 = reader.text();
  r.text5 = reader.text();
  return r;
}

void check_settings(const SettingsRecord& r) {
  // number[0] is List1's list index, 1 to 12 the option buttons (any value is
  // accepted), 13 to 19 the check boxes, 20 the quality.
  if (r.number[0] < -1 || r.number[0] > 20) throw forms::RuntimeError(forms::msg::kInvalidIndex);
  for (int n = 13; n <= 19; ++n)
    if (r.number[n] < 0 || r.number[n] > 2) throw forms::RuntimeError(forms::msg::kInvalidValue);
  if (r.number[20] < 0 || r.number[20] > 9) throw forms::RuntimeError(forms::msg::kInvalidValue);
}

std::string settings_save_refusal(const SettingsRecord& r) {
  for (const std::string* t : {&r.text1, &r.text2, &r.text4, &r.text5}) {
    if (t->find(kQuote) != std::string::npos)
      return "A text holds a double quote (\"), which the settings file cannot store; nothing was "
             "saved.";
    if (t->find(kEndOfFile) != std::string::npos)
      return "A text holds a Ctrl-Z character, which the settings file cannot store; nothing was "
             "saved.";
  }
  return std::string();
}

std::string format_defaults(const std::string& text1, const std::string& text2) {
  auto option = [](const std::string& t) { return "+l" + without_leading_blanks(t) + " "; };
  return option(text1) + option(text2) + "\r\n";
}

}  // namespace panel
