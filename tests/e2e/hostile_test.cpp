// Hostile folders and hostile typing, end to end: file names that are escape
// sequences, control bytes, broken UTF-8 or shell syntax; a folder of 100,000
// files; folders that cannot be read or vanish; huge and booby-trapped
// pastes, key bursts, resize storms and a shrink under a message box.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>

#include "tests/support/panel_driver.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int ms_since(Clock::time_point t) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

const std::string kStandIn = "\xc2\xb7";  // what the panel shows for an unprintable character
const std::string kDesignText1 = "c:\\kormax\\include";
const std::string kDesignText2 = "c:\\kormax\\samples";

// The file list's inside: five rows of 17 cells.
constexpr int kListRow0 = 14, kListRows = 5, kListCol = 7, kListWidth = 17;
// Text1's and Text3's text lines.
constexpr int kText1Row = 4, kText1Col = 7, kText1Width = 17;
constexpr int kText3Row = 11, kText3Col = 7, kText3Width = 13;

// ---- the screen as cells

struct Look {
  std::string ch;
  int fg, bg;
  bool operator==(const Look& o) const { return ch == o.ch && fg == o.fg && bg == o.bg; }
};

std::vector<Look> look(const PtySession& s) {
  std::vector<Look> out;
  for (int r = 0; r < s.rows(); ++r)
    for (int c = 0; c < s.cols(); ++c) out.push_back({s.text(r, c, 1), s.fg(r, c), s.bg(r, c)});
  return out;
}

// The cells that differ outside the given areas, described; empty when none do.
std::string differences(const std::vector<Look>& before, const PtySession& s,
                        const std::vector<Area>& except = {}) {
  std::string out;
  int shown = 0;
  const std::vector<Look> now = look(s);
  if (now.size() != before.size()) return "the screen changed size";
  for (int r = 0; r < s.rows(); ++r)
    for (int c = 0; c < s.cols(); ++c) {
      bool skip = false;
      for (const Area& a : except) skip = skip || a.contains(Pos{r, c});
      const size_t i = static_cast<size_t>(r * s.cols() + c);
      if (skip || before[i] == now[i]) continue;
      if (shown++ < 8)
        out += std::to_string(r) + "," + std::to_string(c) + ": '" + before[i].ch + "' " +
               std::to_string(before[i].fg) + "/" + std::to_string(before[i].bg) + " -> '" +
               now[i].ch + "' " + std::to_string(now[i].fg) + "/" + std::to_string(now[i].bg) +
               "\n";
    }
  if (shown > 8) out += "... " + std::to_string(shown) + " cells in all\n";
  return out;
}

// Waits until the screen is `before` again outside the given areas. After a
// size change the panel draws everything once more when the signals have gone
// quiet; on a busy machine that can come well after the first redraw.
void wait_same(const std::vector<Look>& before, PtySession& s,
               const std::vector<Area>& except = {}) {
  s.wait_until([&] { return differences(before, s, except).empty(); }, 3000);
}

// ---- driving the panel

// Replaces Text2's text by keys. Text1 has the focus; Text2 has it afterwards.
void type_samples_folder(PanelRun& p, const std::string& folder) {
  p.key(Key::Tab);
  ASSERT_TRUE(p.focus_on(at::kText2)) << p.pty->dump();
  p.key(Key::End);
  p.type(std::string(kDesignText2.size(), '\x7f'));  // Backspace
  p.type(folder);
}

std::string make_folder(const TempDir& dir, const std::string& name) {
  const std::string path = dir.file(name);
  mkdir(path.c_str(), 0755);
  chmod(path.c_str(), 0755);  // whatever the umask: a panel run as another user lists it
  return path;
}

bool create_file(const std::string& path) {
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Everything under a folder, names relative to it.
std::set<std::string> tree(const std::string& folder) {
  std::set<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::end(it); it.increment(ec))
    out.insert(it->path().string().substr(folder.size()));
  return out;
}

// The cells of a character that the panel shows, from its UTF-8 bytes: the
// CJK ideographs of these tests take two, the combining accents none,
// everything else one.
size_t cells_of(const std::string& ch) {
  if (ch.size() == 2) {
    const unsigned cp = (ch[0] & 0x1Fu) << 6 | (ch[1] & 0x3Fu);
    return cp >= 0x300 && cp <= 0x36F ? 0 : 1;
  }
  if (ch.size() != 3) return 1;
  const unsigned cp = (ch[0] & 0x0Fu) << 12 | (ch[1] & 0x3Fu) << 6 | (ch[2] & 0x3Fu);
  return cp >= 0x4E00 && cp <= 0x9FFF ? 2 : 1;
}

// A shown text in `cells` cells, as the terminal reads back: cut at the last
// character that fits whole, then blanks.
std::string padded(const std::string& shown, size_t cells) {
  std::string out;
  size_t used = 0;
  for (size_t i = 0; i < shown.size();) {
    size_t len = 1;
    while (i + len < shown.size() && (static_cast<unsigned char>(shown[i + len]) & 0xC0) == 0x80)
      ++len;
    const std::string ch = shown.substr(i, len);
    if (used + cells_of(ch) > cells) break;
    out += ch;
    used += cells_of(ch);
    i += len;
  }
  return out + std::string(cells - used, ' ');
}

// The settings file's first field, Text1, and its second, Text2; neither may
// hold a double quote.
std::pair<std::string, std::string> saved_texts(const std::string& record) {
  const size_t end1 = record.find('"', 1);
  const size_t start2 = record.find('"', end1 + 1);
  const size_t end2 = record.find('"', start2 + 1);
  return {record.substr(1, end1 - 1), record.substr(start2 + 1, end2 - start2 - 1)};
}

// The rest of the record after the two texts.
std::string after_texts(const std::string& record) {
  size_t at = 0;
  for (int quotes = 0; quotes < 4 && at != std::string::npos; ++quotes)
    at = record.find('"', at + (quotes ? 1 : 0));
  return at == std::string::npos ? record : record.substr(at + 1);
}

// ---- hostile names

struct HostileName {
  std::string name;
  std::string shown;  // as the list must draw it, "~" standing for the stand-in
};

std::string with_stand_ins(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '~' ? kStandIn : std::string(1, c);
  return out;
}

