/*
 * Holds the settings file code to exact bytes and exact records: format_settings turns a
 * SettingsRecord into one comma-separated line, and parse_settings reads such a line back, raising
 * forms::RuntimeError on input it cannot take. Many cases start from a shared design line and its
 * matching record and change a field or two. Fields are known by position alone, so one split or
 * lost shifts those after it, and several checks look for that shift. Range checks
 * (check_settings) and the refusal of texts that the format cannot hold (settings_save_refusal)
 * are separate calls, which neither parsing nor formatting makes for the caller.
 */
#include "panel/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "forms/error.h"

namespace {

using panel::format_settings;
using panel::parse_settings;
using panel::SettingsRecord;

// The raw string keeps the backslashes as they are; the line end sits in an ordinary literal
// because a raw one would hold the letters of \r\n instead of the two bytes.
const std::string kDesignLine =
    R"("c:\kormax\include","c:\kormax\samples",-1,0,-1,0,0,-1,0,0,0,0,-1,0,0,1,0,0,1,1,0,1,0,"","")"
    "\r\n";

// The record that kDesignLine spells out. text4 and text5 stay at their defaults, which must be
// empty to match the two "" at the end of the line.
SettingsRecord design() {
  SettingsRecord r;
  r.text1 = R"(c:\kormax\include)";
  r.text2 = R"(c:\kormax\samples)";
  r.number = {-1, 0, -1, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 1, 1, 0, 1, 0};
  return r;
}

// The design line with field 3 (the list index) replaced.
std::string with_list_field(const std::string& field) {
  // The field goes in raw, without quotes or escapes, so a case can hand over an empty or
  // malformed number. It is read into number[0].
  return R"("c:\kormax\include","c:\kormax\samples",)" + field +
         R"(,0,-1,0,0,-1,0,0,0,0,-1,0,0,1,0,0,1,1,0,1,0,"","")"
         "\r\n";
}

// Gives the message of the RuntimeError, or an empty string when parsing succeeds. An exception of
// another type is not caught and fails the test.
std::string error_of_parse(const std::string& bytes) {
  try {
    parse_settings(bytes);
  } catch (const forms::RuntimeError& e) {
    return e.what();
  }
  return "";
}

TEST(FormatSettings, DesignValuesGiveThe93Bytes) {
  EXPECT_EQ(format_settings(design()), kDesignLine);
  // The sum: two quoted paths of 19 bytes, 21 numbers in 25 bytes (four of them are -1), two empty
  // texts in 4, 24 commas and the line end's 2 make 93.
  EXPECT_EQ(kDesignLine.size(), 93u);
}

TEST(FormatSettings, TextsAreWrittenByteForByte) {
  SettingsRecord r = design();
  r.text1 = "";
  r.text2 = "  a, b ,c  ";
  // The first and the last number change, so a writer that drops or reorders an end of the array
  // shows up.
  r.number[0] = 20;
  r.number[20] = 9;
  r.text4 = "say \"hi\"";  // written unchanged, though it will not read back
  r.text5 = "\xe9\x01";
  EXPECT_EQ(format_settings(r),
            "\"\",\"  a, b ,c  \",20,0,-1,0,0,-1,0,0,0,0,-1,0,0,1,0,0,1,1,0,1,9,"
            "\"say \"hi\"\",\"\xe9\x01\"\r\n");
}

TEST(ParseSettings, LayoutsThatReadAsTheDesignRecord) {
  // The design line's texts hold no comma, so its fields split at the commas.
  std::vector<std::string> fields;
  // The line end is cut off first; otherwise it would stick to field 25 and turn up inside the
  // joined layouts.
  std::string line = kDesignLine.substr(0, kDesignLine.size() - 2);
  // With no comma left, find gives npos and min turns it into the line's length: the last field is
  // still stored, and start then passes the length and ends the loop.
  for (std::size_t start = 0, comma; start <= line.size(); start = comma + 1) {
    comma = std::min(line.find(',', start), line.size());
    fields.push_back(line.substr(start, comma - start));
  }
  // Two texts, 21 numbers and two texts. The layouts below prove nothing unless the split gave
  // just these.
  ASSERT_EQ(fields.size(), 25u);
  auto joined = [&](const std::string& sep, const std::string& end) {
    std::string out;
    for (const std::string& f : fields) out += (out.empty() ? "" : sep) + f;
    return out + end;
  };
  const std::string layouts[] = {
      kDesignLine,
      joined(",", ""),                       // no line end at all
      joined("\r\n", "\r\n"),                // one field a line
      joined("\r", "\r"),                    // CR alone
      joined("\n", "\n"),                    // LF alone, as an editor here writes it
      joined("  ,  ", "  \r\n"),             // blanks around the commas
      joined(" \r\n ", ""),                  // blanks around line ends
      kDesignLine + "\"more\",1,2\r\nrest",  // nothing is read after field 25
      kDesignLine + "\x1a garbage",
  };
  for (const std::string& bytes : layouts) EXPECT_EQ(parse_settings(bytes), design()) << bytes;
}

// Halves round to the even neighbour (2.5 gives 2, 3.5 gives 4), and reading stops at the first
// character that does not fit, so 12abc gives 12 and 1E3 gives 1. A field with no leading number
// gives 0 rather than an error. Rounding comes before the range check: -32768.4 becomes -32768 and
// passes.
TEST(ParseSettings, NumberFields) {
  struct Case {
    const char* field;
    int value;
  } cases[] = {
      {"-1", -1},         {"&H1F", 31},   {"&h1f", 31},
      {"&O17", 15},       {"&o17", 15},   {"2.6", 3},
      {"2.4", 2},         {"2.5", 2},     {"3.5", 4},
      {"-2.5", -2},       {"0.5", 0},     {"-0.6", -1},
      {".6", 1},          {"2.50001", 3}, {"abc", 0},
      {"12abc", 12},      {"", 0},        {"+7", 7},
      {"-&H10", -16},     {"&H", 0},      {"&O8", 0},
      {"1E3", 1},         {"\"5\"", 0},   {"32767", 32767},
      {"-32768", -32768}, {"00042", 42},  {"-32768.4", -32768},
      {"\t5", 0},
  };
  for (const Case& c : cases) {
    SettingsRecord r = parse_settings(with_list_field(c.field));
    EXPECT_EQ(r.number[0], c.value) << c.field;
    EXPECT_EQ(r.number[1], 0) << c.field;  // the next field is read in step
  }
}

TEST(ParseSettings, NumbersEndAtBlanks) {
  // "-1 0" is two fields: the blank ends the first number.
  std::string bytes = kDesignLine;
  // The first match is the list index and the number after it. The blank left before the comma
  // must not count as a field of its own, or the later numbers would move one on.
  bytes.replace(bytes.find("-1,0,"), 5, "-1 0 ,");
  EXPECT_EQ(parse_settings(bytes), design());
}

TEST(ParseSettings, Errors) {
  // Cutting at the last comma leaves 24 fields and no separator. What the cases add to it (a
  // comma, blanks, a line end, a Ctrl-Z before the quotes) never supplies field 25, so each must
  // run out of input.
  std::string up_to_24 = kDesignLine.substr(0, kDesignLine.rfind(','));
  struct Case {
    std::string bytes;
    const char* message;
  } cases[] = {
      {"", "Input past end of file"},
      {"   ", "Input past end of file"},
      {"\x1a", "Input past end of file"},
      {up_to_24, "Input past end of file"},
      {up_to_24 + ",", "Input past end of file"},
      {up_to_24 + ",  ", "Input past end of file"},
      {up_to_24 + "\r\n", "Input past end of file"},
      {up_to_24 + ",\x1a\"\"\r\n", "Input past end of file"},
      {"\"a\",\"b\",1,2\r\n", "Input past end of file"},
      {with_list_field("32768"), "Overflow"},
      {with_list_field("-32769"), "Overflow"},
      {with_list_field("32767.5"), "Overflow"},
      {with_list_field("&HFFFF"), "Overflow"},
      {with_list_field("99999999999999999999999"), "Overflow"},
      // The overflow comes when its field is read, before the missing fields.
      {"\"a\",\"b\",70000\r\n", "Overflow"},
  };
  // The limit is that of a signed 16-bit number after rounding: 32767.5 rounds to 32768 and
  // overflows, and &HFFFF is taken as 65535 instead of wrapping to -1.
  for (const Case& c : cases) EXPECT_EQ(error_of_parse(c.bytes), c.message) << c.bytes;
}

TEST(ParseSettings, TextFields) {
  // Puts the two texts under test before a fixed tail of 23 fields, so that parsing reaches field
  // 25 and the texts can be compared.
  auto first_two = [](const std::string& head) {
    SettingsRecord r =
        parse_settings(head + ",-1,0,-1,0,0,-1,0,0,0,0,-1,0,0,1,0,0,1,1,0,1,0,\"\",\"\"\r\n");
    return r.text1 + "|" + r.text2;
  };
  struct Case {
    const char *head, *texts;
  } cases[] = {
      {R"("a, b ,c","  x  ")", "a, b ,c|  x  "},
      {R"(  c:\kormax\include  ,  c:\x y  )", R"(c:\kormax\include|c:\x y)"},
      {"a\tb\t,\"\"", "a\tb\t|"},
      {"\"\"  ,\"\"", "|"},
      {"\"two\r\nlines\",b", "two\r\nlines|b"},
      {",b", "|b"},
      {"\"a\",\r\nb", "a|"},  // a comma and then a line end leave an empty field between
  };
  // Blanks around an unquoted text are dropped while those inside quotes stay; a tab counts as
  // text in both places it is tried. In the last case b becomes the third field, so it is read as
  // a number and gives 0.
  for (const Case& c : cases) EXPECT_EQ(first_two(c.head), c.texts) << c.head;

  // A Ctrl-Z inside the last quoted text ends both the text and the file.
  std::string bytes = kDesignLine;
  // Replaces the two quotes just before the line end. The literal is split after \x1a because c
  // and d are hex digits and would otherwise be taken into the escape.
  bytes.replace(bytes.size() - 4, 2,
                "\"ab\x1a"
                "cd\"");
  EXPECT_EQ(parse_settings(bytes).text5, "ab");
}

TEST(ParseSettings, DoubleQuoteInATextReadsOutOfStep) {
  SettingsRecord saved = design();
  saved.text1 = "say \"hi\"";
  // The first text is written as "say "hi"". The reader ends it at the second quote and starts an
  // unquoted field at h, which runs to the comma and yields hi"". One field has become two, so the
  // last one written is never read.
  SettingsRecord read = parse_settings(format_settings(saved));
  SettingsRecord expected;
  expected.text1 = "say ";
  expected.text2 = "hi\"\"";
  // The samples folder lands in the list index and reads 0; every later field moves one on.
  expected.number = {0, -1, 0, -1, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 1, 1, 0, 1};
  expected.text4 = "0";
  expected.text5 = "";
  EXPECT_EQ(read, expected);

  saved = design();
  saved.text5 = "x\"y";
  // Here the stray quote is in field 25, the last one read, so the text is cut short but no other
  // field moves.
  EXPECT_EQ(parse_settings(format_settings(saved)).text5, "x");
}

TEST(Settings, SavedRecordsComeBackUnchanged) {
  SettingsRecord r = design();
  r.text1 = "";
  r.text2 = " lead and trail ";
  r.text4 = ",";
  r.text5 = " , ,, ";
  r.number[0] = 20;
  r.number[1] = -32768;
  r.number[2] = 32767;
  EXPECT_EQ(parse_settings(format_settings(r)), r);

  // The fixed seed makes the same 500 records on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int n = 0; n < 500; ++n) {
    SettingsRecord x;
    for (std::string* t : {&x.text1, &x.text2, &x.text4, &x.text5}) {
      std::size_t length = random() % 12;
      for (std::size_t i = 0; i < length; ++i) {
        // The range is 1 to 255, so no NUL byte is tried.
        char c = static_cast<char>(1 + random() % 255);
        // A double quote or a Ctrl-Z (26) would end the text early on reading, so both are left
        // out and the text is just shorter.
        if (c != '"' && c != 26) *t += c;
      }
    }
    // Covers -32768 to 32767, the range that parsing accepts. Most of these values would fail
    // check_settings, which plays no part in the round trip.
    for (int& v : x.number) v = static_cast<int>(random() % 65536) - 32768;
    ASSERT_EQ(panel::settings_save_refusal(x), "");
    ASSERT_EQ(parse_settings(format_settings(x)), x) << format_settings(x);
  }
}

