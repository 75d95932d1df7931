// Any bytes from the terminal: the decoder gives events without a fault, no
// text it hands on holds a control character, and the same bytes split into
// other reads give the same events.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cells/screen.h"
#include "cells/utf8.h"
#include "term/input_decoder.h"

namespace {

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "input fuzz: %s\n", what);
  std::abort();
}

// One line per input, every field that can differ.
std::string describe(const std::vector<term::Input>& out) {
  std::string s;
  for (const term::Input& in : out) {
    const term::Event& e = in.event;
    s += std::to_string(static_cast<int>(in.action)) + " " +
         std::to_string(static_cast<int>(e.type)) + " " + std::to_string(static_cast<int>(e.key)) +
         " " + std::to_string(e.ch) + " " + std::to_string(e.alt) + std::to_string(e.ctrl) +
         std::to_string(e.shift) + " " + std::to_string(static_cast<int>(e.mouse)) + " " +
         std::to_string(e.row) + "," + std::to_string(e.col) + " [" + e.paste + "]\n";
  }
  return s;
}

void check_text(const std::vector<term::Input>& out) {
  for (const term::Input& in : out) {
    const term::Event& e = in.event;
    if (e.type == term::Event::Type::Key && e.key == term::Key::Char &&
        cells::is_control_char(e.ch))
      fault("a character event holds a control character");
    if (e.type == term::Event::Type::Key && e.key == term::Key::Control &&
        (e.ch < U'a' || e.ch > U'z'))
      fault("a Ctrl chord that is no letter");
    if (e.type == term::Event::Type::Mouse &&
        (e.row < 0 || e.row >= cells::kScreenRows || e.col < 0 || e.col >= cells::kScreenCols))
      fault("a mouse event off the screen");
    for (std::size_t p = 0; p < e.paste.size();) {
      std::size_t len = 0;
      // The decoder's locale is UTF-8 unless given another.
      const char32_t c = cells::decode_char(cells::TextLocale(), e.paste, p, &len);
      if (cells::is_control_char(c) || (c == cells::kInvalidChar && len == 1))
        fault("a paste holds no text");
      p += len;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks the pieces; a small cap lets pastes be refused.
  uint32_t seed = data[0] * 2654435761u + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  term::DecoderOptions opt;
  opt.paste_cap = 64;

  term::InputDecoder whole(opt);
  std::vector<term::Input> one;
  whole.feed(bytes, one);
  if (whole.wait_ms() >= 0) whole.timeout(one);
  if (whole.wait_ms() != -1) fault("still waiting after a timeout");
  check_text(one);

  term::InputDecoder split(opt);
  std::vector<term::Input> many;
  for (std::size_t p = 0; p < bytes.size();) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t n = 1 + (seed >> 16) % 8;
    split.feed(bytes.substr(p, n), many);
    p += n;
  }
  if (split.wait_ms() >= 0) split.timeout(many);
  if (describe(one) != describe(many)) fault("a split gives other events");
  return 0;
}