const std::vector<HostileName>& hostile_names() {
  static const std::vector<HostileName> names = {
      {"\x1b]0;pwned\x07.kmx", "~]0;pwned~.kmx"},          // sets the window title
      {"\x1b[2J.kmx", "~[2J.kmx"},                         // clears the screen
      {"\x1b[41m.kmx", "~[41m.kmx"},                       // red background
      {"\x1b[?1049l\x1b[?25l.kmx", "~[?1049l~[?25l.kmx"},  // leaves the screen, hides the cursor
      {"\x1b#8.kmx", "~#8.kmx"},                           // fills the screen with E
      {"\x1b"
       "c.kmx",
       "~c.kmx"},                                              // resets the terminal
      {"\x1b[6n.kmx", "~[6n.kmx"},                             // asks for an answer as typed input
      {"\x1bP+q544e\x1b\\.kmx", "~P+q544e~\\.kmx"},            // asks for terminfo as input
      {"\x1b]52;c;cHduZWQ=\x07.kmx", "~]52;c;cHduZWQ=~.kmx"},  // writes the clipboard
      {"\xc2\x9b"
       "31m.kmx",
       "~31m.kmx"},  // C1 CSI as UTF-8
      {"\x9b"
       "2J.kmx",
       "~2J.kmx"},  // C1 CSI as a raw byte
      {"\x01\x02\x07\x08\x7f.kmx", "~~~~~.kmx"},
      {"tab\there\r\n.kmx", "tab~here~~.kmx"},
      {"\xff\xfe\xc0\xaf\xed\xa0\x80.kmx", "~~~~~~~.kmx"},  // not UTF-8, overlong, surrogate
      {"\xe6\x97\xa5\xe6\x9c\xac.kmx",
       "\xe6\x97\xa5\xe6\x9c\xac.kmx"},          // two wide characters, whole
      {"caf\xc3\xa9.kmx", "caf\xc3\xa9.kmx"},    // printable, kept
      {"cafe\xcc\x81.kmx", "cafe\xcc\x81.kmx"},  // the accent as a mark, over its letter
      // Characters that show nothing: Hangul fillers, the combining grapheme
      // joiner, a variation selector after a heart, the soft hyphen.
      {"a\xe1\x85\x9f"
       "b\xe3\x85\xa4"
       "c\xef\xbe\xa0.kmx",
       "a~b~c~.kmx"},
      {"e\xcd\x8f\xe2\x9d\xa4\xef\xb8\x8f"
       "f\xc2\xad.kmx",
       "e~\xe2\x9d\xa4~f~.kmx"},
      {std::string(251, 'L') + ".kmx", std::string(251, 'L') + ".kmx"},
      {"it's \"q\" ;$(x)`y`.kmx", "it's \"q\" ;$(x)`y`.kmx"},
  };
  return names;
}

TEST(HostileFolder, NamesAreDrawnAsTextAndNeverReachTheTerminal) {
  PanelRun p;
  const std::string folder = make_folder(p.dir, "hostile");
  for (const auto& h : hostile_names()) ASSERT_TRUE(create_file(folder + "/" + h.name)) << h.shown;
  ASSERT_TRUE(p.start()) << p.pty->dump();
  PtySession& s = *p.pty;
  ASSERT_NO_FATAL_FAILURE(type_samples_folder(p, folder));
  p.key(Key::Tab);
  ASSERT_TRUE(p.focus_on(at::kText3)) << s.dump();
  const std::vector<Look> before = look(s);
  const int bells = s.bell_count();
  // The list's own colours, from one of its empty rows.
  const int list_fg = s.fg(kListRow0, kListCol), list_bg = s.bg(kListRow0, kListCol);

  std::set<std::string> expected_rows, seen_rows;
  for (const auto& h : hostile_names()) expected_rows.insert(padded(with_stand_ins(h.shown), 17));
  const Area text3{"Text3", kText3Row, kText3Row, 6, 20};
  std::optional<std::pair<int, int>> highlight;

  auto check_screen = [&](const char* step, bool selected) {
    SCOPED_TRACE(step);
    EXPECT_EQ(s.title(), "");
    EXPECT_TRUE(s.alt_screen());
    EXPECT_TRUE(s.cursor_visible());
    EXPECT_EQ(s.bell_count(), bells);
    EXPECT_FALSE(s.finished());
    EXPECT_TRUE(at::kFile1.contains(s.cursor())) << s.dump();
    EXPECT_EQ(differences(before, s, {at::kFile1, text3}), "") << s.dump();
    for (int r = kListRow0; r < kListRow0 + kListRows; ++r) {
      const std::string row = s.text(r, kListCol, kListWidth);
      EXPECT_EQ(expected_rows.count(row), 1u) << "row " << r << " shows '" << row << "'\n"
                                              << s.dump();
      seen_rows.insert(row);
      // One colour pair across the row: the list's, or the highlight on the
      // selected row under the cursor, the same highlight every time. While
      // nothing is selected the top row, under the cursor, keeps the list's
      // colours and is outlined in the border.
      const int fg = s.fg(r, kListCol), bg = s.bg(r, kListCol);
      for (int c = kListCol; c < kListCol + kListWidth; ++c)
        ASSERT_TRUE(s.fg(r, c) == fg && s.bg(r, c) == bg)
            << "colour changes in row " << r << " at column " << c << "\n"
            << s.dump();
      const bool outlined =
          s.text(r, kListCol - 1, 1) == "\u25ba" && s.text(r, kListCol + kListWidth, 1) == "\u25c4";
      EXPECT_EQ(outlined, !selected && r == s.cursor().row) << "row " << r << "\n" << s.dump();
      if (selected && r == s.cursor().row) {
        if (!highlight) highlight = std::make_pair(fg, bg);
        EXPECT_EQ(std::make_pair(fg, bg), *highlight) << "row " << r;
        EXPECT_NE(std::make_pair(fg, bg), std::make_pair(list_fg, list_bg));
      } else {
        EXPECT_EQ(std::make_pair(fg, bg), std::make_pair(list_fg, list_bg)) << "row " << r;
      }
    }
    // Text3 shows the picked name the same way, in its own colours.
    const std::string t3 = s.text(kText3Row, kText3Col, kText3Width);
    bool known = t3 == std::string(kText3Width, ' ');
    for (const auto& h : hostile_names())
      known = known || t3 == padded(with_stand_ins(h.shown), kText3Width);
    EXPECT_TRUE(known) << "Text3 shows '" << t3 << "'";
    for (int c = kText3Col; c < kText3Col + kText3Width; ++c)
      ASSERT_TRUE(s.fg(kText3Row, c) == before[static_cast<std::size_t>(kText3Row * 80 + c)].fg &&
                  s.bg(kText3Row, c) == before[static_cast<std::size_t>(kText3Row * 80 + c)].bg)
          << "Text3 recoloured at column " << c << "\n"
          << s.dump();
  };

  p.key(Key::Tab);
  ASSERT_TRUE(s.wait_until([&] { return s.text(kListRow0, kListCol, 1) != " "; }, 3000))
      << s.dump();
  s.wait_quiet(60);
  check_screen("listed", false);
  // Down walks every name through the rows and fills Text3 with each.
  for (size_t i = 0; i < hostile_names().size(); ++i) {
    p.key(Key::Down);
    check_screen("walking down", true);
  }
  EXPECT_EQ(seen_rows, expected_rows);
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
}