std::string error_of_check(const SettingsRecord& r) {
  try {
    panel::check_settings(r);
  } catch (const forms::RuntimeError& e) {
    return e.what();
  }
  return "";
}

// Each case changes one number of a valid record and tries both sides of a limit where it can: the
// list index takes -1 to 20, number[13] up to 2 and number[20] up to 9. The list index has a
// message of its own.
TEST(CheckSettings, RefusedValuesInRecordOrder) {
  struct Case {
    int field;  // index into number
    int value;
    const char* message;  // empty: accepted
  } cases[] = {
      {0, -1, ""},
      {0, 20, ""},
      {0, 21, "Invalid property array index"},
      {0, -2, "Invalid property array index"},
      {1, 5, ""},
      {12, -7, ""},  // option buttons refuse nothing
      {13, 2, ""},
      {13, 3, "Invalid property value"},
      {19, -1, "Invalid property value"},
      {20, 9, ""},
      {20, 10, "Invalid property value"},
      {20, -1, "Invalid property value"},
  };
  for (const Case& c : cases) {
    SettingsRecord r = design();
    r.number[c.field] = c.value;
    EXPECT_EQ(error_of_check(r), c.message) << "number[" << c.field << "] = " << c.value;
  }

  SettingsRecord r = design();
  r.number[20] = 12;
  r.number[0] = 99;  // the list index comes first in the record
  EXPECT_EQ(error_of_check(r), "Invalid property array index");
}

