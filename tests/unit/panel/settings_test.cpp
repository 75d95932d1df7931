#include "panel/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "forms/error.h"
#include "panel/cmdline.h"

namespace {

using namespace panel;

const std::string kDesignLine =
    R"("c:\kormax\include","c:\kormax\samples",-1,0,-1,0,0,-1,0,0,0,0,-1,0,0,1,0,0,1,1,0,1,0,"","")"
    "\r\n";

// A record from its four texts and its 21 numbers, List1's list index first.
SettingsRecord record(const std::string& text1, const std::string& text2,
                      const std::array<int, 21>& numbers, const std::string& text4 = "",
                      const std::string& text5 = "") {
  SettingsRecord r;
  r.text[kText1] = text1;
  r.text[kText2] = text2;
  for (std::size_t i = 0; i < numbers.size(); ++i) r.number[kList1 + i] = numbers[i];
  r.text[kText4] = text4;
  r.text[kText5] = text5;
  return r;
}

SettingsRecord design() {
  return record(R"(c:\kormax\include)", R"(c:\kormax\samples)",
                {-1, 0, -1, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 1, 1, 0, 1, 0});
}

// The design line with field 3 (the list index) replaced.
std::string with_list_field(const std::string& field) {
  return R"("c:\kormax\include","c:\kormax\samples",)" + field +
         R"(,0,-1,0,0,-1,0,0,0,0,-1,0,0,1,0,0,1,1,0,1,0,"","")"
         "\r\n";
}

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
  EXPECT_EQ(kDesignLine.size(), 93u);
}

TEST(FormatSettings, TextsAreWrittenByteForByte) {
  SettingsRecord r = design();
  r.text[kText1] = "";
  r.text[kText2] = "  a, b ,c  ";
  r.number[kList1] = 20;
  r.number[kHScroll1] = 9;
  r.text[kText4] = "say \"hi\"";  // written unchanged, though it will not read back
  r.text[kText5] = "\xe9\x01";
  EXPECT_EQ(format_settings(r),
            "\"\",\"  a, b ,c  \",20,0,-1,0,0,-1,0,0,0,0,-1,0,0,1,0,0,1,1,0,1,9,"
            "\"say \"hi\"\",\"\xe9\x01\"\r\n");
}

TEST(ParseSettings, LayoutsThatReadAsTheDesignRecord) {
  // The design line's texts hold no comma, so its fields split at the commas.
  std::vector<std::string> fields;
  std::string line = kDesignLine.substr(0, kDesignLine.size() - 2);
  for (std::size_t start = 0, comma; start <= line.size(); start = comma + 1) {
    comma = std::min(line.find(',', start), line.size());
    fields.push_back(line.substr(start, comma - start));
  }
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
    EXPECT_EQ(r.number[kList1], c.value) << c.field;
    EXPECT_EQ(r.number[kOption1], 0) << c.field;  // the next field is read in step
  }
}

TEST(ParseSettings, NumbersEndAtBlanks) {
  // "-1 0" is two fields: the blank ends the first number.
  std::string bytes = kDesignLine;
  bytes.replace(bytes.find("-1,0,"), 5, "-1 0 ,");
  EXPECT_EQ(parse_settings(bytes), design());
}

TEST(ParseSettings, Errors) {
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
  for (const Case& c : cases) EXPECT_EQ(error_of_parse(c.bytes), c.message) << c.bytes;
}

TEST(ParseSettings, TextFields) {
  auto first_two = [](const std::string& head) {
    SettingsRecord r =
        parse_settings(head + ",-1,0,-1,0,0,-1,0,0,0,0,-1,0,0,1,0,0,1,1,0,1,0,\"\",\"\"\r\n");
    return r.text[kText1] + "|" + r.text[kText2];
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
  for (const Case& c : cases) EXPECT_EQ(first_two(c.head), c.texts) << c.head;

  // A Ctrl-Z inside the last quoted text ends both the text and the file.
  std::string bytes = kDesignLine;
  bytes.replace(bytes.size() - 4, 2,
                "\"ab\x1a"
                "cd\"");
  EXPECT_EQ(parse_settings(bytes).text[kText5], "ab");
}

// The front of a file: a record only once the bytes hold all of it, and what
// follows it never matters.
TEST(ParseSettings, PrefixOfAFile) {
  const std::string bytes = kDesignLine + "\"more\",1,2\r\n" + std::string(1000, '\0');
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    const std::optional<SettingsRecord> r = parse_settings_prefix(bytes.substr(0, n));
    if (n < kDesignLine.size())
      EXPECT_FALSE(r.has_value()) << n;
    else
      EXPECT_EQ(r, design()) << n;
  }
  // A line end may be CR LF: a CR at the end of the bytes is not yet the end of the field.
  const std::string cr_lf_between = R"("a")"
                                    "\r\n"
                                    R"("b",)";
  EXPECT_FALSE(parse_settings_prefix(cr_lf_between.substr(0, 4)).has_value());

  // Errors come as soon as the bytes show them; a Ctrl-Z ends the file there.
  struct Case {
    std::string bytes;
    const char* message;
  } cases[] = {
      {"\"a\",\"b\",70000,", "Overflow"},
      {"\"a\",\"b\",1,\x1a,2,3", "Input past end of file"},
      {"\x1a", "Input past end of file"},
  };
  for (const Case& c : cases) {
    try {
      parse_settings_prefix(c.bytes);
      ADD_FAILURE() << "no error for " << c.bytes;
    } catch (const forms::RuntimeError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.bytes;
    }
  }
}