// Texts restored from the settings file are drawn the same way: the panel
// with hostile texts looks exactly like the one with plain letters in their
// place, but for the stand-ins.
// ---- a wide character at a control's right edge

// The two ways the panel reaches the terminal: its own frame writer where the
// terminal speaks ANSI in 16 colours, ncurses where it has no colours.
struct OutputPath {
  const char* name;
  std::map<std::string, std::optional<std::string>> env;
};

class WideAtTheEdge : public ::testing::TestWithParam<OutputPath> {};

void PrintTo(const OutputPath& o, std::ostream* os) {
  *os << o.name;
}

// Neither half of a character that does not fit whole ever reaches the
// terminal: the cell is a blank in the control's colours, the border beside
// it stays; the same character where it fits is drawn whole, and an accent
// typed as a mark sits on its letter.
TEST_P(WideAtTheEdge, ACharacterThatDoesNotFitWholeIsABlankAndTheBorderStays) {
  const std::string hon = "\xe6\x9c\xac", nichi = "\xe6\x97\xa5";
  const std::string list_edge = "abcdefghijklmnop" + hon + ".kmx";  // cells 17-18 of 17
  const std::string box_edge = "abcdefghijkl" + nichi + ".kmx";     // cells 13-14 of 13
  const std::string joined = nichi + "e\xcc\x81.kmx";               // 日é: three cells
  PanelRun p;
  const std::string folder = make_folder(p.dir, "wide");
  for (const std::string& name : {list_edge, box_edge, joined})
    ASSERT_TRUE(create_file(folder + "/" + name));
  ASSERT_TRUE(p.start(GetParam().env)) << p.pty->dump();
  PtySession& s = *p.pty;
  ASSERT_NO_FATAL_FAILURE(type_samples_folder(p, folder));
  p.key(Key::Tab);
  ASSERT_TRUE(p.focus_on(at::kText3)) << s.dump();
  const std::vector<Look> before = look(s);
  // File1's inside, and its border, where the focus row is outlined.
  const Area list{"File1", kListRow0, kListRow0 + kListRows - 1, kListCol - 1,
                  kListCol + kListWidth};
  const Area text3{"Text3", kText3Row, kText3Row, kText3Col, kText3Col + kText3Width - 1};

  p.key(Key::Tab);
  ASSERT_TRUE(s.wait_until([&] { return s.text(kListRow0 + 2, kListCol, 1) != " "; }, 3000))
      << s.dump();
  s.wait_quiet(60);
  std::set<std::string> listed;
  for (int r = kListRow0; r < kListRow0 + 3; ++r) listed.insert(s.text(r, kListCol, kListWidth));
  const std::set<std::string> want = {"abcdefghijklmnop ", "abcdefghijkl" + nichi + ".km",
                                      joined + std::string(kListWidth - 7, ' ')};
  EXPECT_EQ(listed, want) << s.dump();
  // The left-out character's cell: a blank in the row's own colours.
  for (int r = kListRow0; r < kListRow0 + 3; ++r) {
    const int last = kListCol + kListWidth - 1;
    EXPECT_EQ(s.fg(r, last), s.fg(r, kListCol)) << "row " << r;
    EXPECT_EQ(s.bg(r, last), s.bg(r, kListCol)) << "row " << r;
  }
  EXPECT_EQ(differences(before, s, {list, text3}), "") << s.dump();
  EXPECT_EQ(s.output().find(hon), std::string::npos) << "the cut character was sent";

  // Down until Text3 holds the name whose wide character falls on its edge.
  for (int i = 0; i < 3 && s.text(kText3Row, kText3Col, kText3Width) != "abcdefghijkl "; ++i)
    p.key(Key::Down);
  EXPECT_EQ(s.text(kText3Row, kText3Col, kText3Width), "abcdefghijkl ") << s.dump();
  EXPECT_EQ(s.fg(kText3Row, kText3Col + 12), before[kText3Row * 80 + kText3Col].fg);
  EXPECT_EQ(s.bg(kText3Row, kText3Col + 12), before[kText3Row * 80 + kText3Col].bg);
  EXPECT_EQ(differences(before, s, {list, text3}), "") << s.dump();
  EXPECT_EQ(s.output().find(hon), std::string::npos) << "the cut character was sent";
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothOutputs, WideAtTheEdge,
                         ::testing::Values(OutputPath{"FrameWriter", {}},
                                           OutputPath{"Ncurses", {{"NO_COLOR", "1"}}}),
                         [](const ::testing::TestParamInfo<OutputPath>& param_info) {
                           return param_info.param.name;
                         });

TEST(HostileFolder, RestoredTextsAreDrawnAsTextAndNeverReachTheTerminal) {
  struct Texts {
    std::string text1, folder, text4, text5, file;
  };
  const Texts hostile = {"\x1b]0;pwned\x07\x1b[2J\x1b[41m", "\x1b[?1049l\x1b#8d",
                         "\x1b"
                         "c\x1b[6n",
                         "\x9b"
                         "2J\xc2\x9b",
                         "\x1b[41mred\x0e.kmx"};
  const Texts plain = {"x]0;pwnedxx[2Jx[41m", "x[?1049lx#8d", "xcx[6n", "x2Jx", "x[41mredx.kmx"};
  auto run = [](const Texts& t, std::vector<Look>* seen, std::string* title) {
    PanelRun p;
    make_folder(p.dir, t.folder);
    ASSERT_TRUE(create_file(p.dir.file(t.folder + "/" + t.file)));
    std::string numbers = after_texts(design_record());
    numbers.replace(numbers.rfind("\"\",\"\""), 5, "\"" + t.text4 + "\",\"" + t.text5 + "\"");
    p.dir.write("MERIDOCK.CFG", "\"" + t.text1 + "\",\"" + t.folder + "\"" + numbers);
    ASSERT_TRUE(p.start()) << p.pty->dump();
    // The restore listed the folder.
    ASSERT_TRUE(p.pty->wait_until([&] { return p.pty->text(kListRow0, kListCol, 1) != " "; }, 3000))
        << p.pty->dump();
    p.pty->wait_quiet(60);
    *seen = look(*p.pty);
    *title = p.pty->title();
    EXPECT_TRUE(p.pty->alt_screen());
    EXPECT_EQ(p.pty->bell_count(), 0);
  };
  std::vector<Look> with_hostile, with_plain;
  std::string title_hostile, title_plain;
  ASSERT_NO_FATAL_FAILURE(run(plain, &with_plain, &title_plain));
  ASSERT_NO_FATAL_FAILURE(run(hostile, &with_hostile, &title_hostile));
  EXPECT_EQ(title_hostile, "");
  int stand_ins = 0;
  for (Look& l : with_hostile)
    if (l.ch == kStandIn) l.ch = "x", ++stand_ins;
  EXPECT_EQ(stand_ins, 4 + 2 + 2 + 2 + 2);  // Text1, Text2, Text4, Text5 and the listed name
  for (size_t i = 0; i < with_plain.size(); ++i)
    EXPECT_TRUE(with_hostile[i] == with_plain[i])
        << "cell " << i / 80 << "," << i % 80 << ": '" << with_hostile[i].ch << "' "
        << with_hostile[i].fg << "/" << with_hostile[i].bg << ", plain: '" << with_plain[i].ch
        << "' " << with_plain[i].fg << "/" << with_plain[i].bg;
}

