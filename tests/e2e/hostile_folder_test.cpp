// Hostile folders, end to end: file names that are escape sequences, control
// bytes, broken UTF-8 or shell syntax; a folder of 100,000 files; folders
// that cannot be read or vanish.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>

#include "tests/e2e/hostile.h"

namespace e2e {
namespace {

using namespace hostile;
namespace fs = std::filesystem;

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
  const TempDir big(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : p.dir.path());
  const std::string& folder = big.path();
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

}  // namespace
}  // namespace e2e
