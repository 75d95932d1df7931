// Any panel state: the render command line, quoted for the interpreter,
// unquotes to itself, and /bin/sh splits it into exactly its words: the
// input and output options built from the file name whole, the rest at
// blanks. The shell runs on a sample of the inputs in the fuzz loop and on
// every input when MERIDOCK_FUZZ_SH is set (the corpus replay).
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cells/utf8.h"
#include "panel/adapters.h"
#include "panel/cmdline.h"
#include "panel/errors.h"

extern char** environ;

namespace {

[[noreturn]] void fault(const char* what, const std::string& line) {
  std::fprintf(stderr, "cmdline fuzz: %s\ncommand line: [%s]\n", what, line.c_str());
  std::abort();
}

// Takes the panel's state from the input: one byte of switches after another,
// then the three texts separated by byte 0xFF.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
  std::string text() {
    std::string t;
    while (p_ < end_ && *p_ != 0xFF) t += static_cast<char>(*p_++);
    if (p_ < end_) ++p_;
    return t;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

panel::PanelSnapshot snapshot_from(Input& in) {
  using namespace panel;
  PanelSnapshot s;
  // An option value is mostly -1 or 0, now and then another number (a
  // handler could set any value).
  const Field options[] = {kOption1, kOption2, kOption3,  kOption4,  kOption5,  kOption6, kOption7,
                           kOption8, kOption9, kOption10, kOption11, kOption12, kOption13};
  for (Field f : options) {
    const uint8_t b = in.byte();
    s.number[f] = b < 100 ? 0 : b < 250 ? -1 : static_cast<int8_t>(b);
  }
  for (Field f : {kCheck1, kCheck2, kCheck3, kCheck4, kCheck5, kCheck6, kCheck7, kCheck8})
    s.number[f] = in.byte() % 3;
  s.number[kHScroll1] = in.byte() % 10;
  const uint8_t adapter = in.byte();
  const int rows = static_cast<int>(std::size(kDisplayAdapters));
  s.number[kList1] = adapter < rows ? adapter : -1;
  s.text[kText3] = in.text();
  s.text[kText4] = in.text();
  s.text[kText5] = in.text();
  return s;
}

std::vector<std::string> blank_separated_words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  for (char c : line) {
    if (c == ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// Runs the launch string in /bin/sh with kormax defined as a function that
// prints its name and arguments, each followed by a NUL byte.
std::string shell_words(const std::string& launch, int* status) {
  const std::string script = "kormax() { printf '%s\\0' kormax \"$@\"; }\n" + launch + "\n";
  int out[2];
  if (pipe(out) != 0) fault("pipe failed", launch);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  std::string a0 = "/bin/sh", a1 = "-c", a2 = script;
  char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv, environ) != 0)
    fault("cannot start /bin/sh", launch);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string got;
  char buf[4096];
  // libFuzzer's timeout alarm interrupts reads now and then.
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) != 0;) {
    if (n > 0)
      got.append(buf, static_cast<std::size_t>(n));
    else if (errno != EINTR)
      fault("cannot read the shell's output", launch);
  }
  close(out[0]);
  while (waitpid(pid, status, 0) < 0) {
  }
  return got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool every_input = std::getenv("MERIDOCK_FUZZ_SH") != nullptr;
  static unsigned long runs = 0;
  static const cells::TextLocale utf8;
  Input in(data, size);
  const panel::PanelSnapshot s = snapshot_from(in);
  std::string line;
  try {
    line = panel::render_command_line(utf8, s);
  } catch (const forms::RuntimeError& e) {
    if (std::strcmp(e.what(), panel::msg::kIllegalCall) != 0)
      fault(e.what(), s.text[panel::kText3]);
    return 0;
  }
  if (line.compare(0, 7, "kormax ") != 0) fault("no command word", line);
  const std::string launch = panel::render_launch(utf8, s);
  if (launch.compare(0, 8, "'kormax'") != 0) fault("launch string starts otherwise", launch);
  // Undoing the quoting: a quoted run up to the next quote, \x outside quotes.
  std::string unquoted;
  for (std::size_t i = 0; i < launch.size(); ++i) {
    if (launch[i] == '\'') {
      const std::size_t close = launch.find('\'', i + 1);
      if (close == std::string::npos) fault("unterminated quote", launch);
      unquoted.append(launch, i + 1, close - i - 1);
      i = close;
    } else if (launch[i] == '\\' && i + 1 < launch.size()) {
      unquoted += launch[++i];
    } else {
      unquoted += launch[i];
    }
  }
  if (unquoted != line) fault("unquoting does not give the command line back", line);

  if (!every_input && ++runs % 64 != 0) return 0;
  // The input and output options whole, blanks and all; the rest word by word.
  const std::string& text3 = s.text[panel::kText3];
  const std::size_t chars = cells::char_count(utf8, text3);
  const std::string input = "-i" + text3;
  // An empty name passes the line's checks (GO stops at it before).
  const std::size_t stem = chars >= 4 ? cells::char_offset(utf8, text3, chars - 4) : 0;
  const std::string output =
      "-o" + text3.substr(0, stem) + (s.number[panel::kOption10] != 0 ? ".tga" : "");
  const std::string head = "kormax " + input + " " + output + " ";
  if (line.compare(0, head.size(), head) != 0) fault("the options from Text3 are not whole", line);
  std::string expected = "kormax" + std::string(1, '\0') + input + '\0' + output + '\0';
  for (const std::string& w : blank_separated_words(line.substr(head.size()))) expected += w + '\0';
  int status = 0;
  const std::string got = shell_words(launch, &status);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    fault("/bin/sh failed on the launch string", line);
  if (got != expected) fault("/bin/sh splits the launch string into other words", line);
  return 0;
}