// A settings file saved with a byte-order mark: the mark is a format
// character, drawn as a stand-in in the cell it takes in Text1, and its bytes
// never reach the terminal, which might give it a column and overflow the
// row (at 27 rows or more the panel would scroll by one line).
TEST(HostileFolder, AByteOrderMarkInTheSettingsIsAStandInAndNeverReachesTheTerminal) {
  for (const int rows : {25, 30}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    PanelRun p;
    p.make_samples_folder();
    p.dir.write("MERIDOCK.CFG", "\xef\xbb\xbf" + design_record());
    ASSERT_TRUE(p.start({}, rows)) << p.pty->dump();
    p.type("\x0c");  // and once more in a redraw
    EXPECT_EQ(p.pty->text(kText1Row, kText1Col - 1, kText1Width + 2),
              "\xe2\x94\x82" + kStandIn + "\"c:\\kormax\\inclu\xe2\x94\x82")
        << p.pty->dump();
    EXPECT_EQ(p.pty->output().find("\xef\xbb\xbf"), std::string::npos);
    EXPECT_EQ(p.pty->text(0, 29, 21), kTitle) << p.pty->dump();
    p.click(kClickExit);
    EXPECT_EQ(p.pty->wait_exit(3000).shell_status(), 0);
  }
}

// Characters that show nothing of their own (Hangul fillers, the combining
// grapheme joiner, a Khmer inherent vowel, a musical format character, a
// variation selector, the soft hyphen) in a restored text are one stand-in
// cell each; a paste drops them; their bytes never reach the terminal.
TEST(HostileFolder, InvisibleCharactersAreStandInsAndNeverReachTheTerminal) {
  const std::vector<std::string> invisible = {"\xe1\x85\x9f", "\xe3\x85\xa4", "\xef\xbe\xa0",
                                              "\xcd\x8f",     "\xe1\x9e\xb4", "\xf0\x9d\x85\xb3",
                                              "\xef\xb8\x8f", "\xc2\xad"};
  std::string restored, pasted, shown;
  for (const std::string& c : invisible) {
    restored += "x" + c;
    pasted += "y" + c;
    shown += "x" + kStandIn;
  }
  PanelRun p;
  p.make_samples_folder();
  const std::string record = design_record();
  p.dir.write("MERIDOCK.CFG", "\"" + restored + record.substr(record.find("\",")));
  ASSERT_TRUE(p.start()) << p.pty->dump();
  PtySession& s = *p.pty;
  EXPECT_EQ(s.text(kText1Row, kText1Col, 16), shown) << s.dump();
  // Into Text3, empty: the paste keeps the letters alone.
  p.key(Key::Tab, 2);
  ASSERT_TRUE(p.focus_on(at::kText3)) << s.dump();
  s.paste(pasted);
  ASSERT_TRUE(s.wait_for_text(kText3Row, std::string(8, 'y') + "     ", 3000)) << s.dump();
  p.type("\x0c");  // and once more in a redraw
  EXPECT_EQ(s.text(kText1Row, kText1Col, 16), shown) << s.dump();
  for (const std::string& c : invisible)
    EXPECT_EQ(s.output().find(c), std::string::npos) << testing::PrintToString(c);
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
}

// ---- GO with a hostile name

// A fake renderer on PATH that writes its arguments, each ended by a NUL.
struct FakeRenderer {
  TempDir tools;
  FakeRenderer() {
    mkdir(tools.file("bin").c_str(), 0755);
    tools.write("bin/kormax",
                "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$KORMAX_ARGS\"\n",
                true);
  }
  std::map<std::string, std::optional<std::string>> env(const std::string& args_file) const {
    const char* path = getenv("PATH");
    return {{"COMSPEC", "/bin/sh"},
            {"PATH", tools.file("bin") + ":" + (path ? path : "/usr/bin:/bin")},
            {"KORMAX_ARGS", args_file}};
  }
};

std::vector<std::string> nul_separated(const std::string& bytes) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\0') {
      out.push_back(bytes.substr(start, i - start));
      start = i + 1;
    }
  return out;
}

struct InjectedName {
  const char* label;
  std::string name;
};

void PrintTo(const InjectedName& n, std::ostream* os) {
  *os << n.label;
}

class PickedName : public ::testing::TestWithParam<InjectedName> {};

TEST_P(PickedName, GoRunsTheRendererWithTheNameAndNoSecondCommand) {
  const std::string name = GetParam().name;
  FakeRenderer renderer;
  PanelRun p;
  p.make_samples_folder({name});
  // An unquoted "-i*.kmx" would expand to this.
  ASSERT_TRUE(create_file(p.dir.file("-idecoy.kmx")));
  const std::string args_file = renderer.tools.file("args");
  const std::set<std::string> files_before = tree(p.dir.path());
  ASSERT_TRUE(p.start(renderer.env(args_file))) << p.pty->dump();
  PtySession& s = *p.pty;
  p.key(Key::Tab, 3);
  ASSERT_TRUE(p.focus_on(at::kFile1)) << s.dump();
  p.key(Key::Down);
  ASSERT_TRUE(s.wait_until([&] { return s.text(kText3Row, kText3Col, 1) != " "; }, 2000))
      << s.dump();
  p.click(kClickGo);
  ExitStatus st = s.wait_exit(5000);
  ASSERT_TRUE(st.finished) << s.dump();
  EXPECT_EQ(st.shell_status(), 0);
  EXPECT_EQ(p.restored_problems(), "");
  // No command but the renderer ran: nothing new in the panel's folder.
  EXPECT_EQ(tree(p.dir.path()), files_before);
  std::optional<std::string> args = renderer.tools.read("args");
  ASSERT_TRUE(args.has_value()) << "the renderer did not run\n" << s.dump();
  // The name whole in the input option and, without ".kmx", in the output
  // option, blanks and all.
  std::vector<std::string> got = nul_separated(*args);
  const std::vector<std::string> want = {"-i" + name,
                                         "-o" + name.substr(0, name.size() - 4) + ".tga"};
  ASSERT_GE(got.size(), want.size());
  EXPECT_EQ(
      std::vector<std::string>(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(want.size())),
      want);
}