TEST(SettingsSaveRefusal, TextsThatCannotBeStored) {
  EXPECT_EQ(panel::settings_save_refusal(design()), "");
  // Pointers to members let the same checks run on each of the four texts, with the other three
  // left valid.
  for (std::string SettingsRecord::*text : {&SettingsRecord::text1, &SettingsRecord::text2,
                                            &SettingsRecord::text4, &SettingsRecord::text5}) {
    SettingsRecord r = design();
    r.*text = "a\"b";
    EXPECT_EQ(panel::settings_save_refusal(r),
              "A text holds a double quote (\"), which the settings file cannot store; nothing "
              "was saved.");
    r.*text = "a\x1a";
    EXPECT_NE(panel::settings_save_refusal(r).find("Ctrl-Z"), std::string::npos);
  }
}

TEST(FormatDefaults, Lines) {
  struct Case {
    const char *text1, *text2, *bytes;
  } cases[] = {
      {R"(c:\kormax\include)", R"(c:\kormax\samples)",
       "+lc:\\kormax\\include +lc:\\kormax\\samples \r\n"},
      {"", "b", "+l +lb \r\n"},
      {"  inc  ", "b", "+linc   +lb \r\n"},
      {"a", "    ", "+la +l \r\n"},
      {"\ta b", " ,x", "+l\ta b +l,x \r\n"},
  };
  // Leading blanks are dropped but trailing ones stay, so "  inc  " is followed by its own two
  // blanks and the separating one. A leading tab is kept, and a text of blanks alone leaves a bare
  // +l.
  for (const Case& c : cases) EXPECT_EQ(panel::format_defaults(c.text1, c.text2), c.bytes);
  // Each path takes 2 + 17 + 1 bytes, and the line end adds 2: 42.
  EXPECT_EQ(panel::format_defaults(R"(c:\kormax\include)", R"(c:\kormax\samples)").size(), 42u);
}

}  // namespace
