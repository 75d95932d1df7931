// The input decoder: byte strings from real terminals to events, however the
// bytes are split between reads.
#include "term/input_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace term {

using cells::TextLocale;
using cells::utf8;
namespace {

// The tables' short notation: an action in capitals, else the event with its
// modifiers first, a character in quotes, a key by name (term::key_name).
std::string describe(const Input& in) {
  switch (in.action) {
    case InputAction::Interrupt:
      return "INTERRUPT";
    case InputAction::Suspend:
      return "SUSPEND";
    case InputAction::Redraw:
      return "REDRAW";
    case InputAction::RefusedPaste:
      return "REFUSED";
    case InputAction::None:
      break;
  }
  const Event& e = in.event;
  std::string mods;
  if (e.ctrl) mods += "ctrl+";
  if (e.alt) mods += "alt+";
  if (e.shift) mods += "shift+";
  switch (e.type) {
    case Event::Type::Key:
      if (e.key == Key::Char) return mods + "'" + utf8(e.ch) + "'";
      if (e.key == Key::Control) return mods + "^" + utf8(e.ch);
      return mods + key_name(e.key);
    case Event::Type::Mouse: {
      const char* what = e.mouse == MouseAction::Press     ? "press"
                         : e.mouse == MouseAction::Release ? "release"
                         : e.mouse == MouseAction::WheelUp ? "wheelup"
                                                           : "wheeldown";
      return mods + what + " " + std::to_string(e.row) + "," + std::to_string(e.col);
    }
    case Event::Type::Paste:
      return "paste[" + e.paste + "]";
    default:
      return "?";
  }
}

// Feeds the bytes in the given pieces, then lets the wait run out.
std::string decode(const std::vector<std::string_view>& pieces, DecoderOptions opt = {}) {
  InputDecoder d(opt);
  std::vector<Input> out;
  for (std::string_view p : pieces) d.feed(p, out);
  if (d.wait_ms() >= 0) d.timeout(out);
  EXPECT_EQ(d.wait_ms(), -1) << "the decoder is still waiting after a timeout";
  std::string s;
  for (const Input& in : out) s += (s.empty() ? "" : " ") + describe(in);
  return s;
}

struct Row {
  std::string bytes;
  const char* events;
};

TEST(InputDecoder, EveryRowGivesItsEventsHoweverTheBytesAreSplit) {
  const Row rows[] = {
      // Text and the keys of single bytes.
      {"aZ ~", "'a' 'Z' ' ' '~'"},
      {"\t\r\n\x7f\b", "Tab Enter Enter Backspace Backspace"},
      {"\x01\x05\x0b\x15\x17", "^a ^e ^k ^u ^w"},
      {"\x11\x13\x19", "^q ^s ^y"},
      {"\x0c", "REDRAW"},
      {"\x03", "INTERRUPT"},
      {"\x1a", "SUSPEND"},
      {std::string("\0\x1c\x1d\x1e\x1fz", 6), "'z'"},
      // UTF-8, and invalid bytes that never take the next key with them.
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "'\xc3\xa9' '\xe2\x82\xac' '\xf0\x9f\x98\x80'"},
      {"\xff"
       "a",
       "'a'"},
      {"\xc3"
       "a",
       "'a'"},
      {"\xe2\x82"
       "b",
       "'b'"},
      {"\xc3\x1b[A", "Up"},
      {"\xc3\xc3\xa9", "'\xc3\xa9'"},
      {"\x80\xbf\xfe", ""},
      {"\xed\xa0\x80z", "'z'"},  // a surrogate
      {"\xc0\xaf"
       "q",
       "'q'"},  // an overlong slash
      {"\xc2\x85\xc2\x9b"
       "x",
       "'x'"},           // C1 controls are no text
      {"\xe2\x82", ""},  // cut short by the end of input
      // Escape: alone, as an Alt prefix, twice.
      {"\x1b", "Escape"},
      {"\x1b\x1b", "Escape Escape"},
      {"\x1bx\x1b"
       "1",
       "alt+'x' alt+'1'"},
      {"\x1b\xc3\xa9", "alt+'\xc3\xa9'"},
      {"\x1b\r\x1b\t\x1b\x7f", "alt+Enter alt+Tab alt+Backspace"},
      {"\x1b\x01", "alt+^a"},
      {"\x1b\xff"
       "a",
       "Escape 'a'"},
      {"\x1b\xc3"
       "a",
       "Escape 'a'"},
      {"\x1b\x03", "INTERRUPT"},
      {"\x1b[", "alt+'['"},
      {"\x1bO", "alt+'O'"},
      {"\x1b[\r", "alt+'[' Enter"},
      // CSI and SS3 keys of xterm, the Linux console, rxvt, screen and tmux.
      {"\x1b[A\x1b[B\x1b[C\x1b[D", "Up Down Right Left"},
      {"\x1bOA\x1bOB\x1bOC\x1bOD", "Up Down Right Left"},
      {"\x1b[H\x1b[F\x1bOH\x1bOF", "Home End Home End"},
      {"\x1b[1~\x1b[7~\x1b[4~\x1b[8~", "Home Home End End"},
      {"\x1b[3~\x1b[5~\x1b[6~\x1b[Z", "Delete PageUp PageDown BackTab"},
      {"\x1bOM", "Enter"},
      {"\x1bOw\x1bOp\x1bOn\x1bOk", "'7' '0' '.' '+'"},
      {"\x1b[2~\x1b[9;9~\x1b[15~\x1bOQ\x1b[12~\x1b[E", ""},
      // F1 as xterm, vt100, screen and tmux send it, the Linux console, rxvt
      // and older xterms, and with modifiers; F5 of the console is no key.
      {"\x1bOP\x1b[[A\x1b[11~", "F1 F1 F1"},
      {"\x1b[[E"
       "x\x1b[[A",
       "'x' F1"},
      {"\x1b[1;2P\x1bO5P\x1b[11^\x1b[P", "shift+F1 ctrl+F1 ctrl+F1 F1"},
      // xterm's modifiers.
      {"\x1b[1;5D", "ctrl+Left"},
      {"\x1b[1;2A\x1b[1;3B\x1b[1;4C", "shift+Up alt+Down alt+shift+Right"},
      {"\x1b[1;6H\x1b[1;9F", "ctrl+shift+Home alt+End"},
      {"\x1b[3;5~\x1b[5;2~", "ctrl+Delete shift+PageUp"},
      {"\x1bO5D\x1bO2A", "ctrl+Left shift+Up"},
      {"\x1b[c\x1bOd\x1b[3^\x1b[5@", "shift+Right ctrl+Left ctrl+Delete ctrl+shift+PageUp"},
      // rxvt's shifted keys end in '$'; the next key is a key of its own.
      {"\x1b[3$x\x1b[7$\x1b[2$y", "shift+Delete 'x' shift+Home 'y'"},
      {"\x1b[1;2$yz", "'z'"},  // a mode report is dropped whole
      {"\x1b\x1b[A", "Escape Up"},
      // Sequences that are no key of ours are dropped whole.
      {"\x1b[?1;2c\x1b[>0;276;0c\x1b[I\x1b[O\x1b[12;40R"
       "y",
       "'y'"},
      {"\x1b[1;5\r", "Enter"},
      {"\x1b[99999999999999A", "Up"},
      {"\x1b[1;2;3;4;5;6;7;8D", "shift+Left"},
      // SGR mouse reports.
      {"\x1b[<0;11;6M\x1b[<0;11;6m", "press 5,10 release 5,10"},
      {"\x1b[<64;3;4M\x1b[<65;3;4M", "wheelup 3,2 wheeldown 3,2"},
      {"\x1b[<4;1;1M\x1b[<16;2;1M\x1b[<8;80;25M", "shift+press 0,0 ctrl+press 0,1 alt+press 24,79"},
      {"\x1b[<0;81;1M\x1b[<0;1;26M\x1b[<0;0;1M", ""},
      {"\x1b[<2;5;5M\x1b[<1;5;5M\x1b[<32;5;5M\x1b[<35;5;5M", ""},
      {"\x1b[<0;5M\x1b[<0;5;5;5M", ""},
      // X10 mouse reports: button, column, row, each plus 32.
      {"\x1b[M !!\x1b[M#!!", "press 0,0 release 0,0"},
      {"\x1b[M`+&\x1b[Ma+&", "wheelup 5,10 wheeldown 5,10"},
      {"\x1b[M \x90!", ""},  // column 112: past the screen
      {"\x1b[M \x01"
       "b",
       "^a 'b'"},
      // Bracketed paste.
      {"\x1b[200~hello\x1b[201~", "paste[hello]"},
      {"\x1b[200~ab\x1b[2Jc\x01\td\r\n\xc3\xa9\x1b[A\x1b[201~", "paste[ab[2Jcd\xc3\xa9[A]"},
      {"\x1b[200~\x1b[200~x\x1b[20\x1b[201~", "paste[[200~x[20]"},
      {"\x1b[200~\xc3\x1b[201~", ""},
      {"\x1b[200~\xff\xc3"
       "a\xc2\x85\x1b[201~",
       "paste[a]"},
      {"\x1b[200~\x1b[201~", ""},
      {"\x1b[200~no end", "paste[no end]"},
      {"\x1b[201~z", "'z'"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.bytes));
    EXPECT_EQ(decode({r.bytes}), r.events);
    for (std::size_t i = 1; i < r.bytes.size(); ++i) {
      const std::string_view all(r.bytes);
      EXPECT_EQ(decode({all.substr(0, i), all.substr(i)}), r.events) << "split at " << i;
    }
  }
}