INSTANTIATE_TEST_SUITE_P(
    HostileFolder, PickedName,
    ::testing::Values(InjectedName{"Semicolons", "a;touch pwned;b.kmx"},
                      InjectedName{"Substitution", "$(touch pwned).kmx"},
                      InjectedName{"Backquotes", "`touch pwned`.kmx"},
                      InjectedName{"SingleQuotes", "x';touch pwned;'.kmx"},
                      InjectedName{"DoubleQuotes", "x\";touch pwned;\".kmx"},
                      InjectedName{"Pipe", "x|touch pwned.kmx"},
                      InjectedName{"Ampersands", "x&touch pwned&.kmx"},
                      InjectedName{"Redirection", "x>pwned.kmx"},
                      InjectedName{"Newlines", "x\ntouch pwned\n.kmx"},
                      InjectedName{"BackslashQuote", "x\\';touch pwned.kmx"},
                      InjectedName{"QuotedSubstitution", "'$(touch pwned)'.kmx"},
                      InjectedName{"Blank", "a b;touch pwned.kmx"}, InjectedName{"Glob", "*.kmx"},
                      InjectedName{"Expansions", "$HOME~.kmx"},
                      InjectedName{"TitleSequence", "\x1b]0;pwned\x07.kmx"},
                      InjectedName{"InvalidUtf8", "\xff\xfe;touch pwned.kmx"}),
    [](const ::testing::TestParamInfo<InjectedName>& param_info) {
      return param_info.param.label;
    });

// A 255-byte name makes the render command line too long: "Illegal function
// call", and nothing runs. Whether the panel then carries on or ends through
// the default handling of the error, the terminal comes back.
TEST(HostileFolder, ANameTooLongForTheCommandLineIsRefusedAndRunsNothing) {
  FakeRenderer renderer;
  PanelRun p;
  p.make_samples_folder({std::string(200, 'n') + ";touch pwned;" + std::string(38, 'n') + ".kmx"});
  const std::string args_file = renderer.tools.file("args");
  ASSERT_TRUE(p.start(renderer.env(args_file))) << p.pty->dump();
  PtySession& s = *p.pty;
  p.key(Key::Tab, 3);
  p.key(Key::Down);
  ASSERT_TRUE(s.wait_until([&] { return s.text(kText3Row, kText3Col, 1) == "n"; }, 2000))
      << s.dump();
  p.click(kClickGo);
  ASSERT_TRUE(s.wait_for_text(-1, "Illegal function call", 3000)) << s.dump();
  p.key(Key::Enter);
  ASSERT_TRUE(s.wait_until(
      [&] {
        return s.finished() ||
               (!s.screen_contains("Illegal function call") && s.screen_contains(kTitle));
      },
      3000))
      << s.dump();
  if (!s.finished()) {
    s.wait_quiet(60);
    p.click(kClickExit);
  }
  ExitStatus st = s.wait_exit(3000);
  ASSERT_TRUE(st.finished) << s.dump();
  EXPECT_EQ(p.restored_problems(), "");
  EXPECT_FALSE(renderer.tools.exists("args"));
  EXPECT_FALSE(p.dir.exists("pwned"));
}

// ---- big, unreadable and vanishing folders

TEST(HostileFolder, HundredThousandFilesListAndScrollWithoutAPause) {
  constexpr int kFiles = 100000;
  PanelRun p;
  // In memory where the system has a place for it: a disk makes the
  // creating and the removing several times slower.
  struct Big {
    std::string path;
    explicit Big(const TempDir& fallback) {
      std::string tmpl = "/dev/shm/meridock-big-XXXXXX";
      path = access("/dev/shm", W_OK) == 0 && mkdtemp(tmpl.data()) ? tmpl
                                                                   : make_folder(fallback, "big");
    }
    ~Big() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  } big(p.dir);
  const std::string& folder = big.path;
  char name[32];
  for (int i = 0; i < kFiles; ++i) {
    snprintf(name, sizeof name, "/f%06d.kmx", i);
    ASSERT_TRUE(create_file(folder + name)) << strerror(errno);
  }
  ASSERT_TRUE(p.start()) << p.pty->dump();
  PtySession& s = *p.pty;
  ASSERT_NO_FATAL_FAILURE(type_samples_folder(p, folder));
  p.key(Key::Tab);
  ASSERT_TRUE(p.focus_on(at::kText3)) << s.dump();

  auto timed = [&](const std::function<void()>& act, const std::function<bool()>& drawn) {
    const auto start = Clock::now();
    act();
    EXPECT_TRUE(s.wait_until(drawn, 3000)) << s.dump();
    return ms_since(start);
  };
  auto row = [&](int r) { return s.text(kListRow0 + r, kListCol, 11); };

  const int list_ms = timed([&] { s.key(Key::Tab); },
                            [&] { return row(0) == "f000000.kmx" && row(4) == "f000004.kmx"; });
  EXPECT_LT(list_ms, 500) << "Tab into the list to the list drawn";
  const int end_ms = timed([&] { s.key(Key::End); }, [&] { return row(4) == "f099999.kmx"; });
  EXPECT_LT(end_ms, 500) << "End";
  EXPECT_EQ(s.text(kText3Row, kText3Col, 11), "f099999.kmx");
  const int home_ms = timed([&] { s.key(Key::Home); }, [&] { return row(0) == "f000000.kmx"; });
  EXPECT_LT(home_ms, 500) << "Home";
  // A page keeps one row of the old page: four rows on.
  const int page_ms = timed([&] { s.key(Key::PageDown, 10); },
                            [&] { return s.text(kText3Row, kText3Col, 11) == "f000040.kmx"; });
  EXPECT_LT(page_ms, 500) << "ten PgDn";
  EXPECT_EQ(row(4), "f000040.kmx") << s.dump();
  RecordProperty("list_ms", list_ms);
  RecordProperty("end_ms", end_ms);
  RecordProperty("page_ms", page_ms);
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
}

