// Type-ahead in the panel's two lists, end to end: the real binary in a
// pseudo-terminal of 30 rows, so that the command line under the panel shows
// the adapter code. Each step types into a list and waits for the selection,
// the File: box, the focus row under the cursor and the command line.
#include <gtest/gtest.h>

#include "tests/support/panel_driver.h"

namespace e2e {
namespace {

// A list's inside: rows, its text column and width.
struct ListArea {
  int row0, row1, col, width;
};
constexpr ListArea kFiles{14, 18, 7, 17};
constexpr ListArea kAdapters{4, 7, 30, 19};
constexpr int kText3Row = 11, kText3Col = 7, kText3Width = 13;
constexpr int kPreviewRow = 26;  // the first text row under the title "Command line"

// The rows of a list drawn in other colours than the list's own 0 on 7.
std::vector<int> marked_rows(const PtySession& s, const ListArea& a) {
  std::vector<int> rows;
  for (int r = a.row0; r <= a.row1; ++r)
    if (s.fg(r, a.col) != 0 || s.bg(r, a.col) != 7) rows.push_back(r);
  return rows;
}

// The rows outlined in the list's border: where the focus is while nothing
// is selected.
std::vector<int> outlined_rows(const PtySession& s, const ListArea& a) {
  std::vector<int> rows;
  for (int r = a.row0; r <= a.row1; ++r)
    if (s.text(r, a.col - 1, 1) == "\u25ba" && s.text(r, a.col + a.width, 1) == "\u25c4")
      rows.push_back(r);
  return rows;
}

std::string trimmed(std::string t) {
  t.erase(t.find_last_not_of(' ') + 1);
  return t;
}

struct Step {
  const char* what;
  const char* typed;  // bytes in one write; nullptr: the key
  Key key;
  const ListArea* list;
  // The focus row, with the cursor on it: highlighted where it is selected,
  // else outlined in the list's border.
  int row;
  bool selected;
  const char* entry;    // the text on that row
  const char* text3;    // the File: box
  const char* adapter;  // a piece of the command line
};

TEST(TypeAheadE2E, TypingInBothListsSelectsFillsTheFileBoxAndShowsTheFocusRow) {
  PanelRun p;
  // Sorted without regard to case; in UTF-8 the two e acute names last, by their bytes.
  p.make_samples_folder({"alpha.kmx", "park.kmx", "Pear.kmx", "plum.kmx", "zeta.kmx",
                         "\u00c9clair.kmx", "\u00e9clat.kmx"});
  ASSERT_TRUE(p.start({}, 30, 80)) << p.pty->dump();
  PtySession& s = *p.pty;
  // The focus in Text1: neither list marks a row.
  EXPECT_EQ(marked_rows(s, kFiles), std::vector<int>{}) << s.dump();
  EXPECT_EQ(marked_rows(s, kAdapters), std::vector<int>{}) << s.dump();

  p.key(Key::Tab, 3);
  ASSERT_TRUE(p.focus_on(at::kFile1)) << s.dump();
  // Between the steps a key that is no character ends the prefix, so that
  // each write is a prefix of its own however long the machine takes.
  const Step steps[] = {
      {"the focus row before any selection", nullptr, Key::Left, &kFiles, 14, false, "alpha.kmx",
       "", ""},
      {"two characters make one prefix", "pe", Key::Left, &kFiles, 16, true, "Pear.kmx", "Pear.kmx",
       "'+d3'"},
      {"small e acute finds a capital one", "\u00e9", Key::Left, &kFiles, 18, true,
       "\u00c9clair.kmx", "\u00c9clair.kmx", "'+d3'"},
      {"capital E acute goes on to a small one", "\u00c9", Key::Left, &kFiles, 18, true,
       "\u00e9clat.kmx", "\u00e9clat.kmx", "'+d3'"},
      {"a letter round from the end, then the same letter again", "pp", Key::Left, &kFiles, 15,
       true, "Pear.kmx", "Pear.kmx", "'+d3'"},
      {"no match drops the prefix: the next letter starts afresh", "xa", Key::Left, &kFiles, 14,
       true, "alpha.kmx", "alpha.kmx", "'+d3'"},
      {"List1 gets the focus: its top row", nullptr, Key::Tab, &kAdapters, 4, false,
       "0-Autodetect disp", "alpha.kmx", "'+d3'"},
      {"a digit picks the adapter", "5", Key::Left, &kAdapters, 7, true, "5-AT&T SVGA", "alpha.kmx",
       "'+d53'"},
      {"a small letter finds a capital one", "o", Key::Left, &kAdapters, 7, true, "O-TIGA/HERC.16",
       "alpha.kmx", "'+dO3'"},
  };
  std::pair<int, int> highlight{-1, -1};
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    if (st.typed)
      s.send(st.typed);
    else
      s.key(st.key);
    const ListArea& a = *st.list;
    const bool selected = st.selected;
    const std::vector<int> row{st.row}, none;
    auto settled = [&] {
      return trimmed(s.text(st.row, a.col, a.width)) == st.entry &&
             marked_rows(s, a) == (selected ? row : none) &&
             outlined_rows(s, a) == (selected ? none : row) && s.cursor().row == st.row &&
             s.cursor().col == a.col &&
             trimmed(s.text(kText3Row, kText3Col, kText3Width)) == st.text3 &&
             s.text(kPreviewRow, 0, 80).find(st.adapter) != std::string::npos;
    };
    ASSERT_TRUE(s.wait_until(settled, 3000))
        << "want '" << st.entry << "' on row " << st.row << ", File: '" << st.text3
        << "', command line with '" << st.adapter << "'\n"
        << s.dump();
    // One look for a selected focus row in either list.
    if (selected) {
      const std::pair<int, int> look{s.fg(st.row, a.col), s.bg(st.row, a.col)};
      if (highlight.first < 0) highlight = look;
      EXPECT_EQ(look, highlight);
    }
    if (!st.typed) continue;
    s.key(st.key);  // ends the prefix
  }
  // File1, now without the focus, keeps its selection in other colours.
  EXPECT_EQ(marked_rows(s, kFiles), std::vector<int>{14}) << s.dump();
  EXPECT_NE(std::make_pair(s.fg(14, kFiles.col), s.bg(14, kFiles.col)), highlight);
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
}

// In a Latin-1 locale a name's e acute is one byte, and the C library folds
// E acute to it, so the sort puts the two together and the search spells the
// letter once. GO under --dry-run prints the command with what the File: box
// holds: the emulator reads UTF-8 and cannot show Latin-1 names.
TEST(TypeAheadE2E, InALatin1LocaleEAcuteFindsItsCapital) {
  PanelRun p;
  const std::string locales = make_locale(p.dir, "en_US", "ISO-8859-1", "en_US.ISO-8859-1");
  ASSERT_FALSE(locales.empty()) << "localedef (Debian's locales) makes the locale";
  p.make_samples_folder({"alpha.kmx", "zeta.kmx",
                         "\xc9"
                         "clair.kmx",
                         "\xe9"
                         "clat.kmx"});
  LaunchOptions o;
  o.argv = {MERIDOCK_BIN, "--dry-run"};
  o.cwd = p.dir.path();
  o.env = {{"LOCPATH", locales}, {"LC_ALL", "en_US.ISO-8859-1"}};
  p.pty = std::make_unique<PtySession>(o);
  ASSERT_TRUE(p.wait_panel()) << p.pty->dump();
  PtySession& s = *p.pty;
  p.key(Key::Tab, 3);
  ASSERT_TRUE(p.focus_on(at::kFile1)) << s.dump();
  ASSERT_TRUE(s.wait_until([&] { return trimmed(s.text(14, 7, 17)) == "alpha.kmx"; }, 3000))
      << s.dump();
  // Small e acute, Left to end the prefix, capital E acute: the second name
  // that begins with either.
  s.send("\xe9\x1b[D\xc9");
  ASSERT_TRUE(s.wait_until([&] { return s.text(kText3Row, kText3Col + 1, 4) == "clat"; }, 3000))
      << s.dump();
  p.click(kClickGo);
  ASSERT_EQ(s.wait_exit(3000).shell_status(), 0) << s.dump();
  // The line as it goes to the interpreter, each word in single quotes.
  EXPECT_NE(s.output().find("kormax' '-i\xe9"
                            "clat.kmx' '-o\xe9"
                            "clat.tga' "),
            std::string::npos)
      << testing::PrintToString(s.output().substr(s.output().rfind("kormax")));
}

}  // namespace
}  // namespace e2e