// F1 as a terminal's entry gives it, where that is none of the usual ones:
// the Sun console's, the FreeBSD console's (which X10 mouse reports would
// begin with) and the VT52's, which would be Alt-P.
TEST(InputDecoder, F1AsTheTerminalsEntrySaysToo) {
  const struct {
    const char* kf1;
    const char* bytes;
    const char* events;
  } rows[] = {
      {"\x1b[224z", "\x1b[224z\x1b[225z\x1bOP", "F1 F1"},
      {"\x1b[M", "\x1b[Mx", "F1 'x'"},
      {"\x1bP", "\x1bP\x1bp\x1bOP", "F1 alt+'p' F1"},
      {"", "\x1b[224z\x1bP", "alt+'P'"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::PrintToString(std::string(r.kf1)));
    DecoderOptions opt;
    opt.kf1 = r.kf1;
    const std::string_view all(r.bytes);
    EXPECT_EQ(decode({all}, opt), r.events);
    for (std::size_t i = 1; i < all.size(); ++i)
      EXPECT_EQ(decode({all.substr(0, i), all.substr(i)}, opt), r.events) << "split at " << i;
  }
}

TEST(InputDecoder, WaitsOnlyWhileSomethingIsHeldBack) {
  DecoderOptions opt;
  InputDecoder d(opt);
  std::vector<Input> out;
  EXPECT_EQ(d.wait_ms(), -1);
  d.feed("\x1b", out);
  EXPECT_EQ(d.wait_ms(), opt.escape_delay_ms);
  d.feed("[1;", out);
  EXPECT_EQ(d.wait_ms(), opt.sequence_delay_ms);
  d.feed("5D\xe2", out);
  EXPECT_EQ(d.wait_ms(), opt.sequence_delay_ms);
  d.feed("\x82\xac\x1b[200~x", out);
  EXPECT_EQ(d.wait_ms(), opt.paste_delay_ms);
  d.feed("\x1b[201~", out);
  EXPECT_EQ(d.wait_ms(), -1);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(describe(out[0]), "ctrl+Left");
  EXPECT_EQ(describe(out[1]), "'\xe2\x82\xac'");
  EXPECT_EQ(describe(out[2]), "paste[x]");
}