// Runs the panel as `nobody` when this process is root, since root reads any folder.
bool start_unprivileged(PanelRun& p) {
  LaunchOptions o;
  o.argv = as_refused_user({MERIDOCK_BIN});
  o.cwd = p.dir.path();
  chmod(p.dir.path().c_str(), 0755);
  p.pty = std::make_unique<PtySession>(o);
  return p.wait_panel();
}

TEST(HostileFolder, UnreadableFolderGivesPathNotFoundAndThePanelCarriesOn) {
  if (const std::string why = no_refused_user(); !why.empty()) GTEST_SKIP() << why;
  PanelRun p;
  const std::string locked = make_folder(p.dir, "locked");
  ASSERT_TRUE(create_file(locked + "/a.kmx"));
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  const std::string open = make_folder(p.dir, "open");
  ASSERT_TRUE(create_file(open + "/b.kmx"));
  // Whatever happens, the folder can be removed afterwards.
  struct Unlock {
    std::string path;
    ~Unlock() { chmod(path.c_str(), 0755); }
  } unlock{locked};
  ASSERT_TRUE(start_unprivileged(p)) << p.pty->dump();
  PtySession& s = *p.pty;
  ASSERT_NO_FATAL_FAILURE(type_samples_folder(p, locked));
  p.key(Key::Tab, 2);
  ASSERT_TRUE(s.wait_for_text(-1, "Path not found", 3000)) << s.dump();
  p.key(Key::Enter);
  ASSERT_TRUE(s.wait_until([&] { return !s.screen_contains("Path not found"); }, 3000)) << s.dump();
  EXPECT_TRUE(p.focus_on(at::kFile1)) << s.dump();
  EXPECT_EQ(s.text(kListRow0, kListCol, 5), "     ") << "the locked folder was listed\n"
                                                     << s.dump();
  // The panel carries on: another folder lists.
  p.key(Key::ShiftTab, 2);
  ASSERT_TRUE(p.focus_on(at::kText2)) << s.dump();
  p.key(Key::End);
  p.type(std::string(locked.size(), '\x7f') + open);
  p.key(Key::Tab, 2);
  EXPECT_TRUE(s.wait_for_text(kListRow0, "b.kmx", 3000)) << s.dump();
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
}

TEST(HostileFolder, FolderRemovedWhileListedGivesPathNotFoundAndThePanelCarriesOn) {
  PanelRun p;
  const std::string folder = make_folder(p.dir, "gone");
  ASSERT_TRUE(create_file(folder + "/a.kmx"));
  ASSERT_TRUE(p.start()) << p.pty->dump();
  PtySession& s = *p.pty;
  ASSERT_NO_FATAL_FAILURE(type_samples_folder(p, folder));
  p.key(Key::Tab, 2);
  ASSERT_TRUE(s.wait_for_text(kListRow0, "a.kmx", 3000)) << s.dump();

  fs::remove_all(folder);
  p.key(Key::ShiftTab);
  p.key(Key::Tab);
  ASSERT_TRUE(s.wait_for_text(-1, "Path not found", 3000)) << s.dump();
  p.key(Key::Escape);
  ASSERT_TRUE(s.wait_until([&] { return !s.screen_contains("Path not found"); }, 3000)) << s.dump();
  EXPECT_TRUE(p.focus_on(at::kFile1)) << s.dump();
  EXPECT_FALSE(s.finished());

  // Back again with other contents: the list follows.
  make_folder(p.dir, "gone");
  ASSERT_TRUE(create_file(folder + "/b.kmx"));
  p.key(Key::ShiftTab);
  p.key(Key::Tab);
  EXPECT_TRUE(s.wait_for_text(kListRow0, "b.kmx", 3000)) << s.dump();
  EXPECT_FALSE(s.screen_contains("Path not found"));
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
}

// ---- hostile typing

bool save_settings(PanelRun& p) {
  p.click(kClickCfg);
  return p.pty->wait_until([&] { return p.dir.exists("MERIDOCK.CFG"); }, 3000) &&
         p.pty->wait_quiet(60);
}

TEST(HostileTyping, HugePasteKeepsPrintableCharactersAndTheBoxStillEdits) {
  // 100,000 characters: printable ASCII (no double quote, which a save
  // refuses), two- and three-byte characters, and 2% control characters.
  const char* const controls[] = {"\x01", "\x07", "\x08", "\t",       "\n",      "\r",
                                  "\x1a", "\x7f", "\x00", "\xc2\x85", "\xc2\x9b"};
  std::string paste;
  std::vector<std::string> kept;
  uint32_t seed = 12345;
  for (int i = 0; i < 100000; ++i) {
    seed = seed * 1103515245u + 12345u;
    const uint32_t r = (seed >> 8) % 1000;
    std::string c;
    if (r < 20) {
      const char* control = controls[r % std::size(controls)];
      paste += *control ? std::string(control) : std::string(1, '\0');
      continue;
    }
    if (r < 30)
      c = "\xc3\xa9";  // é
    else if (r < 35)
      c = "\xe2\x82\xac";  // €
    else {
      char ch = static_cast<char>(' ' + r % 95);
      if (ch == '"') ch = '#';
      c = std::string(1, ch);
    }
    paste += c;
    kept.push_back(c);
  }
  auto join = [&](size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to; ++i) out += kept[i];
    return out;
  };
  const std::string kept_text = join(0, kept.size());

  PanelRun p;
  ASSERT_TRUE(p.start()) << p.pty->dump();
  PtySession& s = *p.pty;
  auto text1 = [&] { return s.text(kText1Row, kText1Col, kText1Width); };
  auto cursor_at = [&](int col) { return s.cursor().row == kText1Row && s.cursor().col == col; };

  // The paste lands before the design text, where the caret was.
  const auto start = Clock::now();
  s.send("\x1b[200~" + paste + "\x1b[201~");
  ASSERT_TRUE(s.wait_until(
      [&] { return text1() == join(kept.size() - 16, kept.size()) + "c" && cursor_at(23); }, 10000))
      << s.dump();
  EXPECT_LT(ms_since(start), 3000) << "the paste took long to land";

  auto step = [&](const std::function<void()>& act, const std::string& shown, int col) {
    const auto t = Clock::now();
    act();
    EXPECT_TRUE(s.wait_until([&] { return text1() == shown && cursor_at(col); }, 3000))
        << "expected '" << shown << "' and the cursor at column " << col << "\n"
        << s.dump();
    EXPECT_LT(ms_since(t), 1000);
  };
  step([&] { s.key(Key::End); }, ":\\kormax\\include ", 23);
  step([&] { s.send("Z"); }, "\\kormax\\includeZ ", 23);
  step([&] { s.key(Key::Home); }, join(0, 17), 7);
  step([&] { s.send("A"); }, "A" + join(0, 16), 8);
  step([&] { s.key(Key::Right, 3); }, "A" + join(0, 16), 11);
  step([&] { s.key(Key::Delete); }, "A" + join(0, 3) + join(4, 17), 11);

  ASSERT_TRUE(save_settings(p)) << s.dump();
  const std::string record = *p.dir.read("MERIDOCK.CFG");
  const std::string want = "A" + join(0, 3) + join(4, kept.size()) + kDesignText1 + "Z";
  const std::string got = saved_texts(record).first;
  EXPECT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want) << "Text1 as saved differs from the printable characters pasted";
  EXPECT_EQ(after_texts(record), after_texts(design_record()));
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
}