TEST(ParseSettings, DoubleQuoteInATextReadsOutOfStep) {
  SettingsRecord saved = design();
  saved.text[kText1] = "say \"hi\"";
  // The samples folder lands in the list index and reads 0; every later field moves one on.
  EXPECT_EQ(parse_settings(format_settings(saved)),
            record("say ", "hi\"\"",
                   {0, -1, 0, -1, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 1, 1, 0, 1}, "0", ""));

  saved = design();
  saved.text[kText5] = "x\"y";
  EXPECT_EQ(parse_settings(format_settings(saved)).text[kText5], "x");
}

TEST(Settings, SavedRecordsComeBackUnchanged) {
  SettingsRecord r = design();
  r.text[kText1] = "";
  r.text[kText2] = " lead and trail ";
  r.text[kText4] = ",";
  r.text[kText5] = " , ,, ";
  r.number[kList1] = 20;
  r.number[kOption1] = -32768;
  r.number[kOption2] = 32767;
  EXPECT_EQ(parse_settings(format_settings(r)), r);

  std::mt19937 random(7);
  for (int n = 0; n < 500; ++n) {
    SettingsRecord x;
    for (std::string* t : {&x.text[kText1], &x.text[kText2], &x.text[kText4], &x.text[kText5]}) {
      std::size_t length = random() % 12;
      for (std::size_t i = 0; i < length; ++i) {
        char c = static_cast<char>(1 + random() % 255);
        if (c != '"' && c != 26) *t += c;
      }
    }
    for (std::size_t f = kList1; f <= kHScroll1; ++f)
      x.number[f] = static_cast<int>(random() % 65536) - 32768;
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

TEST(CheckSettings, RefusedValuesInRecordOrder) {
  struct Case {
    Field field;
    int value;
    const char* message;  // empty: accepted
  } cases[] = {
      {kList1, -1, ""},
      {kList1, 20, ""},
      {kList1, 21, "Invalid property array index"},
      {kList1, -2, "Invalid property array index"},
      {kOption1, 5, ""},
      {kOption12, -7, ""},  // option buttons refuse nothing
      {kCheck1, 2, ""},
      {kCheck1, 3, "Invalid property value"},
      {kCheck7, -1, "Invalid property value"},
      {kHScroll1, 9, ""},
      {kHScroll1, 10, "Invalid property value"},
      {kHScroll1, -1, "Invalid property value"},
  };
  for (const Case& c : cases) {
    SettingsRecord r = design();
    r.number[c.field] = c.value;
    EXPECT_EQ(error_of_check(r), c.message) << kFields[c.field].control << " = " << c.value;
  }
}

TEST(CheckSettings, FirstFailingFieldInRecordOrderWins) {
  // List1 comes before every check box and the quality.
  struct Case {
    int list1;
    Field later;
    int value;
  } cases[] = {
      {21, kCheck1, 3},
      {-2, kCheck7, -1},
      {99, kHScroll1, 10},
  };
  for (const Case& c : cases) {
    SettingsRecord r = design();
    r.number[kList1] = c.list1;
    r.number[c.later] = c.value;
    EXPECT_EQ(error_of_check(r), "Invalid property array index") << kFields[c.later].control;
  }
}

TEST(SettingsSaveRefusal, TextsThatCannotBeStored) {
  EXPECT_EQ(panel::settings_save_refusal(design()), "");
  for (Field text : {kText1, kText2, kText4, kText5}) {
    SettingsRecord r = design();
    r.text[text] = "a\"b";
    EXPECT_EQ(panel::settings_save_refusal(r),
              "A text holds a double quote (\"), which the settings file cannot store; nothing "
              "was saved.");
    r.text[text] = "a\x1a";
    EXPECT_NE(panel::settings_save_refusal(r).find("Ctrl-Z"), std::string::npos);
  }
  // The restore reads 16 MiB at the most.
  SettingsRecord r = design();
  r.text[kText4] = std::string(16 << 20, 'x');
  EXPECT_EQ(panel::settings_save_refusal(r),
            "The texts are too long for the settings file to read back; nothing was saved.");
  r.text[kText4].resize((16 << 20) - format_settings(design()).size());
  EXPECT_EQ(format_settings(r).size(), 16u << 20);
  EXPECT_EQ(panel::settings_save_refusal(r), "");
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
  for (const Case& c : cases) EXPECT_EQ(panel::format_defaults(c.text1, c.text2), c.bytes);
  EXPECT_EQ(panel::format_defaults(R"(c:\kormax\include)", R"(c:\kormax\samples)").size(), 42u);
}

}  // namespace