TEST(InputDecoder, APastePastTheCapIsRefusedWholeAndWhatFollowsStillDecodes) {
  DecoderOptions opt;
  opt.paste_cap = 10;
  EXPECT_EQ(decode({"\x1b[200~0123456789\x1b[201~"}, opt), "paste[0123456789]");
  EXPECT_EQ(decode({"\x1b[200~0123456789\xc3\xa9\x1b[201~x"}, opt), "REFUSED 'x'");
  // The default cap takes a paste of 100,000 three-byte characters.
  std::string big = "\x1b[200~";
  for (int i = 0; i < 100000; ++i) big += "\xe2\x82\xac";
  EXPECT_EQ(decode({big + "\x1b[201~"}).size(), 300000u + 7);
  EXPECT_EQ(decode({"\x1b[200~" + std::string(3u << 20, 'a') + "\x1b[201~\t"}), "REFUSED Tab");
}

TEST(InputDecoder, TheTerminalsOwnInterruptAndSuspendCharacters) {
  DecoderOptions opt;
  opt.interrupt = 0x18;  // stty intr ^X
  opt.suspend = 0x1C;    // susp ^backslash
  EXPECT_EQ(decode({"\x18\x1c\x03\x1a"}, opt), "INTERRUPT SUSPEND ^c ^z");
  // Characters that are keys of their own still act as the terminal's:
  // stty intr '^?' susp '^H', and Tab and Enter likewise; Escape stays the
  // start of every sequence.
  const struct {
    char interrupt, suspend;
    const char* bytes;
    const char* events;
  } shared[] = {
      {0x7F, 0x08, "\x7f\x08\x1b[D", "INTERRUPT SUSPEND Left"},
      {'\t', '\r', "\t\r\x1b[D", "INTERRUPT SUSPEND Left"},
      {0x1B, 0x1A, "\x1b[D\x1a", "Left SUSPEND"},
  };
  for (const auto& row : shared) {
    SCOPED_TRACE(row.bytes);
    opt.interrupt = row.interrupt;
    opt.suspend = row.suspend;
    EXPECT_EQ(decode({row.bytes}, opt), row.events);
  }
}

TEST(InputDecoder, OutsideUtf8EveryHighByteIsOneCharacterOfTheLocale) {
  std::array<char32_t, 128> chars{};
  chars[0xE9 - 0x80] = 0xE9;  // Latin-1 e acute
  chars[0x85 - 0x80] = 0x85;  // a C1 control stays no text
  DecoderOptions opt;
  opt.locale = TextLocale::single_byte(chars);
  EXPECT_EQ(decode({"\xe9\xc3\xa9\x85x"}, opt), "'\xc3\xa9' 'x'");
  // A paste keeps the locale's bytes, as typing does: e acute is the one
  // byte 0xE9, never its two UTF-8 bytes.
  EXPECT_EQ(decode({"\x1b[200~\xe9\xc3\x1b[201~"}, opt), "paste[\xe9]");
  // KOI8-R's 0xC1 is a Cyrillic a, U+0430: the event is still the byte.
  chars[0xC1 - 0x80] = 0x430;
  opt.locale = TextLocale::single_byte(chars);
  std::vector<Input> out;
  InputDecoder(opt).feed("\xc1\x1b[200~\xc1\x1b[201~", out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].event.ch, 0xC1u);
  EXPECT_EQ(out[1].event.paste, "\xc1");
}

}  // namespace
}  // namespace term
