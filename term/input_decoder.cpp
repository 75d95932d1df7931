#include "term/input_decoder.h"

#include "cells/screen.h"
#include "cells/utf8.h"

namespace term {

using cells::decode_char;
using cells::is_text_char;
using cells::kInvalidChar;
using cells::kScreenCols;
using cells::kScreenRows;
using cells::utf8;

namespace {

// How far the bytes of one character have come, judged by the one codec: a
// prefix that some continuation bytes would make valid waits for more. The
// lowest and the highest continuation bytes bound every completion, so one of
// them completes a prefix that any completion would.
using Partial = InputDecoder::Partial;

Partial partial_char(const cells::TextLocale& locale, const std::string& bytes, char32_t* ch) {
  std::size_t len = 0;
  const char32_t c = decode_char(locale, bytes, 0, &len);
  if (len == bytes.size() && (c != kInvalidChar || len > 1)) {
    *ch = c;
    return Partial::Whole;
  }
  for (const char fill : {'\x80', '\xBF'}) {
    std::string longer = bytes;
    while (longer.size() < 4) {
      longer += fill;
      if (decode_char(locale, longer, 0, &len) != kInvalidChar && len == longer.size())
        return Partial::More;
    }
  }
  return Partial::Bad;
}

// xterm's modifier parameter: 1 + the sum of shift 1, alt 2, control 4, meta 8.
constexpr int kShift = 1, kAlt = 2, kCtrl = 4, kMeta = 8;

void set_modifiers(Event& e, int bits) {
  e.shift = e.shift || (bits & kShift);
  e.alt = e.alt || (bits & (kAlt | kMeta));
  e.ctrl = e.ctrl || (bits & kCtrl);
}

// The keys of the CSI (ESC [) and SS3 (ESC O) sequences of xterm, the Linux
// console, rxvt, screen and tmux. `intro` 0 matches both; `code` is the first
// parameter of a '~' key. A row with `ch` is a keypad character.
struct KeyRow {
  char intro;
  char final;
  int code;
  Key key;
  char32_t ch;
  int modifiers;
};

constexpr KeyRow kKeys[] = {
    {0, 'A', 0, Key::Up, 0, 0},
    {0, 'B', 0, Key::Down, 0, 0},
    {0, 'C', 0, Key::Right, 0, 0},
    {0, 'D', 0, Key::Left, 0, 0},
    {0, 'H', 0, Key::Home, 0, 0},
    {0, 'F', 0, Key::End, 0, 0},
    {'[', 'Z', 0, Key::BackTab, 0, 0},
    {'[', '~', 1, Key::Home, 0, 0},
    {'[', '~', 7, Key::Home, 0, 0},
    {'[', '~', 4, Key::End, 0, 0},
    {'[', '~', 8, Key::End, 0, 0},
    {'[', '~', 3, Key::Delete, 0, 0},
    {'[', '~', 5, Key::PageUp, 0, 0},
    {'[', '~', 6, Key::PageDown, 0, 0},
    // F1: ESC O P (xterm, vt100, screen, tmux; xterm's modified ones as
    // ESC [ 1 ; 2 P), ESC [ 11 ~ (rxvt, older xterms). The Linux console's
    // ESC [ [ A is its own state.
    {0, 'P', 0, Key::F1, 0, 0},
    {'[', '~', 11, Key::F1, 0, 0},
    // rxvt: shifted arrows in CSI, control arrows in SS3.
    {'[', 'a', 0, Key::Up, 0, kShift},
    {'[', 'b', 0, Key::Down, 0, kShift},
    {'[', 'c', 0, Key::Right, 0, kShift},
    {'[', 'd', 0, Key::Left, 0, kShift},
    {'O', 'a', 0, Key::Up, 0, kCtrl},
    {'O', 'b', 0, Key::Down, 0, kCtrl},
    {'O', 'c', 0, Key::Right, 0, kCtrl},
    {'O', 'd', 0, Key::Left, 0, kCtrl},
    // The keypad in application mode.
    {'O', 'M', 0, Key::Enter, 0, 0},
    {'O', 'j', 0, Key::Char, U'*', 0},
    {'O', 'k', 0, Key::Char, U'+', 0},
    {'O', 'l', 0, Key::Char, U',', 0},
    {'O', 'm', 0, Key::Char, U'-', 0},
    {'O', 'n', 0, Key::Char, U'.', 0},
    {'O', 'o', 0, Key::Char, U'/', 0},
    {'O', 'p', 0, Key::Char, U'0', 0},
    {'O', 'q', 0, Key::Char, U'1', 0},
    {'O', 'r', 0, Key::Char, U'2', 0},
    {'O', 's', 0, Key::Char, U'3', 0},
    {'O', 't', 0, Key::Char, U'4', 0},
    {'O', 'u', 0, Key::Char, U'5', 0},
    {'O', 'v', 0, Key::Char, U'6', 0},
    {'O', 'w', 0, Key::Char, U'7', 0},
    {'O', 'x', 0, Key::Char, U'8', 0},
    {'O', 'y', 0, Key::Char, U'9', 0},
    {'O', 'X', 0, Key::Char, U'=', 0},
};

const KeyRow* find_key(char intro, char final, int code) {
  for (const KeyRow& k : kKeys)
    if ((k.intro == 0 || k.intro == intro) && k.final == final && k.code == code) return &k;
  return nullptr;
}

constexpr char kPasteEnd[] = "\x1b[201~";
constexpr std::size_t kPasteEndLen = sizeof kPasteEnd - 1;

}  // namespace

void InputDecoder::feed(std::string_view bytes, std::vector<Input>& out) {
  for (const char b : bytes) byte(static_cast<unsigned char>(b), out);
}

int InputDecoder::wait_ms() const {
  switch (state_) {
    case State::Ground:
      return pending_.empty() ? -1 : opt_.sequence_delay_ms;
    case State::Escape:
      return opt_.escape_delay_ms;
    case State::Paste:
      return opt_.paste_delay_ms;
    default:
      return opt_.sequence_delay_ms;
  }
}

void InputDecoder::timeout(std::vector<Input>& out) {
  switch (state_) {
    case State::Escape:
      state_ = State::Ground;
      out.push_back({InputAction::None, Event::key_event(Key::Escape)});
      break;
    case State::Csi:
    case State::Ss3: {
      // Escape and the bracket alone were typed as an Alt chord.
      const bool bare = seq_bytes_ == 0;
      const char intro = intro_;
      reset_sequence();
      if (bare) emit(Event::char_event(static_cast<unsigned char>(intro), true), out);
      break;
    }
    case State::Paste:
      paste_pending_.clear();
      paste_end(out);
      break;
    default:
      reset_sequence();
      pending_.clear();
      settle_alt(out);
      break;
  }
}

void InputDecoder::byte(unsigned char b, std::vector<Input>& out) {
  switch (state_) {
    case State::Ground:
      ground(b, out);
      return;
    case State::Escape:
      if (b == '[' || b == 'O') {
        reset_sequence();
        state_ = b == '[' ? State::Csi : State::Ss3;
        intro_ = static_cast<char>(b);
        return;
      }
      if (b == 0x1B) {  // Escape twice: the first is a key of its own
        out.push_back({InputAction::None, Event::key_event(Key::Escape)});
        return;
      }
      if (opt_.kf1.size() == 2 && opt_.kf1[0] == '\x1b' && opt_.kf1[1] == static_cast<char>(b)) {
        state_ = State::Ground;
        emit(Event::key_event(Key::F1), out);
        return;
      }
      state_ = State::Ground;
      alt_ = true;
      ground(b, out);
      if (pending_.empty()) settle_alt(out);
      return;
    case State::Csi:
    case State::Ss3:
      sequence_byte(b, out);
      return;
    case State::LinuxFn:
      // The Linux console's F1-F5 are ESC [ [ and a letter; F1 is A.
      state_ = State::Ground;
      if (b == 'A')
        emit(Event::key_event(Key::F1), out);
      else if (b < 0x40 || b > 0x7E)
        byte(b, out);
      return;
    case State::X10:
      if (b < 0x20) {  // no report after all
        state_ = State::Ground;
        byte(b, out);
        return;
      }
      x10_[static_cast<std::size_t>(x10_count_++)] = b - 32;
      if (x10_count_ == 3) {
        state_ = State::Ground;
        const int button = x10_[0];
        const bool release = (button & 3) == 3 && (button & 64) == 0;
        mouse(release ? (button & ~3) : button, x10_[1], x10_[2], release, out);
      }
      return;
    case State::Paste:
      paste_byte(b, out);
      return;
  }
}

void InputDecoder::ground(unsigned char b, std::vector<Input>& out) {
  if (b >= 0x80 || !pending_.empty()) {
    text_byte(b, out);
    return;
  }
  // The terminal's own interrupt and suspend characters act whatever key
  // shares their byte (after stty intr '^?' Backspace's DEL is the
  // interrupt); only Escape, which begins every sequence, keeps its meaning.
  if (b != 0x1B && b == static_cast<unsigned char>(opt_.interrupt))
    return act(InputAction::Interrupt, out);
  if (b != 0x1B && b == static_cast<unsigned char>(opt_.suspend))
    return act(InputAction::Suspend, out);
  switch (b) {
    case 0x1B:
      state_ = State::Escape;
      return;
    case '\t':
      return emit(Event::key_event(Key::Tab), out);
    case '\r':
    case '\n':
      return emit(Event::key_event(Key::Enter), out);
    case 0x7F:
    case 0x08:
      return emit(Event::key_event(Key::Backspace), out);
    case 0x0C:
      return act(InputAction::Redraw, out);
    default:
      break;
  }
  if (b >= 0x01 && b <= 0x1A) {
    Event e = Event::key_event(Key::Control);
    e.ch = U'a' + (b - 1);
    return emit(e, out);
  }
  if (b >= 0x20) emit(Event::char_event(b), out);
}

// Outside UTF-8, a byte past ASCII that is a character of the locale by
// itself, or 0.
char32_t InputDecoder::single_byte_char(unsigned char b) const {
  const char32_t c = opt_.locale.char_of(b);
  return c != 0 && is_text_char(c) ? c : 0;
}

// How far the bytes of one character have come, outside UTF-8: a byte of
// its own, or the locale's several. A whole character of one byte is put in
// *ch; one of several gives 0 there, since the text boxes hold the locale's
// bytes and take no character of several.
InputDecoder::Partial InputDecoder::locale_partial(const std::string& bytes, char32_t* ch) const {
  *ch = bytes.size() == 1 ? single_byte_char(static_cast<unsigned char>(bytes[0])) : 0;
  if (*ch != 0) return Partial::Whole;
  if (!opt_.multibyte) return Partial::Bad;
  switch (opt_.multibyte(bytes)) {
    case 1:
      return Partial::Whole;
    case 0:
      return Partial::More;
    default:
      return Partial::Bad;
  }
}

// A byte of a character past ASCII.
void InputDecoder::text_byte(unsigned char b, std::vector<Input>& out) {
  pending_ += static_cast<char>(b);
  char32_t c = 0;
  const bool utf8 = opt_.locale.is_utf8();
  switch (utf8 ? partial_char(opt_.locale, pending_, &c) : locale_partial(pending_, &c)) {
    case Partial::Whole:
      pending_.clear();
      // Outside UTF-8 the event carries the locale's byte.
      if (c != 0 && is_text_char(c)) emit(Event::char_event(utf8 ? c : b), out);
      return;
    case Partial::More:
      return;
    case Partial::Bad:
      break;
  }
  // What came before this byte is no character; the byte itself may start one.
  const bool alone = pending_.size() == 1;
  pending_.clear();
  settle_alt(out);
  if (!alone) byte(b, out);
}

void InputDecoder::emit(Event e, std::vector<Input>& out) {
  if (alt_) {
    e.alt = true;
    alt_ = false;
  }
  out.push_back({InputAction::None, std::move(e)});
}

void InputDecoder::act(InputAction a, std::vector<Input>& out) {
  alt_ = false;
  out.push_back({a, a == InputAction::Redraw ? Event::key_event(Key::Redraw) : Event{}});
}

void InputDecoder::settle_alt(std::vector<Input>& out) {
  if (!alt_) return;
  alt_ = false;
  out.push_back({InputAction::None, Event::key_event(Key::Escape)});
}

void InputDecoder::reset_sequence() {
  state_ = State::Ground;
  sgr_ = odd_ = false;
  param_.fill(0);
  params_ = 0;
  seq_bytes_ = 0;
  seq_.clear();
  x10_count_ = 0;
}

// The sequence ending in `final` is the entry's F1.
bool InputDecoder::is_kf1(char final) const {
  const std::string& k = opt_.kf1;
  return k.size() == seq_.size() + 3 && k[0] == '\x1b' && k[1] == intro_ &&
         k.compare(2, seq_.size(), seq_) == 0 && k.back() == final;
}

void InputDecoder::sequence_byte(unsigned char b, std::vector<Input>& out) {
  if (b >= 0x40 && b <= 0x7E) {
    sequence_end(static_cast<char>(b), out);
    return;
  }
  // rxvt ends a shifted '~' key with '$' (ESC [ 3 $ for Shift-Delete), which
  // is otherwise an intermediate byte: left open, the sequence would take the
  // next key typed as its final byte.
  if (b == '$' && state_ == State::Csi && !sgr_ && !odd_ && params_ <= 1 && seq_bytes_ > 0) {
    sequence_end('$', out);
    return;
  }
  if (b < 0x20 || b > 0x7E) {
    // A control or a byte past ASCII cuts the sequence short: it is dropped,
    // and the byte counts for itself.
    const bool bare = seq_bytes_ == 0;
    const char intro = intro_;
    reset_sequence();
    if (bare) emit(Event::char_event(static_cast<unsigned char>(intro), true), out);
    byte(b, out);
    return;
  }
  ++seq_bytes_;
  if (seq_.size() < 16) seq_ += static_cast<char>(b);
  if (b >= '0' && b <= '9') {
    if (params_ == 0) params_ = 1;
    if (params_ <= static_cast<int>(param_.size())) {
      int& p = param_[static_cast<std::size_t>(params_ - 1)];
      if (p < 10000) p = p * 10 + (b - '0');
    }
  } else if (b == ';' || b == ':') {
    if (params_ == 0) params_ = 1;
    ++params_;
  } else if (b == '<' && seq_bytes_ == 1 && state_ == State::Csi) {
    sgr_ = true;
  } else {
    odd_ = true;  // private markers and intermediates: no key of ours
  }
}

void InputDecoder::sequence_end(char final, std::vector<Input>& out) {
  if (!opt_.kf1.empty() && is_kf1(final)) {
    reset_sequence();
    emit(Event::key_event(Key::F1), out);
    return;
  }
  const bool csi = state_ == State::Csi;
  const bool bare = seq_bytes_ == 0;
  const bool sgr = sgr_, odd = odd_;
  const int params = params_;
  const std::array<int, 4> p = param_;
  reset_sequence();
  if (odd) return;
  if (sgr) {
    if ((final == 'M' || final == 'm') && params == 3) mouse(p[0], p[1], p[2], final == 'm', out);
    return;
  }
  if (csi && bare && final == 'M') {
    state_ = State::X10;
    return;
  }
  if (csi && bare && final == '[') {
    state_ = State::LinuxFn;
    return;
  }
  if (csi && final == '~' && p[0] == 200) {
    state_ = State::Paste;
    paste_.clear();
    paste_pending_.clear();
    marker_ = 0;
    paste_over_ = false;
    return;
  }
  // rxvt marks control with '^', control and shift with '@' and shift with
  // '$' in place of '~'.
  int extra = 0;
  if (csi && (final == '^' || final == '@' || final == '$')) {
    extra = final == '^' ? kCtrl : final == '@' ? kCtrl | kShift : kShift;
    final = '~';
  }
  const bool tilde = final == '~';
  const KeyRow* k = find_key(csi ? '[' : 'O', final, tilde ? p[0] : 0);
  if (k == nullptr) return;
  // The modifier is the second parameter, or in SS3 the only one (ESC O 5 D).
  int modifier = params >= 2 ? p[1] : (!csi && params == 1 ? p[0] : 1);
  if (modifier < 1 || modifier > 16) modifier = 1;
  Event e = k->key == Key::Char ? Event::char_event(k->ch) : Event::key_event(k->key);
  set_modifiers(e, k->modifiers | extra | (modifier - 1));
  emit(e, out);
}

// A report's button number: 0-2 the buttons, plus 4 shift, 8 meta, 16
// control, 32 motion; 64 and 65 the wheel.
void InputDecoder::mouse(int button, int col, int row, bool release, std::vector<Input>& out) {
  // The screen is drawn at the top-left corner, so no offset applies.
  --row;
  --col;
  if (row < 0 || row >= kScreenRows || col < 0 || col >= kScreenCols) return;
  if (button & 32) return;  // motion
  Event e;
  switch (button & ~(4 | 8 | 16)) {
    case 0:
      e = Event::click(row, col);
      if (release) e.mouse = MouseAction::Release;
      break;
    case 64:
    case 65:
      if (release) return;
      e = Event::wheel(row, col, button & 1 ? false : true);
      break;
    default:
      return;  // the middle and right buttons do nothing
  }
  e.shift = button & 4;
  e.alt = button & 8;
  e.ctrl = button & 16;
  out.push_back({InputAction::None, e});
}

// Everything up to the end marker is text: printable characters are kept and
// control characters dropped, byte for byte, so an escape sequence in the
// pasted text leaves its printable tail and never acts as a key.
void InputDecoder::paste_byte(unsigned char b, std::vector<Input>& out) {
  if (b == static_cast<unsigned char>(kPasteEnd[marker_])) {
    if (b == 0x1B) paste_pending_.clear();
    if (++marker_ == kPasteEndLen) paste_end(out);
    return;
  }
  // Not the marker after all: what was held back is text, less the Escape.
  for (std::size_t i = 1; i < marker_; ++i)
    paste_text_byte(static_cast<unsigned char>(kPasteEnd[i]));
  marker_ = 0;
  if (b == 0x1B) {
    paste_pending_.clear();
    marker_ = 1;
    return;
  }
  paste_text_byte(b);
}

void InputDecoder::paste_text_byte(unsigned char b) {
  char32_t c = b;
  if (b >= 0x80 || !paste_pending_.empty()) {
    paste_pending_ += static_cast<char>(b);
    const bool utf8 = opt_.locale.is_utf8();
    switch (utf8 ? partial_char(opt_.locale, paste_pending_, &c)
                 : locale_partial(paste_pending_, &c)) {
      case Partial::Whole:
        paste_pending_.clear();
        break;
      case Partial::More:
        return;
      case Partial::Bad: {
        const bool alone = paste_pending_.size() == 1;
        paste_pending_.clear();
        if (!alone) paste_text_byte(b);
        return;
      }
    }
  }
  if (c == 0 || !is_text_char(c) || paste_over_) return;
  // Outside UTF-8 the pasted text keeps the locale's byte, as typing does.
  const std::string bytes = opt_.locale.is_utf8() ? utf8(c) : std::string(1, static_cast<char>(b));
  if (paste_.size() + bytes.size() > opt_.paste_cap) {
    // Too large to take: the rest is read to the end marker and dropped.
    paste_over_ = true;
    std::string().swap(paste_);
    return;
  }
  paste_ += bytes;
}

void InputDecoder::paste_end(std::vector<Input>& out) {
  state_ = State::Ground;
  marker_ = 0;
  paste_pending_.clear();
  if (paste_over_) {
    paste_over_ = false;
    out.push_back({InputAction::RefusedPaste, Event{}});
  } else if (!paste_.empty()) {
    out.push_back({InputAction::None, Event::paste_event(std::move(paste_))});
  }
  std::string().swap(paste_);
}

}  // namespace term
