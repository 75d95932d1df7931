#pragma once
// Turns the bytes a terminal sends into events: keys (CSI and SS3 sequences
// with xterm's modifier parameters, F1 as each usual terminal and the
// terminal's entry send it, Alt as an Escape prefix, a lone Escape
// once the escape delay has passed), SGR and X10 mouse reports, bracketed
// pastes and text. It never reads or waits itself: the caller feeds it what
// arrived and tells it when the wait it asked for ran out, so any split of
// the same bytes gives the same events.
#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cells/utf8.h"
#include "term/event.h"

namespace term {

// What a byte asks of the backend rather than of a form.
enum class InputAction {
  None,          // the input is `event`
  Interrupt,     // the interrupt character (Ctrl-C): end as SIGINT does
  Suspend,       // the suspend character (Ctrl-Z): stop, as SIGTSTP does
  Redraw,        // Ctrl-L: send the whole screen again; `event` is Key::Redraw
  RefusedPaste,  // a paste past the size cap was dropped whole
};

struct Input {
  InputAction action = InputAction::None;
  Event event;
};

struct DecoderOptions {
  char interrupt = 0x03;  // the terminal's interrupt and suspend characters
  char suspend = 0x1A;
  // What the bytes past ASCII are: UTF-8, or one character a byte.
  cells::TextLocale locale;
  // Outside UTF-8 in a locale of more than one byte a character (GB18030,
  // EUC, Shift_JIS, Big5): of the bytes so far of a character, whether they
  // are one whole (1), the start of one (0) or none (-1). The texts hold one
  // byte a character there, so such a character is read to its end and
  // refused whole, never taken in pieces. Empty in a locale of one byte a
  // character.
  std::function<int(std::string_view)> multibyte;
  // A paste whose text grows past this many bytes is refused.
  std::size_t paste_cap = std::size_t{1} << 20;
  // F1 as the terminal's entry gives it (kf1), besides the sequences of the
  // usual terminals; empty for none.
  std::string kf1;
  int escape_delay_ms = 10;    // a lone Escape
  int sequence_delay_ms = 50;  // the rest of a sequence or character
  int paste_delay_ms = 1000;   // a paste whose end marker never comes
};

class InputDecoder {
 public:
  explicit InputDecoder(DecoderOptions options = {}) : opt_(std::move(options)) {}

  // Decodes what arrived, appending what it completes to `out`.
  void feed(std::string_view bytes, std::vector<Input>& out);
  // How long to wait for more before calling timeout(); -1 for as long as it takes.
  int wait_ms() const;
  // The wait ran out (or the input ended): whatever was held back is settled.
  void timeout(std::vector<Input>& out);
  // Inside a paste: its start marker came, its end marker not yet.
  bool in_paste() const { return state_ == State::Paste; }

  // How far the bytes of one character have come: a whole character, the
  // start of one, or none.
  enum class Partial { Whole, More, Bad };

 private:
  enum class State { Ground, Escape, Csi, Ss3, LinuxFn, X10, Paste };

  char32_t single_byte_char(unsigned char b) const;
  Partial locale_partial(const std::string& bytes, char32_t* ch) const;

  void byte(unsigned char b, std::vector<Input>& out);
  void ground(unsigned char b, std::vector<Input>& out);
  void text_byte(unsigned char b, std::vector<Input>& out);
  void emit(Event e, std::vector<Input>& out);
  void act(InputAction a, std::vector<Input>& out);
  void settle_alt(std::vector<Input>& out);
  void sequence_byte(unsigned char b, std::vector<Input>& out);
  void sequence_end(char final, std::vector<Input>& out);
  void mouse(int button, int col, int row, bool release, std::vector<Input>& out);
  void paste_byte(unsigned char b, std::vector<Input>& out);
  void paste_text_byte(unsigned char b);
  void paste_end(std::vector<Input>& out);
  void reset_sequence();
  bool is_kf1(char final) const;

  DecoderOptions opt_;
  State state_ = State::Ground;
  bool alt_ = false;     // an Escape came first: the next key is an Alt chord
  std::string pending_;  // the bytes so far of a character past ASCII
  // The sequence being read: its introducer ('[' or 'O'), its bytes so far, a
  // '<' after CSI, its numeric parameters and whether any byte was not a digit
  // or a separator.
  char intro_ = 0;
  int seq_bytes_ = 0;
  std::string seq_;  // the bytes between the introducer and the final byte
  bool sgr_ = false;
  bool odd_ = false;
  std::array<int, 4> param_{};
  int params_ = 0;
  std::array<int, 3> x10_{};
  int x10_count_ = 0;
  // The paste: its text, how much of the end marker has been seen, whether it
  // outgrew the cap, and the bytes so far of a character of it.
  std::string paste_;
  std::size_t marker_ = 0;
  bool paste_over_ = false;
  std::string paste_pending_;
};

}  // namespace term