TEST(HostileTyping, EscapeSequencesInAPasteLandAsTextAndActNowhere) {
  // Keys, mouse reports and signals' bytes a paste must not act on: Down,
  // Up, Tab, Enter, Shift-Tab, a click on EXIT and one on Option7 in both
  // mouse protocols, Ctrl-C, Ctrl-Z, Ctrl-L, a nested paste start, and
  // sequences a terminal would act on.
  const std::string hostile =
      "\x1b[B\x1b[A\x1bOB\t\r\n\x1b[Z"
      "\x1b[<0;26;23M\x1b[<0;26;23m\x1b[M E.\x1b[M#E."
      "\x03\x1a\x0c\x1b[200~"
      "\x1b[2J\x1b]0;t\x07\x1bx\x1b[3~\x7f\x1b[H";
  PanelRun p;
  ASSERT_TRUE(p.start()) << p.pty->dump();
  PtySession& s = *p.pty;
  const std::vector<Look> before = look(s);
  s.send("\x1b[200~HEAD" + hostile + "TAIL\x1b[201~");
  ASSERT_TRUE(s.wait_until([&] { return s.text(kText1Row, kText1Col, 5) != "c:\\ko"; }, 3000))
      << s.dump();
  s.wait_quiet(150);
  EXPECT_FALSE(s.finished()) << "the paste ended the panel";
  EXPECT_EQ(s.cursor().row, kText1Row) << "the focus left Text1\n" << s.dump();
  EXPECT_EQ(s.title(), "");
  EXPECT_TRUE(s.alt_screen());
  EXPECT_EQ(differences(before, s, {at::kText1}), "") << s.dump();

  ASSERT_TRUE(save_settings(p)) << s.dump();
  const std::string record = *p.dir.read("MERIDOCK.CFG");
  const auto [text1, text2] = saved_texts(record);
  // The sequences land as text: only their control bytes are dropped.
  std::string printable;
  for (char c : hostile)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) printable += c;
  EXPECT_EQ(text1, "HEAD" + printable + "TAIL" + kDesignText1);
  EXPECT_EQ(text2, kDesignText2);
  // No option, box, list or scroll bar changed.
  EXPECT_EQ(after_texts(record), after_texts(design_record()));
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
}

TEST(HostileTyping, AKeyBurstInOneWriteIsReadInFullAndInOrder) {
  auto letters = [](int n, int salt) {
    const char* pool = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string out;
    for (int i = 0; i < n; ++i) out += pool[(i * 7 + salt) % 62];
    return out;
  };
  const std::string l1 = letters(100, 0), l2 = letters(50, 1), l3 = letters(50, 2),
                    l4 = letters(30, 3);
  // Text1 (the caret at its start): l1, Home, l2, Delete, End, l3, two
  // Backspaces, three Lefts, "XYZ"; Tab into Text2, End, l4; a click on Check2
  // (Verbose On) and one on .CFG, in SGR mouse reports.
  const std::string burst = l1 + "\x1b[H" + l2 + "\x1b[3~" + "\x1bOF" + l3 + "\x7f\x7f" +
                            "\x1bOD\x1b[D\x1bOD" + "XYZ" + "\t" + "\x1b[F" + l4 +
                            "\x1b[<0;61;12M\x1b[<0;61;12m" + "\x1b[<0;11;23M\x1b[<0;11;23m";
  ASSERT_GE(burst.size(), 250u);
  PanelRun p;
  ASSERT_TRUE(p.start()) << p.pty->dump();
  PtySession& s = *p.pty;
  s.send(burst);
  ASSERT_TRUE(s.wait_until([&] { return p.dir.exists("MERIDOCK.CFG"); }, 5000)) << s.dump();
  s.wait_quiet(60);
  const std::string record = *p.dir.read("MERIDOCK.CFG");
  const auto [text1, text2] = saved_texts(record);
  const std::string l3_cut = l3.substr(0, 48);
  EXPECT_EQ(text1,
            l2 + l1.substr(1) + kDesignText1 + l3_cut.substr(0, 45) + "XYZ" + l3_cut.substr(45));
  EXPECT_EQ(text2, kDesignText2 + l4);
  EXPECT_EQ(after_texts(record), after_texts(design_record(0, 1)));
  EXPECT_TRUE(p.focus_on(at::kCommand4)) << s.dump();
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
}

TEST(HostileTyping, AThousandResizesInASecondAndThePanelDrawsRightAfterwards) {
  PanelRun p;
  ASSERT_TRUE(p.start()) << p.pty->dump();
  PtySession& s = *p.pty;
  const std::vector<Look> before = look(s);
  const Pos cursor = s.cursor();
  const int sizes[][2] = {{30, 100}, {20, 60}, {25, 80}, {24, 80}, {25, 79}, {40, 132}};
  const auto start = Clock::now();
  for (int i = 0; i < 1000; ++i) {
    const auto& size = sizes[static_cast<std::size_t>(i) % std::size(sizes)];
    s.resize(size[0], size[1]);
    // Spread over a second: each resize is a signal of its own.
    const int behind = (i + 1) - ms_since(start);
    if (behind > 0) usleep(static_cast<useconds_t>(behind) * 1000);
  }
  EXPECT_LT(ms_since(start), 3000);
  s.resize(25, 80);
  ASSERT_TRUE(p.wait_panel(5000)) << s.dump();
  EXPECT_FALSE(s.finished());
  wait_same(before, s);
  EXPECT_EQ(differences(before, s), "") << s.dump();
  EXPECT_EQ(s.cursor().row, cursor.row);
  EXPECT_EQ(s.cursor().col, cursor.col);
  // And it still answers.
  p.type("q");
  EXPECT_TRUE(s.wait_for_text(kText1Row, "qc:\\kormax", 2000)) << s.dump();
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
}

// A resize can leave the terminal's scrolling region short of its rows: the
// region set for 25 rows reaches the terminal while it has 24, and stays at
// 24 when it grows back. The panel, finding its old size again, redraws all
// of it; a line feed on the region's last row would then scroll the panel a
// row up. Its redraws (after a size signal, and on Ctrl-L) set the region to
// the whole terminal first.
TEST(HostileTyping, ARedrawAfterTheScrollingRegionWasLeftShortDrawsThePanelInPlace) {
  const auto size_signal = [](PtySession& s) { s.signal(SIGWINCH); };
  const auto ctrl_l = [](PtySession& s) { s.send("\x0c"); };
  const struct {
    const char* name;
    std::map<std::string, std::optional<std::string>> env;  // NO_COLOR: ncurses draws
    std::function<void(PtySession&)> redraw;
  } cases[] = {
      {"the frame writer, a size signal for the same size", {}, size_signal},
      {"the frame writer, Ctrl-L", {}, ctrl_l},
      {"ncurses, a size signal for the same size", {{"NO_COLOR", "1"}}, size_signal},
      {"ncurses, Ctrl-L", {{"NO_COLOR", "1"}}, ctrl_l},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PanelRun p;
    ASSERT_TRUE(p.start(c.env)) << p.pty->dump();
    PtySession& s = *p.pty;
    const std::vector<Look> before = look(s);
    const Pos cursor = s.cursor();
    s.disturb("\x1b[1;24r");
    const std::size_t written = s.output().size();
    c.redraw(s);
    ASSERT_TRUE(s.wait_until([&] { return s.output().size() > written + 1000; }, 3000)) << s.dump();
    s.wait_quiet(100);
    EXPECT_EQ(differences(before, s), "") << s.dump();
    EXPECT_EQ(s.cursor().row, cursor.row);
    EXPECT_EQ(s.cursor().col, cursor.col);
    p.click(kClickExit);
    EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
  }
}

// A terminal shrunk and grown back while the panel is busy: the panel finds
// its old size when it looks, but the terminal has dropped the rows that did
// not fit meanwhile, so it must draw them again.
TEST(HostileTyping, AShrinkAndGrowTooQuickToSeeStillRedrawsTheLostRows) {
  PanelRun p;
  ASSERT_TRUE(p.start()) << p.pty->dump();
  PtySession& s = *p.pty;
  const std::vector<Look> before = look(s);
  // Something to keep the panel busy while the terminal changes size twice.
  s.send("\x1b[200~" + std::string(100000, 'w') + "\x1b[201~");
  s.resize(22, 80);
  s.resize(25, 80);
  ASSERT_TRUE(s.wait_for_text(kText1Row, "wwwwwwwwwwwwwwwwc", 5000)) << s.dump();
  wait_same(before, s, {at::kText1});
  EXPECT_EQ(differences(before, s, {at::kText1}), "") << s.dump();
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
}

// A paste is one act of the user's, read in many pieces: whether the panel
// takes it is settled by whether it was shown when the paste began. A send far
// larger than the terminal's input buffer returns only once the panel has read
// its start.
TEST(HostileTyping, APasteIsTakenOrDroppedWholeByWhereTheTerminalStoodAtItsStart) {
  const std::string big_v(200000, 'v'), big_w(200000, 'w');
  PanelRun p;
  ASSERT_TRUE(p.start({}, 20, 60)) << p.pty->dump();
  PtySession& s = *p.pty;
  ASSERT_TRUE(s.wait_for_text(-1, "at least 80", 3000)) << s.dump();
  // Begun while the terminal is too small: dropped, though it ends after the grow.
  s.send("\x1b[200~" + big_v);
  s.resize(25, 80);
  ASSERT_TRUE(p.wait_panel()) << s.dump();
  s.send("\x1b[201~k");
  ASSERT_TRUE(s.wait_for_text(kText1Row, "kc:\\kormax", 3000)) << s.dump();
  EXPECT_EQ(s.text(kText1Row, kText1Col, kText1Width), "kc:\\kormax\\includ") << s.dump();
  // Begun while the panel is shown: taken, though its end is read while the
  // terminal is too small.
  s.send("\x1b[200~" + big_w);
  s.resize(22, 80);
  ASSERT_TRUE(s.wait_for_text(-1, "at least 80", 3000)) << s.dump();
  s.send("\x1b[201~");
  s.resize(25, 80);
  ASSERT_TRUE(s.wait_for_text(kText1Row, "wwwwwwwwwwwwwwwwc", 3000)) << s.dump();
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
}

TEST(HostileTyping, ShrinkingUnderAMessageBoxAndGrowingBringsBoxAndPanelBack) {
  PanelRun p;
  ASSERT_TRUE(p.start()) << p.pty->dump();
  PtySession& s = *p.pty;
  const std::vector<Look> panel = look(s);
  p.click(kClickGo);
  ASSERT_TRUE(s.wait_for_text(-1, "Input File not selected!", 3000)) << s.dump();
  s.wait_quiet(60);
  const std::vector<Look> with_box = look(s);

  s.resize(20, 60);
  ASSERT_TRUE(
      s.wait_until([&] { return s.screen_contains("80") && s.screen_contains("24"); }, 3000))
      << s.dump();
  s.wait_quiet(60);
  EXPECT_FALSE(s.screen_contains("Input File not selected!")) << s.dump();
  EXPECT_FALSE(s.screen_contains("KORMAX")) << s.dump();
  s.resize(25, 80);
  ASSERT_TRUE(s.wait_for_text(-1, "Input File not selected!", 3000)) << s.dump();
  wait_same(with_box, s);
  EXPECT_EQ(differences(with_box, s), "") << s.dump();

  // The box still answers Escape.
  p.key(Key::Escape);
  ASSERT_TRUE(s.wait_until([&] { return !s.screen_contains("Input File not selected!"); }, 3000))
      << s.dump();
  s.wait_quiet(60);
  EXPECT_EQ(differences(panel, s, {at::kCommand1}), "") << s.dump();
  EXPECT_TRUE(p.focus_on(at::kCommand1)) << s.dump();
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
}

}  // namespace
}  // namespace e2e
